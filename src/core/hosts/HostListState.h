// The "远程主机" list as the program holds it: the rows listed last, the status column the ping
// sweep writes, the filter and the sort that choose and order the rows shown, and the text of every
// cell; the selection is the display's. A front-end only draws
// it (HostListDisplay): texts stay CP936 and are decoded when a visible cell is drawn, so a long
// list costs what its rows hold and nothing per cell. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/FrontEnd.h"
#include "hosts/HostRecord.h"
#include "platform/Text.h"

// The host list as drawn: the front-end shows the rows and cells HostListState holds and keeps
// the selection. Rows here are rows shown, in the order shown.
class HostListDisplay {
public:
    virtual ~HostListDisplay() = default;
    // Every row shown was replaced (a refresh, a filter, a sort); there are `count` now.
    virtual void rowsReplaced(int count) = 0;
    // One row's status cell changed.
    virtual void statusChanged(int row) = 0;
    virtual int selectedRow() const = 0;  // the first selected, -1 when none
    // Every row selected, in the order shown.
    virtual std::vector<int> selectedRows() const {
        const int row = selectedRow();
        return row < 0 ? std::vector<int>{} : std::vector<int>{row};
    }
    virtual void select(int row) = 0;     // -1 selects nothing
};

class HostListState {
public:
    static constexpr int kColumns = 5;
    static constexpr int kStatusColumn = 4;
    static constexpr int kUnsorted = -1;

    // `display` must outlive the state; it may be set after construction, before the first rows.
    explicit HostListState(HostListDisplay* display = nullptr) : display_(display) {}
    void setDisplay(HostListDisplay* display) { display_ = display; }

    // Replaces every row, each with an empty status. The filter and the sort stay; with either on,
    // the host selected before stays selected (by its ID) when it is still shown. Otherwise, as
    // without them, the first row shown is selected (nothing when none is).
    void showRows(HostRows rows);
    // Every row listed, in stored order: the sweep's rows are indexes into these.
    const HostRows& rows() const { return rows_; }
    // The rows shown, and all of them.
    int rowCount() const { return static_cast<int>(order_.size()); }
    int totalCount() const { return static_cast<int>(rows_.size()); }
    // A row shown, 0 to rowCount() - 1.
    const HostRow& rowShown(int row) const { return rows_[order_[row]]; }
    // The display's selection, -1 when it names no row shown (or there is no display).
    int selectedRow() const;
    // The selected row (the first of several), or null.
    const HostRow* selected() const;
    // Every host selected, and their IDs, in the order shown.
    std::vector<const HostRow*> selectedHosts() const;
    std::vector<std::int32_t> selectedIds() const;
    // Selects the host with this ID alone, when it is shown.
    void selectId(std::int32_t id);
    // Changes one status cell (a stored row) and redraws it when shown; a row that does not exist
    // is left alone. The order stays: rows move on a sort, a filter or a refresh only.
    void setStatus(int row, const Text& status);

    // Shows only the rows of which each word of `filter` (split at spaces) is part of the address,
    // the port, the account or the summary: ASCII letters in either case, the rest as written.
    // The empty filter shows every row.
    void setFilter(const Text& filter);
    const Text& filter() const { return filter_; }
    // Sorts by `column`, ascending; the column sorted by now again reverses it. Equal cells keep
    // the stored order. The status column sorts the echo's answers by their time, then the port's
    // answers ("端口 <t>ms") by theirs, then the silent hosts ("-1ms"), then those not yet answered.
    void sortBy(int column);
    int sortColumn() const { return sortColumn_; }
    bool sortDescending() const { return descending_; }
    // "显示 12 / 1,204 台主机" while a filter is on; the empty text otherwise.
    Text shownCount() const;

    // Columns 0 to 3 from the row shown, column 4 its status; the empty text outside the list.
    const Text& cellText(int row, int column) const;

private:
    // Computes the rows shown and tells the display, selecting `keep` (an ID) when it is shown.
    void reorder(const std::int32_t* keep);
    const Text& cellOf(int stored, int column) const;

    HostListDisplay* display_;
    HostRows rows_;
    std::vector<Text> statuses_;
    std::vector<int> order_;     // the stored row of each row shown
    std::vector<int> position_;  // the row shown of each stored row, -1 when the filter hides it
    Text filter_;
    int sortColumn_ = kUnsorted;
    bool descending_ = false;
};
