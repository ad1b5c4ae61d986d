#include "win32/HostList.h"

#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>

#include "screens/MainScreen.h"
#include "win32/Ui.h"

HostList::HostList(HostListState& state, HWND parent, const Bounds& bounds, int id) : state_(state) {
    list_ = ui::addControl(parent, WC_LISTVIEWW, L"",
                           WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA,
                           bounds, id);
    // The system's own look for lists (hover, selection), and a tip for a cell its column cuts.
    SetWindowTheme(list_, L"Explorer", nullptr);
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_INFOTIP);
    const auto& columns = MainScreen::layout().hostColumns;
    for (int c = 0; c < HostListState::kColumns; ++c) {
        std::wstring caption = ui::wide(columns[c].caption);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = caption.data();
        column.cx = ui::scale(list_, columns[c].width);
        column.iSubItem = c;
        ListView_InsertColumn(list_, c, &column);
    }
    state_.setDisplay(this);
}

void HostList::fitColumns() {
    const int dpi = ui::dpiOf(list_);
    const auto& columns = MainScreen::layout().hostColumns;
    for (int c = 0; c < HostListState::kColumns; ++c)
        ListView_SetColumnWidth(list_, c, ui::scale(columns[c].width, dpi));
}

void HostList::rowsReplaced(int count) {
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemCountEx(list_, count, 0);
    InvalidateRect(list_, nullptr, TRUE);
    if (state_.sortColumn() != HostListState::kUnsorted) {
        // The header's arrow on the column sorted by, none on the others.
        HWND header = ListView_GetHeader(list_);
        for (int c = 0; c < HostListState::kColumns; ++c) {
            HDITEMW item{};
            item.mask = HDI_FORMAT;
            Header_GetItem(header, c, &item);
            item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
            if (c == state_.sortColumn()) item.fmt |= state_.sortDescending() ? HDF_SORTDOWN : HDF_SORTUP;
            Header_SetItem(header, c, &item);
        }
    }
    if (shownChanged_) shownChanged_();
}

void HostList::onColumnClick(const NMLISTVIEW& click) { state_.sortBy(click.iSubItem); }

int HostList::selectedRow() const { return ListView_GetNextItem(list_, -1, LVNI_SELECTED); }

std::vector<int> HostList::selectedRows() const {
    std::vector<int> rows;
    for (int row = ListView_GetNextItem(list_, -1, LVNI_SELECTED); row >= 0;
         row = ListView_GetNextItem(list_, row, LVNI_SELECTED))
        rows.push_back(row);
    return rows;
}

void HostList::selectAll() { ListView_SetItemState(list_, -1, LVIS_SELECTED, LVIS_SELECTED); }

void HostList::statusChanged(int row) { ListView_RedrawItems(list_, row, row); }

void HostList::select(int row) {
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (row < 0 || row >= state_.rowCount()) return;
    ListView_SetItemState(list_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list_, row, FALSE);
}

void HostList::onGetDisplayInfo(NMLVDISPINFOW& info) {
    if ((info.item.mask & LVIF_TEXT) == 0 || info.item.pszText == nullptr || info.item.cchTextMax <= 0) return;
    shown_ = ui::wide(state_.cellText(info.item.iItem, info.item.iSubItem));
    // The list view copies from its own buffer; longer texts are cut to what it holds.
    const std::size_t room = static_cast<std::size_t>(info.item.cchTextMax) - 1;
    const std::size_t length = std::min(shown_.size(), room);
    shown_.copy(info.item.pszText, length);
    info.item.pszText[length] = L'\0';
}

void HostList::onGetInfoTip(NMLVGETINFOTIPW& tip) {
    if (tip.pszText == nullptr || tip.cchTextMax <= 0) return;
    tip.pszText[0] = L'\0';
    // The tip is asked for a row; the cell is the one under the pointer.
    const DWORD position = GetMessagePos();
    LVHITTESTINFO hit{};
    hit.pt = {GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    ScreenToClient(list_, &hit.pt);
    if (ListView_SubItemHitTest(list_, &hit) < 0 || hit.iItem != tip.iItem) return;
    const std::wstring text = ui::wide(state_.cellText(hit.iItem, hit.iSubItem));
    // The list keeps a margin of about six pixels on each side of a cell's text.
    const int needed = ListView_GetStringWidth(list_, text.c_str()) + ui::scale(list_, 12);
    if (text.empty() || needed <= ListView_GetColumnWidth(list_, hit.iSubItem)) return;
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(tip.cchTextMax) - 1);
    text.copy(tip.pszText, length);
    tip.pszText[length] = L'\0';
}
