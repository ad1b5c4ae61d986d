// The "远程主机" list as the program holds it: the rows listed last, the status column the ping
// sweep writes, and the text of every cell; the selection is the display's. A front-end only draws
// it (HostListDisplay): texts stay CP936 and are decoded when a visible cell is drawn, so a long
// list costs what its rows hold and nothing per cell. GUI thread only.
#pragma once

#include <vector>

#include "base/FrontEnd.h"
#include "hosts/HostRecord.h"
#include "platform/Text.h"

// The host list as drawn: the front-end shows the rows and cells HostListState holds and keeps
// the selection.
class HostListDisplay {
public:
    virtual ~HostListDisplay() = default;
    // Every row was replaced; there are `count` now.
    virtual void rowsReplaced(int count) = 0;
    // One row's status cell changed.
    virtual void statusChanged(int row) = 0;
    virtual int selectedRow() const = 0;  // -1 when none
    virtual void select(int row) = 0;     // -1 selects nothing
};

class HostListState {
public:
    static constexpr int kColumns = 5;
    static constexpr int kStatusColumn = 4;

    // `display` must outlive the state; it may be set after construction, before the first rows.
    explicit HostListState(HostListDisplay* display = nullptr) : display_(display) {}
    void setDisplay(HostListDisplay* display) { display_ = display; }

    // Replaces every row, each with an empty status, and selects row 0 (nothing when empty).
    void showRows(HostRows rows);
    const HostRows& rows() const { return rows_; }
    int rowCount() const { return static_cast<int>(rows_.size()); }
    // The display's selection, -1 when it names no row of the list (or there is no display).
    int selectedRow() const;
    // The selected row, or null.
    const HostRow* selected() const;
    void select(int row) {
        if (display_ != nullptr) display_->select(row);
    }
    // Changes one status cell and redraws it; a row that does not exist is left alone.
    void setStatus(int row, const Text& status);

    // Columns 0 to 3 from the row, column 4 its status; the empty text outside the list.
    const Text& cellText(int row, int column) const;

private:
    HostListDisplay* display_;
    HostRows rows_;
    std::vector<Text> statuses_;
};
