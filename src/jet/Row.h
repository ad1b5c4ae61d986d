// Decoding data rows. Layout (Jet 4):
//   [column count:2][fixed area][variable data][eod:2][var offsets, last first][n:2][null mask]
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "Database.h"
#include "Pager.h"
#include "Result.h"
#include "TableDef.h"
#include "Value.h"

namespace jet {

// Where one column's value sits in a row. For a boolean, `present` is the value itself.
struct FieldBytes {
    bool present = false;                 // null-mask bit
    std::span<const std::uint8_t> bytes;  // empty for NULL, booleans and columns the row predates
};

// Splits a row into its fields, one per TableDef::columns entry (same order). Columns added after
// the row was written come back NULL. Damaged when offsets or lengths do not fit the row.
Result<std::vector<FieldBytes>> splitRow(const TableDef& def, std::span<const std::uint8_t> row);

// Decodes one field. Memo and OLE values are read through the pager (long-value pages); the
// long-value rows they were read from are added to `pieces` when given.
Result<Value> decodeField(Pager& pager, const Column& column, const FieldBytes& field,
                          std::vector<RowPointer>* pieces = nullptr);

// Decodes a whole row into values in TableDef::columns order.
Result<std::vector<Value>> decodeRow(Pager& pager, const TableDef& def, std::span<const std::uint8_t> row,
                                     std::vector<RowPointer>* pieces = nullptr);

// The stored bytes of every reachable row of a table, undecoded: data pages in usage-map order,
// slots in order, deleted slots skipped, overflow rows followed. The bytes are valid during the
// call only. The caller holds a ReadLock.
using StoredRowVisitor = std::function<Result<void>(RowPointer where, std::span<const std::uint8_t> bytes)>;
Result<void> forEachStoredRow(Pager& pager, const TableDef& def, const StoredRowVisitor& visit);

// The same rows decoded.
Result<std::vector<Row>> readRows(Pager& pager, const TableDef& def);
// The same rows, handed to `visit` one at a time so that a long table need not fit in memory;
// an error from `visit` stops the scan and is returned.
Result<void> forEachRow(Pager& pager, const TableDef& def, const RowVisitor& visit);

}  // namespace jet
