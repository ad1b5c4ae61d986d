#include "qt/HostList.h"

#include <QHeaderView>
#include <algorithm>
#include <QItemSelectionModel>
#include <QContextMenuEvent>
#include <QKeyEvent>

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
    // The core sorts; the header only shows by which column once it does.
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { state_.sortBy(column); });
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Shift, Ctrl and Ctrl+A select several; a plain click one, as before.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    state_.setDisplay(this);
}

void HostList::rowsReplaced(int) {
    model_->rowsReplaced();
    if (state_.sortColumn() != HostListState::kUnsorted) {
        header()->setSortIndicatorShown(true);
        header()->setSortIndicator(state_.sortColumn(), state_.sortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    if (shownChanged_) shownChanged_();
}

void HostList::contextMenuEvent(QContextMenuEvent* event) {
    if (menu_) menu_(event->globalPos());
}

void HostList::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
    const QString typed = event->text();
    if (delete_ && event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        delete_();
        return;
    }
    if (menu_ && event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        const QRect current = visualRect(currentIndex());
        menu_(viewport()->mapToGlobal(current.isValid() ? current.center() : QPoint(0, 0)));
        return;
    }
    if (find_ && event->matches(QKeySequence::Find)) {
        find_({});
        return;
    }
    if (find_ && plain && !typed.trimmed().isEmpty() && typed.at(0).isPrint()) {
        find_(typed);
        return;
    }
    QTreeView::keyPressEvent(event);
}

int HostList::selectedRow() const {
    const std::vector<int> rows = selectedRows();
    return rows.empty() ? -1 : rows.front();
}

std::vector<int> HostList::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void HostList::select(int row) {
    if (row < 0 || row >= model_->rowCount()) {
        selectionModel()->clear();
        return;
    }
    const QModelIndex first = model_->index(row, 0);
    selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
