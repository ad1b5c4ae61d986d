// The "远程主机" group's list: a report-style view of HostListState with five fixed columns and
// whole-row selection of one or several rows; a header click sorts. It draws the state and keeps the selection;
// the rest is the core's.
#pragma once

#include <QTreeView>
#include <functional>

#include "qt/HostListModel.h"

class HostList : public QTreeView, public HostListDisplay {
    Q_OBJECT
public:
    // Draws `state`, which must outlive the view.
    explicit HostList(HostListState& state, QWidget* parent = nullptr);

    HostListModel& model() { return *model_; }
    const HostListModel& model() const { return *model_; }
    HostListState& state() { return state_; }

    // Ctrl+F, or a printable key (its text given) asks for the filter field.
    void onFind(std::function<void(const QString& typed)> find) { find_ = std::move(find); }
    // The list's menu asked for (right-click, the Menu key, Shift+F10), where it opens; the Delete key.
    void onMenu(std::function<void(const QPoint& global)> menu) { menu_ = std::move(menu); }
    void onDelete(std::function<void()> remove) { delete_ = std::move(remove); }
    // After the rows shown were replaced: the window shows the count.
    void onShownChanged(std::function<void()> changed) { shownChanged_ = std::move(changed); }

    void rowsReplaced(int count) override;
    void statusChanged(int row) override { model_->statusChanged(row); }
    int selectedRow() const override;
    std::vector<int> selectedRows() const override;
    void select(int row) override;  // -1 (or a row that does not exist) selects nothing

    // The state's side, for whoever holds the widget.
    void showRows(HostRows rows) { state_.showRows(std::move(rows)); }
    const HostRows& rows() const { return state_.rows(); }
    const HostRow* selected() const { return state_.selected(); }
    void setStatus(int row, const Text& status) { state_.setStatus(row, status); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    HostListState& state_;
    std::function<void(const QString&)> find_;
    std::function<void()> shownChanged_;
    std::function<void(const QPoint&)> menu_;
    std::function<void()> delete_;
    HostListModel* model_;
};
