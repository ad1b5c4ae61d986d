// Slot and row access on data pages (tables, long values, usage-map rows). The layout: type 0x01,
// free space at 2, owner at 4, slot count at 12, then one 2-byte slot per row; rows are packed
// from the end of the page down, row i ending where row i-1 starts.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Bytes.h"
#include "Pager.h"
#include "Result.h"
#include "TableDef.h"

namespace jet {

struct SlotInfo {
    std::uint16_t start = 0;  // row bytes are [start, end)
    std::uint16_t end = 0;
    bool deleted = false;
    bool overflow = false;  // the row is a 4-byte pointer to where the real row lives
};

inline std::uint32_t pageOwner(const std::uint8_t* page) { return get32(page + format::kDataOwner); }
inline std::uint32_t pageOwner(const Page& page) { return pageOwner(page.data()); }
inline std::uint16_t slotCount(const std::uint8_t* page) { return get16(page + format::kDataRowCount); }
inline std::uint16_t slotCount(const Page& page) { return slotCount(page.data()); }

// Slot `slot` of a data page with its flags and bounds; Damaged when the page is not a data page,
// the slot does not exist or its bounds do not fit the page. Readers and writers both parse slots
// here, on a cached page or on one being changed.
Result<SlotInfo> slotInfo(const std::uint8_t* page, unsigned slot);
inline Result<SlotInfo> slotInfo(const Page& page, unsigned slot) { return slotInfo(page.data(), slot); }
// The bytes of a slot's row, whatever its flags.
Result<std::span<const std::uint8_t>> rowBytes(const Page& page, unsigned slot);

// The bytes of the row at `where`, following overflow pointers (a bounded number of hops). A
// deleted slot reached directly is NoSuchRow; overflow targets are flagged deleted and are fine.
// Checks that the page is a data page owned by `owner` (0 = any owner).
Result<Bytes> readRow(Pager& pager, RowPointer where, std::uint32_t owner = 0);

// The data pages of a table: every page its usage map lists, in map order. Each must be a data
// page owned by the table whose slots all lie inside it; a page of another kind or owner (a zeroed
// page, another table's) is damage, never a page to pass by, since its rows would vanish unnoticed.
// Access's own files list nothing else.
Result<std::vector<std::uint32_t>> tableDataPages(Pager& pager, const TableDef& def);

// What a write to the table stands on, without reading every page: the usage maps decode, and the
// last page the map lists, where a new row goes, is as tableDataPages wants it. Returns that page, 0 when the map
// lists none. Pages a write goes on to change are checked as it reaches them (checkSlots).
Result<std::uint32_t> lastTablePage(Pager& pager, const TableDef& def);

// Every slot of a data page lies inside it: what a change that moves rows about relies on.
Result<void> checkSlots(const std::uint8_t* page);

}  // namespace jet
