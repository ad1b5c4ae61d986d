/*
 * Decodes the slot table of a data page and refuses anything whose bounds don't fit before row
 * bytes are touched. slotInfo does that arithmetic for a single slot; rowBytes, readRow and
 * checkSlots all go through it, and checkTablePage adds the type and owner tests for the functions
 * that start from a table's usage map. No state is kept between calls, and no lock or transaction
 * is begun here.
 */
#include "DataPage.h"

#include <string>

#include "UsageMap.h"

namespace jet {

namespace {
constexpr int kMaxOverflowHops = 8;  // Access makes one hop; more means a loop or damage

std::string where(std::uint32_t page, unsigned slot) {
    return "page " + std::to_string(page) + " slot " + std::to_string(slot);
}
}  // namespace

// With 4096-byte pages, a first row of 100 bytes and a second of 50 give slot 0 the span 3996 to
// 4096 and slot 1 the span 3946 to 3996.
Result<SlotInfo> slotInfo(const std::uint8_t* page, unsigned slot) {
    if (page[0] != format::kPageData) return makeError(Errc::Damaged, "not a data page");
    std::uint32_t count = slotCount(page);
    std::uint32_t slotsEnd = format::kDataFirstSlot + 2 * count;
    // The count comes from the page itself, so it must be bounded before any slot is read; a large
    // one would put the slot reads below past the end of the buffer.
    if (slotsEnd > format::kPageSize)
        return makeError(Errc::Damaged, "data page claims " + std::to_string(count) + " rows");
    if (slot >= count)
        return makeError(Errc::Damaged,
                         "no slot " + std::to_string(slot) + " on a page of " + std::to_string(count) + " rows");
    std::uint16_t raw = get16(page + format::kDataFirstSlot + 2 * slot);
    SlotInfo s;
    s.start = raw & format::kSlotOffsetMask;
    // The mask drops the flags of the slot before. A deleted slot still holds a usable offset,
    // since releaseSlot leaves it equal to its own end, so the row after it finds the right
    // boundary.
    s.end =
        slot == 0 ? format::kPageSize : get16(page + format::kDataFirstSlot + 2 * (slot - 1)) & format::kSlotOffsetMask;
    s.deleted = raw & format::kSlotDeleted;
    s.overflow = raw & format::kSlotOverflow;
    // Equal start and end pass, because empty rows and released slots have zero length.
    if (s.start < slotsEnd || s.start > s.end || s.end > format::kPageSize)
        return makeError(Errc::Damaged, "row " + std::to_string(slot) + " lies outside its page");
    return s;
}

// The span points into the caller's page and lasts only as long as that page does.
Result<std::span<const std::uint8_t>> rowBytes(const Page& page, unsigned slot) {
    JET_ASSIGN(SlotInfo s, slotInfo(page, slot));
    return std::span<const std::uint8_t>(page.data() + s.start, s.end - s.start);
}

Result<Bytes> readRow(Pager& pager, RowPointer at, std::uint32_t owner) {
    bool viaOverflow = false;
    Page copy;  // long values of a long scan would otherwise fill the cache with pages read once
    const Page* page = &copy;
    // The first pass reads the row's own slot, so eight hops mean at most nine page reads.
    for (int hop = 0; hop <= kMaxOverflowHops; ++hop) {
        // Page 0 holds the file header, so a zeroed pointer is caught here.
        if (at.page == 0 || at.page >= pager.pageCount())
            return makeError(Errc::Damaged, "row pointer to " + where(at.page, at.slot) + " is outside the file");
        JET_TRY(pager.readInto(at.page, copy));
        if ((*page)[0] != format::kPageData)
            return makeError(Errc::Damaged, where(at.page, at.slot) + ": not a data page");
        // The owner is tested again at each hop, so an overflow pointer can't lead into another
        // table's page.
        if (owner != 0 && pageOwner(*page) != owner)
            return makeError(Errc::Damaged, where(at.page, at.slot) + ": page belongs to another owner");
        auto info = slotInfo(*page, at.slot);
        if (!info) return makeError(Errc::Damaged, where(at.page, at.slot) + ": " + info.error().message);
        const std::uint8_t* data = page->data() + info->start;
        std::size_t size = info->end - info->start;
        // Overflow targets carry the deleted flag so that page scans pass them by.
        if (info->deleted && !viaOverflow) return makeError(Errc::NoSuchRow, where(at.page, at.slot) + " is deleted");
        if (!info->overflow) return Bytes(data, data + size);
        // This also catches a pointer to a target that was already released: its slot has both
        // flags and no bytes, so it passes the deleted test above and stops here.
        if (size < 4) return makeError(Errc::Damaged, where(at.page, at.slot) + ": overflow row too short");
        at = RowPointer::fromRaw(get32(data));
        viaOverflow = true;
    }
    return makeError(Errc::Damaged, "overflow rows form a chain too long (a loop?)");
}

Result<void> checkSlots(const std::uint8_t* page) {
    // A page with no slots passes without its type being looked at; checkTablePage tests the type
    // itself beforehand.
    for (unsigned slot = 0; slot < slotCount(page); ++slot) JET_TRY(slotInfo(page, slot));
    return {};
}

namespace {
Result<void> checkTablePage(Pager& pager, const TableDef& def, std::uint32_t p) {
    Page page;  // a copy: a long scan must not fill the cache with pages it reads once
    JET_TRY(pager.readInto(p, page));
    const std::string listed = "the table's page map lists page " + std::to_string(p);
    if (page[0] != format::kPageData)
        return makeError(Errc::Damaged, listed + ", which is not a data page (type " + std::to_string(page[0]) + ")");
    // A table's pages name its tdef page as their owner.
    if (pageOwner(page) != def.firstPage)
        return makeError(Errc::Damaged,
                         listed + ", a data page of another owner (" + std::to_string(pageOwner(page)) + ")");
    auto slots = checkSlots(page.data());
    if (!slots) return makeError(Errc::Damaged, "page " + std::to_string(p) + ": " + slots.error().message);
    return {};
}
}  // namespace

Result<std::vector<std::uint32_t>> tableDataPages(Pager& pager, const TableDef& def) {
    JET_ASSIGN(std::vector<std::uint32_t> mapped, readUsageMap(pager, def.usedPagesMap));
    for (std::uint32_t p : mapped) JET_TRY(checkTablePage(pager, def, p));
    return mapped;
}

Result<std::uint32_t> lastTablePage(Pager& pager, const TableDef& def) {
    JET_ASSIGN(std::vector<std::uint32_t> mapped, readUsageMap(pager, def.usedPagesMap));
    if (def.freePagesMap) {
        // Only the decoding matters here; the list of free pages itself is dropped.
        auto free = readUsageMap(pager, def.freePagesMap);
        if (!free) return makeError(Errc::Damaged, "the table's free-space map: " + free.error().message);
    }
    // Zero can't be mistaken for a real result, since page 0 is never a data page.
    if (mapped.empty()) return std::uint32_t(0);
    JET_TRY(checkTablePage(pager, def, mapped.back()));
    return mapped.back();
}

}  // namespace jet
