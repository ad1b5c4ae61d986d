#include "qt/HostList.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include "screens/MainScreen.h"

HostList::HostList(HostListState& state, QWidget* parent)
    : QTreeView(parent), state_(state), model_(new HostListModel(state, this)) {
    setModel(model_);
    const auto& columns = MainScreen::layout().hostColumns;
    for (int c = 0; c < HostListState::kColumns; ++c) setColumnWidth(c, columns[c].width);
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
    state_.setDisplay(this);
}

void HostList::rowsReplaced(int) { model_->rowsReplaced(); }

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
