// The system catalog, MSysObjects (tdef on page 2).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Pager.h"
#include "Result.h"
#include "TableDef.h"

namespace jet {

constexpr std::uint32_t kCatalogPage = 2;
constexpr std::int32_t kTablesContainerId = 0x0F000001;
constexpr std::int16_t kObjectTable = 1;

struct CatalogEntry {
    std::int32_t id = 0;  // for a local table: its tdef page
    std::int32_t parentId = 0;
    std::u16string name;
    std::int16_t type = 0;
    std::uint32_t flags = 0;
    RowPointer where;  // the catalog row

    bool isTable() const { return type == kObjectTable && parentId == kTablesContainerId; }
    // Not system-flagged and not named MSys*.
    bool isUserTable() const;
};

// Every catalog row, in stored order. The caller holds a ReadLock.
Result<std::vector<CatalogEntry>> readCatalog(Pager& pager);

// The table of that name (user or system), matched without regard to ASCII case; nullptr if none.
const CatalogEntry* findTable(const std::vector<CatalogEntry>& catalog, std::u16string_view name);

}  // namespace jet
