// The "远程主机" group's list: a virtual report-style list view (it asks for the visible cells
// only, so any number of hosts shows at once) with five fixed columns, whole-row single
// selection, and the front-end's side of HostListView.
#pragma once

#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <string>
#include <vector>

#include "hosts/HostListView.h"

class HostList : public HostListView {
public:
    static constexpr int kColumns = 5;

    // Creates the list view as a child of `parent` at `bounds` with control id `id`.
    HostList(HWND parent, RECT bounds, int id);

    HWND handle() const { return list_; }

    void showRows(HostRows rows) override;
    const HostRows& rows() const override { return rows_; }
    int selectedRow() const override;
    // Redraws that row only.
    void setStatus(int row, const Text& status) override;

    void select(int row);  // -1 (or a row that does not exist) selects nothing

    // The text of one cell; the empty text outside the rows.
    Text cellText(int row, int column) const;
    // LVN_GETDISPINFOW from the list view: fills in the cell it asks for.
    void onGetDisplayInfo(NMLVDISPINFOW& info);

private:
    HWND list_;
    HostRows rows_;
    std::vector<Text> statuses_;
    std::wstring shown_;  // one cell decoded, reused from cell to cell
};
