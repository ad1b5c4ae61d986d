#include "win32/HostList.h"

#include <commctrl.h>

#include <algorithm>

#include "win32/Ui.h"

namespace {

struct Column {
    const wchar_t* caption;
    int width;
};
const Column kColumnsShown[HostList::kColumns] = {
    {L"主机地址", 100}, {L"端口", 50}, {L"登录帐户", 100}, {L"摘要", 100}, {L"网络状态", 60},
};

}  // namespace

HostList::HostList(HWND parent, RECT bounds, int id) {
    list_ = ui::addControl(parent, WC_LISTVIEWW, L"",
                           WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA,
                           bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, id);
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    for (int c = 0; c < kColumns; ++c) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<wchar_t*>(kColumnsShown[c].caption);
        column.cx = kColumnsShown[c].width;
        column.iSubItem = c;
        ListView_InsertColumn(list_, c, &column);
    }
}

void HostList::showRows(HostRows rows) {
    rows_ = std::move(rows);
    statuses_.assign(rows_.size(), Text());
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemCountEx(list_, static_cast<int>(rows_.size()), 0);
    InvalidateRect(list_, nullptr, TRUE);
    select(0);
}

int HostList::selectedRow() const {
    const int row = ListView_GetNextItem(list_, -1, LVNI_SELECTED);
    return row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1;
}

void HostList::setStatus(int row, const Text& status) {
    if (row < 0 || row >= static_cast<int>(statuses_.size()) || statuses_[row] == status) return;
    statuses_[row] = status;
    ListView_RedrawItems(list_, row, row);
}

void HostList::select(int row) {
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    ListView_SetItemState(list_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list_, row, FALSE);
}

Text HostList::cellText(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    const HostRow& host = rows_[row];
    switch (column) {
        case 0:
            return host.host;
        case 1:
            return host.port;
        case 2:
            return host.account;
        case 3:
            return host.abstract;
        case 4:
            return statuses_[row];
        default:
            return {};
    }
}

void HostList::onGetDisplayInfo(NMLVDISPINFOW& info) {
    if ((info.item.mask & LVIF_TEXT) == 0 || info.item.pszText == nullptr || info.item.cchTextMax <= 0) return;
    shown_ = ui::wide(cellText(info.item.iItem, info.item.iSubItem));
    // The list view copies from its own buffer; longer texts are cut to what it holds.
    const std::size_t room = static_cast<std::size_t>(info.item.cchTextMax) - 1;
    const std::size_t length = std::min(shown_.size(), room);
    shown_.copy(info.item.pszText, length);
    info.item.pszText[length] = L'\0';
}
