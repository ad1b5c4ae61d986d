// The "远程主机" group's list: a virtual report-style list view of HostListState (it asks for the
// visible cells only, so any number of hosts shows at once) with five fixed columns and whole-row
// selection of one or several rows; a header click sorts. It draws the state and keeps the selection; the rest is
// the core's.
#pragma once

#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <functional>
#include <string>

#include "hosts/HostListState.h"
#include "screens/Layout.h"

class HostList : public HostListDisplay {
public:
    // Creates the list view as a child of `parent` at `bounds` (design pixels) with control id
    // `id`, drawing `state`, which must outlive it.
    HostList(HostListState& state, HWND parent, const Bounds& bounds, int id);

    HWND handle() const { return list_; }
    // The columns' design widths at the list's DPI.
    void fitColumns();

    // After the rows shown were replaced: the window shows the count.
    void onShownChanged(std::function<void()> changed) { shownChanged_ = std::move(changed); }

    void rowsReplaced(int count) override;
    void statusChanged(int row) override;  // redraws that row only
    int selectedRow() const override;
    std::vector<int> selectedRows() const override;
    void selectAll();
    void select(int row) override;  // -1 (or a row that does not exist) selects nothing

    // LVN_GETDISPINFOW from the list view: fills in the cell it asks for.
    void onGetDisplayInfo(NMLVDISPINFOW& info);
    // LVN_GETINFOTIPW: the whole text of the cell under the pointer when its column cuts it.
    void onGetInfoTip(NMLVGETINFOTIPW& tip);
    // LVN_COLUMNCLICK: sorts by that column.
    void onColumnClick(const NMLISTVIEW& click);

private:
    HostListState& state_;
    HWND list_;
    std::function<void()> shownChanged_;
    std::wstring shown_;  // one cell decoded, reused from cell to cell
};
