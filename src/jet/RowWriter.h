// Encoding data rows (Jet 4):
//   [column count:2][fixed area][variable data][eod:2][var offsets, last first][n:2][null mask]
// The reading side is Row.h; values are checked here so that nothing is ever truncated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Bytes.h"
#include "Result.h"
#include "TableDef.h"
#include "Value.h"

namespace jet {

// One column's stored bytes before the row is put together. For a boolean, `present` is the
// value. For memo and OLE, encodeField gives the value's data (text already encoded); the caller
// replaces it by the 12-byte header, with or without the data inline, before assembling the row.
struct EncodedField {
    bool present = false;
    Bytes bytes;
};

// Checks `value` against the column (kind: Errc::BadValue; length: Errc::ValueTooLong) and encodes
// it. NULL is accepted for every column.
Result<EncodedField> encodeField(const Column& column, const Value& value);

// Puts a row together from one field per TableDef::columns entry (same order).
Result<Bytes> assembleRow(const TableDef& def, const std::vector<EncodedField>& fields);

// Bytes a row takes beyond its variable data: count, fixed area, offsets table and null mask.
std::size_t rowOverhead(const TableDef& def);

}  // namespace jet
