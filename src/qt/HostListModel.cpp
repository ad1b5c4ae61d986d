#include "qt/HostListModel.h"

#include "qt/QtText.h"
#include "screens/MainScreen.h"

void HostListModel::rowsReplaced() {
    beginResetModel();
    endResetModel();
}

void HostListModel::statusChanged(int row) {
    const QModelIndex cell = index(row, HostListState::kStatusColumn);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}

int HostListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : state_.rowCount(); }

int HostListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : HostListState::kColumns;
}

QVariant HostListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return toQString(state_.cellText(index.row(), index.column()));
}

QVariant HostListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= HostListState::kColumns)
        return {};
    return toQString(MainScreen::layout().hostColumns[section].caption);
}
