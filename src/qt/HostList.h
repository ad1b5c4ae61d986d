// The "远程主机" group's list: a report-style view of HostListState with five fixed columns and
// whole-row single selection. It draws the state and keeps the selection; the rest is the core's.
#pragma once

#include <QTreeView>

#include "qt/HostListModel.h"

class HostList : public QTreeView, public HostListDisplay {
    Q_OBJECT
public:
    // Draws `state`, which must outlive the view.
    explicit HostList(HostListState& state, QWidget* parent = nullptr);

    HostListModel& model() { return *model_; }
    const HostListModel& model() const { return *model_; }
    HostListState& state() { return state_; }

    void rowsReplaced(int count) override;
    void statusChanged(int row) override { model_->statusChanged(row); }
    int selectedRow() const override;
    void select(int row) override;  // -1 (or a row that does not exist) selects nothing

    // The state's side, for whoever holds the widget.
    void showRows(HostRows rows) { state_.showRows(std::move(rows)); }
    const HostRows& rows() const { return state_.rows(); }
    const HostRow* selected() const { return state_.selected(); }
    void setStatus(int row, const Text& status) { state_.setStatus(row, status); }

private:
    HostListState& state_;
    HostListModel* model_;
};
