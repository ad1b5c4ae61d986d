// Adding and deleting rows of one table, inside a Pager transaction the caller holds. The
// definition is read afresh when the writer opens (under the exclusive lock), and every counter it
// changes (row count, autonumber, index counters) is written back to the tdef page as it goes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DataPage.h"
#include "Database.h"
#include "Pager.h"
#include "Result.h"
#include "TableDef.h"
#include "Value.h"

namespace jet {

class TableWriter {
public:
    // Reads the tdef at `tdefPage` and refuses (Errc::WriteRefused) a table this engine cannot
    // change exactly: an index it cannot maintain, a column type it does not know, no usage map.
    // Whether the table is damaged is for the caller to find out first (refuseDamage, TableCheck.h);
    // a write that reaches a page it cannot walk all the same is refused as Errc::Damaged.
    static Result<TableWriter> open(Pager& pager, std::uint32_t tdefPage);

    const TableDef& definition() const { return def_; }

    // Adds one row; `values` has one entry per TableDef::columns entry (NULL where not given). A
    // NULL autonumber column gets the next number: one past the stored counter or past the largest
    // number a row holds, whichever is larger, so a counter left wrong never hands out 0 or a number
    // in use. A counter at 2^31 - 1 goes on after the largest number present; refused
    // (Errc::Exhausted) while a row holds 2^31 - 1. Returns the row's autonumber (0 if none).
    Result<std::int32_t> insert(std::vector<Value> values);
    Result<std::int32_t> insert(const std::vector<NamedValue>& values);

    // Changes the named columns of the row whose single-column long primary key equals `key`
    // (Database::updateRow); the other fields keep their stored bytes.
    Result<void> update(std::int32_t key, const std::vector<NamedValue>& values);

    // Deletes the row whose single-column long primary key equals `key`.
    Result<void> deleteByKey(std::int32_t key);
    // Deletes the row at `where` (its long values and index entries with it).
    Result<void> deleteAt(RowPointer where);

private:
    TableWriter(Pager& pager, TableDef def) : pager_(&pager), def_(std::move(def)) {}
    Result<void> patchTdef32(std::uint32_t offset, std::uint32_t value);
    Result<RowPointer> place(const Bytes& row, std::uint16_t flags = 0);
    const RealIndex* primaryIndex() const;
    Result<RowPointer> findByKey(std::int32_t key);
    Result<SlotInfo> liveSlot(RowPointer where);          // a slot of the table's that holds a row
    Result<RowPointer> overflowTarget(RowPointer where);  // where an overflow slot's row lives
    Result<void> removeIndexEntry(RealIndex& index, const std::vector<Value>& values, RowPointer where);
    Result<void> changeIndexEntries(const std::vector<Value>& before, const std::vector<Value>& after,
                                    const std::vector<bool>& changed, RowPointer where);
    Result<void> rewrite(RowPointer home, const Bytes& row);
    Result<std::int32_t> largestValue(std::size_t column);

    Pager* pager_;
    TableDef def_;
    std::uint32_t lastPage_ = 0;      // the table's last data page; 0 while it has none
    bool autoNumberChecked_ = false;  // the counter was compared with the numbers present
};

}  // namespace jet
