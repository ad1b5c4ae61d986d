// Memo and OLE values: a 12-byte header in the row (length:3, kind:1, row pointer:4, unknown:4),
// the data inline after it (0x80), in one long-value row (0x40), or in a chain of long-value rows
// each starting with a pointer to the next (0x00).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Bytes.h"
#include "Pager.h"
#include "Result.h"
#include "TableDef.h"

namespace jet {

struct LongValueHeader {
    std::uint32_t length = 0;
    std::uint8_t kind = 0;      // format::kLongValueInline / Single / Chain
    std::uint32_t pointer = 0;  // raw row pointer of the first long-value row
};

Result<LongValueHeader> parseLongValueHeader(std::span<const std::uint8_t> field);

// The whole value (the pieces joined, still encoded: text is decoded afterwards). Damaged on
// loops, pages that are not long-value pages, or a length that the pieces do not add up to. The
// long-value rows it was read from are added to `pieces` when given.
Result<Bytes> readLongValue(Pager& pager, std::span<const std::uint8_t> field,
                            std::vector<RowPointer>* pieces = nullptr);

// The long-value rows a value occupies (empty for inline values); for checks and deletes.
Result<std::vector<RowPointer>> longValueRows(Pager& pager, std::span<const std::uint8_t> field);

}  // namespace jet
