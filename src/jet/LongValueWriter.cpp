/*
 * Stores memo and OLE values in long-value pages and deletes them again. A write picks one shared
 * row or a chain by size, puts the rows on pages taken from the column's maps, and returns the
 * header that the caller must place in the table row. Each row added or deleted also updates the
 * page's entry in the free-space map. Page changes go through Pager::modify, so an open
 * transaction is required.
 */
#include "LongValueWriter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Allocator.h"
#include "DataPageWriter.h"
#include "Format.h"
#include "LongValue.h"
#include "UsageMap.h"

namespace jet {

namespace {
using namespace format;

// A page worth keeping in the column's free-space map: room for another small value.
constexpr std::size_t kWorthListingAsFree = 64;

// The last four header bytes stay zero.
Bytes header(std::uint32_t length, std::uint8_t kind, std::uint32_t pointer) {
    Bytes h(kLongValueHeaderSize, 0);
    put24(h.data(), length);
    h[3] = kind;
    put32(h.data() + 4, pointer);
    return h;
}

// A new long-value page, registered in the column's maps.
Result<std::uint32_t> newLvalPage(Pager& pager, const LongValueMaps& maps) {
    // The page is set up with the LVAL owner before it gets a row, because both the reuse and the
    // delete path refuse pages with another owner.
    JET_ASSIGN(std::uint32_t page, allocatePage(pager, maps.used));
    JET_ASSIGN(std::uint8_t * bytes, pager.modify(page));
    initDataPage(bytes, kLvalOwner);
    return page;
}

// Call this after the page has changed, since the room is measured from its current bytes. A page
// with exactly 64 bytes of room is listed, one with 63 is taken off. A zero maps.free means there
// is no map to update.
Result<void> noteRoom(Pager& pager, const LongValueMaps& maps, std::uint32_t page, const std::uint8_t* bytes) {
    if (!maps.free) return {};
    if (roomForNewRow(bytes) >= kWorthListingAsFree) return addPageToUsageMap(pager, maps.free, page);
    return removePageFromUsageMap(pager, maps.free, page);
}

// The column's newest long-value page when it still has `size` bytes of room; 0 otherwise. Only
// that one page is looked at, so a write never walks the column's pages; a page there that is not
// a long-value page is damage, not a reason to start a new one.
Result<std::uint32_t> lastPageWithRoom(Pager& pager, const LongValueMaps& maps, std::size_t size) {
    // Zero stands for "no map" here and for "no page" in the result, which makes the caller
    // allocate a new one.
    if (!maps.used) return std::uint32_t(0);
    JET_ASSIGN(std::vector<std::uint32_t> pages, readUsageMap(pager, maps.used));
    if (pages.empty()) return std::uint32_t(0);
    std::uint32_t last = pages.back();
    JET_ASSIGN(const Page* page, pager.read(last));
    if ((*page)[0] != kPageData || get32(page->data() + kDataOwner) != kLvalOwner)
        return makeError(Errc::Damaged,
                         "the long-value map lists page " + std::to_string(last) + ", which is not a long-value page");
    JET_TRY(checkSlots(page->data()));
    return roomForNewRow(page->data()) >= size ? last : std::uint32_t(0);
}

Result<RowPointer> putLongValueRow(Pager& pager, const LongValueMaps& maps, std::uint32_t page, const Bytes& row) {
    JET_ASSIGN(std::uint8_t * bytes, pager.modify(page));
    JET_ASSIGN(std::uint8_t slot, addRowToPage(bytes, row.data(), row.size()));
    JET_TRY(noteRoom(pager, maps, page, bytes));
    return RowPointer{page, slot};
}
}  // namespace

// The caller must know that the row has room; nothing here compares the size with
// kMaxInlineLongValue.
Bytes inlineLongValue(std::span<const std::uint8_t> data) {
    Bytes field = header(std::uint32_t(data.size()), kLongValueInline, 0);
    field.insert(field.end(), data.begin(), data.end());
    return field;
}

Result<Bytes> writeLongValue(Pager& pager, const Column& column, std::span<const std::uint8_t> data) {
    // The header keeps the length in three bytes, so 16,777,215 is the largest it can state.
    if (data.size() > 0xFFFFFF) return makeError(Errc::ValueTooLong, "long value is longer than the format allows");
    const LongValueMaps& maps = column.longValueMaps;
    const std::uint32_t length = std::uint32_t(data.size());

    // A single row has no next pointer, so those four bytes can carry data too. A value of 4076
    // bytes still fits one row; 4077 bytes become a chain of 4072 and 5.
    if (data.size() <= kLongValuePieceData + 4) {
        JET_ASSIGN(std::uint32_t page, lastPageWithRoom(pager, maps, data.size()));
        if (!page) {
            JET_ASSIGN(page, newLvalPage(pager, maps));
        }
        JET_ASSIGN(RowPointer at, putLongValueRow(pager, maps, page, Bytes(data.begin(), data.end())));
        return header(length, kLongValueSingle, at.raw());
    }

    // A chain: one page per piece, pages taken first so each piece knows where the next one is.
    std::size_t pieces = (data.size() + kLongValuePieceData - 1) / kLongValuePieceData;
    // The count is rounded up: 10,000 bytes give 3 pieces of 4072, 4072 and 1856 bytes.
    std::vector<std::uint32_t> pages(pieces);
    for (std::uint32_t& p : pages) {
        JET_ASSIGN(p, newLvalPage(pager, maps));
    }
    for (std::size_t i = 0; i < pieces; ++i) {
        std::size_t from = i * kLongValuePieceData;
        std::size_t n = std::min(kLongValuePieceData, data.size() - from);
        Bytes row(4 + n);
        // The pointer names slot 0 of the next page before that row exists. The last piece gets 0,
        // which ends the walk when reading.
        put32(row.data(), i + 1 < pieces ? RowPointer{pages[i + 1], 0}.raw() : 0);
        std::copy(data.begin() + from, data.begin() + from + n, row.begin() + 4);
        JET_ASSIGN(RowPointer at, putLongValueRow(pager, maps, pages[i], row));
        // The pointers already written assume slot 0, so any other slot would leave the chain
        // pointing at the wrong row.
        if (at.slot != 0) return makeError(Errc::Damaged, "a new long-value page already held rows");
    }
    return header(length, kLongValueChain, RowPointer{pages[0], 0}.raw());
}

Result<void> freeLongValue(Pager& pager, const Column& column, std::span<const std::uint8_t> field) {
    // A field too short for a header, such as an empty one for NULL, owns no rows.
    if (field.size() < kLongValueHeaderSize) return {};
    const LongValueMaps& maps = column.longValueMaps;
    // The whole chain is followed before the first deletion, so a broken chain is reported while
    // its pages are still unchanged, and no next pointer is needed from a row already deleted.
    JET_ASSIGN(std::vector<RowPointer> rows, longValueRows(pager, field));
    for (RowPointer at : rows) {
        JET_ASSIGN(std::uint8_t * bytes, pager.modify(at.page));
        if (bytes[0] != kPageData || get32(bytes + kDataOwner) != kLvalOwner)
            return makeError(Errc::Damaged,
                             "long value points to page " + std::to_string(at.page) + ", not a long-value page");
        JET_TRY(deleteRowFromPage(bytes, at.slot));
        JET_TRY(noteRoom(pager, maps, at.page, bytes));
    }
    return {};
}

}  // namespace jet
