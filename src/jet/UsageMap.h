// Reading usage maps: the rows (inline or reference) that list which pages a table, an index or
// a long-value column owns. The caller holds a ReadLock (or a transaction).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Pager.h"
#include "Result.h"

namespace jet {

// The pages the map at `rawRowPointer` (page * 256 + slot) lists, ascending. 0 = no map = none.
// Pages past the end of the file are refused as damage.
Result<std::vector<std::uint32_t>> readUsageMap(Pager& pager, std::uint32_t rawRowPointer);

// Decodes a map row already fetched: type byte, then the inline bitmap or the reference list.
Result<std::vector<std::uint32_t>> decodeUsageMap(Pager& pager, std::span<const std::uint8_t> mapRow);

}  // namespace jet
