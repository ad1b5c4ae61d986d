// HostListView for tests of the logic: the rows, the selection and the status column as plain
// values, as a front-end keeps them, with no window.
#pragma once

#include <vector>

#include "hosts/HostListView.h"

class ListedHosts : public HostListView {
public:
    void showRows(HostRows rows) override {
        rows_ = std::move(rows);
        statuses_.assign(rows_.size(), Text());
        selected_ = rows_.empty() ? -1 : 0;
        ++refreshes;
    }
    const HostRows& rows() const override { return rows_; }
    int selectedRow() const override { return selected_; }
    void setStatus(int row, const Text& status) override {
        if (row >= 0 && row < static_cast<int>(statuses_.size())) statuses_[row] = status;
    }

    void select(int row) { selected_ = row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1; }
    const std::vector<Text>& statuses() const { return statuses_; }
    std::vector<std::int32_t> ids() const {
        std::vector<std::int32_t> ids;
        for (const HostRow& row : rows_) ids.push_back(row.id);
        return ids;
    }
    int refreshes = 0;

private:
    HostRows rows_;
    std::vector<Text> statuses_;
    int selected_ = -1;
};
