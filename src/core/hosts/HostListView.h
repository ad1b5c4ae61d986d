// What the logic needs of the host list that a front-end shows: the rows it was given last, the
// selection, and the status column. Every call is made on the front-end's own (GUI) thread.
#pragma once

#include "hosts/HostRecord.h"
#include "platform/Text.h"

class HostListView {
public:
    static constexpr int kStatusColumn = 4;

    virtual ~HostListView() = default;
    // Replaces every row, each with an empty status, and selects row 0 (nothing when empty).
    virtual void showRows(HostRows rows) = 0;
    virtual const HostRows& rows() const = 0;
    virtual int selectedRow() const = 0;  // -1 when none
    // The status column of one row; a row that does not exist is left alone.
    virtual void setStatus(int row, const Text& status) = 0;

    // The selected row, or null.
    const HostRow* selected() const {
        const int row = selectedRow();
        return row >= 0 && row < static_cast<int>(rows().size()) ? &rows()[row] : nullptr;
    }
};
