// Writing and freeing memo and OLE values. A value goes inline after its 12-byte header when the
// caller has room for it in the row, else into one long-value row (0x40) when it fits a page, else
// into a chain of long-value rows (0x00), each a 4-byte pointer to the next piece and then data.
// Long-value pages are data pages owned by "LVAL", listed in the column's own usage maps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "Bytes.h"
#include "Pager.h"
#include "Result.h"
#include "TableDef.h"

namespace jet {

// Values up to this size stay in the row when the row has room for them.
constexpr std::size_t kMaxInlineLongValue = 64;
// Data bytes of one chain piece on a page of its own (Access leaves 4 bytes free as well).
constexpr std::size_t kLongValuePieceData = 4072;

// The field bytes for a value kept in the row: header, then the data.
Bytes inlineLongValue(std::span<const std::uint8_t> data);

// Stores the value outside the row and returns the 12-byte header for the row. Runs inside a
// Pager transaction.
Result<Bytes> writeLongValue(Pager& pager, const Column& column, std::span<const std::uint8_t> data);

// Marks every long-value row of a stored field deleted (nothing to do for inline or NULL values)
// and lists the pages that got room in the column's free-space map.
Result<void> freeLongValue(Pager& pager, const Column& column, std::span<const std::uint8_t> field);

}  // namespace jet
