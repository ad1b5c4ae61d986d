#include "hosts/HostListState.h"

namespace {

bool inRange(int index, int size) { return index >= 0 && index < size; }

}  // namespace

void HostListState::showRows(HostRows rows) {
    rows_ = std::move(rows);
    statuses_.assign(rows_.size(), Text());
    if (display_ == nullptr) return;
    display_->rowsReplaced(rowCount());
    display_->select(rows_.empty() ? -1 : 0);
}

int HostListState::selectedRow() const {
    const int row = display_ != nullptr ? display_->selectedRow() : -1;
    return inRange(row, rowCount()) ? row : -1;
}

const HostRow* HostListState::selected() const {
    const int row = selectedRow();
    return row < 0 ? nullptr : &rows_[row];
}

void HostListState::setStatus(int row, const Text& status) {
    if (!inRange(row, rowCount()) || statuses_[row] == status) return;
    statuses_[row] = status;
    if (display_ != nullptr) display_->statusChanged(row);
}

const Text& HostListState::cellText(int row, int column) const {
    static const Text none;
    if (!inRange(row, rowCount())) return none;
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
        case kStatusColumn:
            return statuses_[row];
        default:
            return none;
    }
}
