#include "app/HostList.h"

#include <QHeaderView>
#include <QItemSelectionModel>

namespace {
const int kWidths[HostListModel::kColumns] = {100, 50, 100, 100, 60};
}

HostList::HostList(QWidget* parent) : QTreeView(parent), model_(new HostListModel(this)) {
    setModel(model_);
    for (int c = 0; c < HostListModel::kColumns; ++c) setColumnWidth(c, kWidths[c]);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);  // row heights are never measured one by one
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
}

void HostList::showRows(HostRows rows) {
    model_->setRows(std::move(rows));
    select(0);
}

int HostList::selectedRow() const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.front().row();
}

void HostList::select(int row) {
    if (row < 0 || row >= model_->rowCount()) {
        selectionModel()->clear();
        return;
    }
    const QModelIndex first = model_->index(row, 0);
    selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
