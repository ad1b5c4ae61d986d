// Reading a table definition from its chain of tdef pages. The caller holds a ReadLock (or a
// transaction).
#pragma once

#include <cstdint>
#include <vector>

#include "Pager.h"
#include "Result.h"
#include "TableDef.h"

namespace jet {

// Follows the tdef chain from firstPage (refusing loops and pages that are not tdef pages) and
// parses it.
Result<TableDef> readTableDef(Pager& pager, std::uint32_t firstPage);

// Parses definition bytes laid out as TableDef::raw (whole first page, then each continuation
// page from byte 8 on); `pages` is the chain they came from. Columns come out in column-number
// order.
Result<TableDef> parseTableDef(Bytes raw, std::vector<std::uint32_t> pages);

}  // namespace jet
