#include "app/HostListModel.h"

#include "app/QtDialogs.h"

namespace {

const char* const kCaptions[HostListModel::kColumns] = {
    "\xd6\xf7\xbb\xfa\xb5\xd8\xd6\xb7",  // host address
    "\xb6\xcb\xbf\xda",                  // port
    "\xb5\xc7\xc2\xbc\xd5\xca\xbb\xa7",  // login account
    "\xd5\xaa\xd2\xaa",                  // summary
    "\xcd\xf8\xc2\xe7\xd7\xb4\xcc\xac",  // network status
};

}  // namespace

HostListModel::HostListModel(QObject* parent) : QAbstractTableModel(parent) {}

void HostListModel::setRows(HostRows rows) {
    beginResetModel();
    rows_ = std::move(rows);
    statuses_.assign(rows_.size(), Text());
    endResetModel();
}

void HostListModel::setStatus(int row, const Text& status) {
    if (row < 0 || row >= static_cast<int>(statuses_.size()) || statuses_[row] == status) return;
    statuses_[row] = status;
    const QModelIndex cell = index(row, kColumns - 1);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}

Text HostListModel::cellText(int row, int column) const {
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

int HostListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HostListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant HostListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return toQString(cellText(index.row(), index.column()));
}

QVariant HostListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
    return toQString(kCaptions[section]);
}
