// Page allocation and usage maps on the write side. All functions run inside a Pager transaction.
#pragma once

#include <cstdint>

#include "Pager.h"
#include "Result.h"

namespace jet {

// Takes a page for a new purpose: appends it at the end of the file, marks it used in the
// database-wide map on page 1, and adds it to the usage map at `usageMap` (a raw row pointer; 0 =
// no map to update). The page comes back zero-filled; the caller writes its header.
Result<std::uint32_t> allocatePage(Pager& pager, std::uint32_t usageMap);

// Adds or removes one page in the usage map at `usageMap`; an inline map that runs out of range
// becomes a reference map.
Result<void> addPageToUsageMap(Pager& pager, std::uint32_t usageMap, std::uint32_t page);
Result<void> removePageFromUsageMap(Pager& pager, std::uint32_t usageMap, std::uint32_t page);

}  // namespace jet
