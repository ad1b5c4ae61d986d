// The "远程主机" group's list: a report-style view of HostListModel with five fixed columns, whole-row
// single selection, and the front-end's side of HostListView.
#pragma once

#include <QTreeView>

#include "app/HostListModel.h"
#include "hosts/HostListView.h"

class HostList : public QTreeView, public HostListView {
    Q_OBJECT
public:
    explicit HostList(QWidget* parent = nullptr);

    HostListModel& model() { return *model_; }
    const HostListModel& model() const { return *model_; }

    void showRows(HostRows rows) override;
    const HostRows& rows() const override { return model_->rows(); }
    int selectedRow() const override;
    void setStatus(int row, const Text& status) override { model_->setStatus(row, status); }

    void select(int row);  // -1 (or a row that does not exist) selects nothing

private:
    HostListModel* model_;
};
