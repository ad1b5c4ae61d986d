// The host list's display for tests of the logic, with no window: it keeps the selection as a
// front-end's list does and counts what it was told.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/HostListState.h"

class PlainListDisplay : public HostListDisplay {
public:
    void rowsReplaced(int) override { ++refreshes; }
    void statusChanged(int row) override { changedRows.push_back(row); }
    int selectedRow() const override { return selected; }
    std::vector<int> selectedRows() const override {
        return several.empty() ? HostListDisplay::selectedRows() : several;
    }
    void select(int row) override {
        selected = row;
        several.clear();
    }

    int selected = -1;
    std::vector<int> several;  // when not empty, every row selected (`selected` the first)
    int refreshes = 0;  // every row replaced
    std::vector<int> changedRows;
};

// What a test reads off the list: the rows' IDs, and the status column.
inline std::vector<std::int32_t> idsOf(const HostListState& list) {
    std::vector<std::int32_t> ids;
    for (const HostRow& row : list.rows()) ids.push_back(row.id);
    return ids;
}

inline std::vector<Text> statusesOf(const HostListState& list) {
    std::vector<Text> statuses;
    for (int r = 0; r < list.rowCount(); ++r) statuses.push_back(list.cellText(r, HostListState::kStatusColumn));
    return statuses;
}
