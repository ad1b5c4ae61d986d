// Index keys: the bytes Access stores for one row in one real index. Keys compare as plain bytes,
// so whatever we encode must be exactly what Access would have written; anything we cannot
// reproduce (other sort orders, characters outside the printable ASCII table, column types we do
// not encode) is refused with Errc::WriteRefused and the table stays read-only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "Bytes.h"
#include "Result.h"
#include "TableDef.h"
#include "Value.h"

namespace jet {

// Whether every column of the index is one we encode exactly; decided from the definition alone.
Result<void> canMaintain(const TableDef& def, const RealIndex& index);

// Key bytes of one row (values in TableDef::columns order) for `index`.
Result<Bytes> encodeIndexKey(const TableDef& def, const RealIndex& index, const std::vector<Value>& row);

// One column's part of a key: flag byte and codes, inverted when descending.
Result<void> appendKeyPart(Bytes& out, const Column& column, const Value& value, bool ascending);

// The General (1033, version 0) text key of one value, ascending, flag byte included.
Result<Bytes> encodeTextKey(std::u16string_view text);

// True when every column of the index is NULL in this row (ignore-nulls indexes skip such rows).
bool allKeyColumnsNull(const TableDef& def, const RealIndex& index, const std::vector<Value>& row);
// True when the key bytes are nothing but NULL markers (unique indexes allow repeats of those).
bool isNullKey(const RealIndex& index, const Bytes& key);

}  // namespace jet
