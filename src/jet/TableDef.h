// The parsed table definition (tdef). Raw bytes are kept so that a writer can patch the counters
// in place without re-serialising what it does not understand.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Bytes.h"
#include "ColumnType.h"
#include "Format.h"

namespace jet {

// A row address: page number and slot, stored in the file as page * 256 + slot.
struct RowPointer {
    std::uint32_t page = 0;
    std::uint8_t slot = 0;
    static RowPointer fromRaw(std::uint32_t raw) { return {raw >> 8, std::uint8_t(raw & 0xFF)}; }
    std::uint32_t raw() const { return (page << 8) | slot; }
    bool operator==(const RowPointer&) const = default;
    auto operator<=>(const RowPointer&) const = default;
};

// The usage maps of one memo/OLE column (raw row pointers; 0 = none).
struct LongValueMaps {
    std::uint32_t used = 0;
    std::uint32_t free = 0;
};

struct Column {
    std::u16string name;
    format::ColumnType type = format::kLong;
    std::uint16_t number = 0;       // bit in the null mask
    std::uint16_t varIndex = 0;     // entry in the row's variable-offset table (variable columns)
    std::uint16_t fixedOffset = 0;  // offset inside the fixed area (fixed columns)
    std::uint16_t length = 0;       // bytes; text(n) is 2n
    std::uint8_t flags = 0;
    std::uint8_t extraFlags = 0;
    std::uint16_t sortOrder = 0;  // text and memo: LCID of the sort order
    std::uint8_t sortVersion = 0;
    std::uint8_t precision = 0;          // decimal
    std::uint8_t scale = 0;              // decimal
    std::uint32_t descriptorOffset = 0;  // where the descriptor sits in TableDef::raw
    LongValueMaps longValueMaps;         // memo and OLE: from the list after the index names

    bool fixed() const { return flags & format::kColumnFixed; }
    bool autoNumber() const { return flags & format::kColumnAutoLong; }
    bool compressed() const { return extraFlags & format::kExtraCompressed; }
    bool isLongValue() const { return columnType(type).longValue; }
    bool isText() const { return columnType(type).text; }
    bool valueInNullMask() const { return columnType(type).inNullMask; }
};

struct IndexColumn {
    std::uint16_t column = 0;  // column number
    bool ascending = true;
};

struct RealIndex {
    std::uint32_t number = 0;
    std::vector<IndexColumn> columns;
    std::uint32_t usageMap = 0;  // row pointer (raw)
    std::uint32_t rootPage = 0;
    std::uint8_t flags = 0;              // 0x01 unique, 0x02 ignore nulls, 0x08 required
    std::uint32_t keyCount = 0;          // the statistic in the counter block: distinct keys, may be stale
    std::uint32_t counterOffset = 0;     // offset of the 12-byte counter block in TableDef::raw
    std::uint32_t definitionOffset = 0;  // offset of the 52-byte definition in TableDef::raw

    bool unique() const { return flags & 0x01; }
    bool ignoreNulls() const { return flags & 0x02; }
};

struct LogicalIndex {
    std::u16string name;
    std::uint32_t number = 0;
    std::uint32_t realIndex = 0;
    std::uint8_t type = 0;  // 0x01 primary key, 0x02 foreign-key side
    bool primaryKey() const { return type == 0x01; }
};

struct TableDef {
    std::uint32_t firstPage = 0;
    std::vector<std::uint32_t> pages;  // the tdef chain, firstPage first
    bool systemTable = false;
    std::uint32_t rowCount = 0;    // as stored; may be stale
    std::uint32_t autoNumber = 0;  // last value handed out
    std::uint16_t maxColumnNumber = 0;
    std::uint32_t usedPagesMap = 0;  // row pointer (raw) to the page-usage map
    std::uint32_t freePagesMap = 0;  // row pointer (raw) to the free-space map
    std::vector<Column> columns;     // in column-number order
    std::vector<RealIndex> realIndexes;
    std::vector<LogicalIndex> logicalIndexes;
    // The definition bytes: the whole first page, then each continuation page from byte 8 on.
    Bytes raw;

    const Column* column(std::u16string_view name) const;  // without regard to ASCII case
    std::uint16_t varColumnCount() const;
    std::uint16_t fixedAreaEnd() const;  // end of the fixed area after the 2-byte column count
};

// Where byte `offset` of TableDef::raw lives in the file: tdef page and offset in that page.
struct PageOffset {
    std::uint32_t page;
    std::uint32_t offset;
};
bool equalsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);
PageOffset locateInTdef(const TableDef& def, std::uint32_t offset);

}  // namespace jet
