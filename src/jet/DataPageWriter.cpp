#include "DataPageWriter.h"

#include <cstring>
#include <string>

#include "Format.h"

namespace jet {

namespace {
using namespace format;

std::uint16_t slotWord(const std::uint8_t* page, std::uint16_t slot) { return get16(page + kDataFirstSlot + 2 * slot); }

// The lowest byte in use by rows: where the next row ends.
std::uint16_t packedStart(const std::uint8_t* page) {
    std::uint16_t n = slotCount(page);
    if (n == 0) return kPageSize;
    return std::uint16_t(slotWord(page, std::uint16_t(n - 1)) & kSlotOffsetMask);
}
}  // namespace

void initDataPage(std::uint8_t* page, std::uint32_t owner) {
    std::memset(page, 0, kPageSize);
    page[0] = kPageData;
    page[1] = 0x01;
    put16(page + kDataFreeSpace, std::uint16_t(kPageSize - kDataFirstSlot));
    put32(page + kDataOwner, owner);
}

std::size_t roomForNewRow(const std::uint8_t* page) {
    std::uint16_t n = slotCount(page);
    if (n >= kMaxSlotsPerPage) return 0;
    std::size_t tableEnd = kDataFirstSlot + 2 * (std::size_t(n) + 1);
    std::size_t start = packedStart(page);
    return start > tableEnd ? start - tableEnd : 0;
}

Result<std::uint8_t> addRowToPage(std::uint8_t* page, const std::uint8_t* row, std::size_t size) {
    JET_TRY(checkSlots(page));
    if (size > roomForNewRow(page)) return makeError(Errc::Damaged, "row does not fit the page");
    std::uint16_t n = slotCount(page);
    std::uint16_t start = std::uint16_t(packedStart(page) - size);
    if (size) std::memcpy(page + start, row, size);
    put16(page + kDataFirstSlot + 2 * n, start);
    put16(page + kDataRowCount, std::uint16_t(n + 1));
    std::uint16_t free = get16(page + kDataFreeSpace);
    std::size_t charge = size + 2;
    put16(page + kDataFreeSpace, std::uint16_t(free > charge ? free - charge : 0));
    return std::uint8_t(n);
}

namespace {
Result<void> releaseSlot(std::uint8_t* page, std::uint16_t slot, const SlotInfo& span) {
    std::uint16_t length = std::uint16_t(span.end - span.start);
    std::uint16_t n = slotCount(page);
    std::uint16_t low = packedStart(page);
    // Shift everything stored below this row up by its length; later slots follow their bytes.
    if (length) {
        std::memmove(page + low + length, page + low, span.start - low);
        for (std::uint16_t s = std::uint16_t(slot + 1); s < n; ++s) {
            std::uint16_t w = slotWord(page, s);
            put16(page + kDataFirstSlot + 2 * s,
                  std::uint16_t((w & ~kSlotOffsetMask) | ((w & kSlotOffsetMask) + length)));
        }
        std::memset(page + low, 0, length);
    }
    // Access flags a deleted slot with both bits; some readers test only the overflow bit.
    put16(page + kDataFirstSlot + 2 * slot, std::uint16_t(span.end | kSlotDeleted | kSlotOverflow));
    put16(page + kDataFreeSpace, std::uint16_t(get16(page + kDataFreeSpace) + length));
    return {};
}
}  // namespace

// Rows below the deleted one move up, so every slot must be sound before any does.
Result<void> deleteRowFromPage(std::uint8_t* page, std::uint16_t slot) {
    JET_TRY(checkSlots(page));
    JET_ASSIGN(SlotInfo span, slotInfo(page, slot));
    if (span.deleted) return makeError(Errc::NoSuchRow, "row is already deleted");
    return releaseSlot(page, slot, span);
}

Result<void> deleteOverflowTarget(std::uint8_t* page, std::uint16_t slot) {
    JET_TRY(checkSlots(page));
    JET_ASSIGN(SlotInfo span, slotInfo(page, slot));
    if (span.deleted && span.overflow) return {};  // gone already
    return releaseSlot(page, slot, span);
}

}  // namespace jet
