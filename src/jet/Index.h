// Index pages: walking a real index in order, and inserting and deleting entries in place.
// The page layout is described at the top of Index.cpp.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

#include "Bytes.h"
#include "Pager.h"
#include "Result.h"
#include "TableDef.h"
#include "Value.h"

namespace jet {

struct IndexEntry {
    Bytes key;
    RowPointer row;
    bool operator==(const IndexEntry&) const = default;
};

// Index order: ascending bytes of key + 3-byte big-endian page + slot, as stored.
std::strong_ordering compareEntries(const IndexEntry& a, const IndexEntry& b);

// Every entry of the index, in index order. Loops, out-of-range pages and malformed pages give
// Errc::Damaged.
Result<std::vector<IndexEntry>> readIndexEntries(Pager& pager, const RealIndex& index);

// The entries whose key is exactly `key`, in index order, reading only the pages on the way
// down and the leaves that hold them.
Result<std::vector<IndexEntry>> findIndexEntries(Pager& pager, const RealIndex& index, const Bytes& key);

// The last entry in index order, or none when the index is empty; reads only the pages down the
// tree's right edge.
Result<std::optional<IndexEntry>> lastIndexEntry(Pager& pager, const RealIndex& index);

// Walks the whole tree and checks what a reader relies on: order, each intermediate entry equal
// to the last entry below it, the tail rule, free-space fields, leaves at one depth, the pages of
// each level linked in order. Errc::Damaged names the first fault. The entries, in index order, go
// to `entries` when given: one walk serves both.
struct IndexShape {
    std::size_t entries = 0;
    std::size_t leafPages = 0;
    std::size_t intermediatePages = 0;
    int depth = 0;  // 1 = the root is a leaf
};
Result<IndexShape> inspectIndex(Pager& pager, const RealIndex& index, std::vector<IndexEntry>* entries = nullptr);

// The following run inside a Pager transaction. They keep the index's distinct-key counter and,
// when the root moves, the root page in TableDef::raw and on the tdef page up to date.
//
// Inserts one entry in order; a unique index refuses a second equal non-NULL key (Errc::BadValue).
Result<void> insertIndexEntry(Pager& pager, TableDef& def, RealIndex& index, const IndexEntry& entry);
// Removes exactly this entry (key and row); Errc::NoSuchRow when it is not there.
Result<void> deleteIndexEntry(Pager& pager, TableDef& def, RealIndex& index, const IndexEntry& entry);

// An index leaf with no entries, the root of a new index; `tdefPage` is the owning table's first
// tdef page.
Page emptyIndexLeaf(std::uint32_t tdefPage);

// A row's entries in every real index of its table (values in TableDef::columns order). Refuses
// with Errc::WriteRefused before changing anything when an index cannot be maintained exactly.
Result<void> addRowToIndexes(Pager& pager, TableDef& def, const std::vector<Value>& row, RowPointer where);

}  // namespace jet
