// Serialising a table definition the way Access lays it out on a tdef page. Used when a new
// database is made; the layout itself is described at the top of TableDefWriter.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Pager.h"
#include "Result.h"
#include "TableDef.h"

namespace jet {

struct ColumnSpec {
    std::u16string name;
    format::ColumnType type = format::kLong;
    std::uint16_t length = 0;  // bytes: text(n) = 2n, memo/OLE 0
    std::uint8_t flags = 0;
    std::uint8_t extraFlags = 0;
};

struct IndexSpec {
    std::u16string name;               // the logical index's name
    std::vector<IndexColumn> columns;  // column numbers, at most 10
    std::uint8_t flags = 0x80;         // 0x80 always, 0x01 unique, 0x02 ignore nulls, 0x08 required
    std::uint8_t type = 0;             // 0x01 primary key
};

struct TableSpec {
    std::u16string name;
    bool system = false;
    std::vector<ColumnSpec> columns;  // in column-number order
    std::vector<IndexSpec> indexes;   // one real index per logical index, in real-index order
};

// Where a table's pieces live and its counters; filled in by whoever places the table in a file.
struct TablePlacement {
    struct Index {
        std::uint32_t usageMap = 0;  // raw row pointer
        std::uint32_t rootPage = 0;
        std::uint32_t keyCount = 0;  // distinct keys
    };
    using LongValueMaps = jet::LongValueMaps;
    std::uint32_t rowCount = 0;
    std::uint32_t autoNumber = 0;  // last value handed out
    std::uint32_t usedPagesMap = 0;
    std::uint32_t freePagesMap = 0;
    std::vector<Index> indexes;                // same order as TableSpec::indexes
    std::vector<LongValueMaps> longValueMaps;  // one per memo/OLE column, in column-number order
};

// The columns as a reader sees them: numbers, variable-offset indexes and fixed offsets assigned
// in column-number order, as Access assigns them to a new table.
std::vector<Column> layoutColumns(const TableSpec& schema);

// The whole first (and only) tdef page. WriteRefused when the definition needs more than a page
// or the placement does not match the schema.
Result<Page> writeTableDef(const TableSpec& schema, const TablePlacement& placement);

}  // namespace jet
