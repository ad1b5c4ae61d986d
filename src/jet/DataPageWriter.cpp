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

// Free bytes between the slot table and the lowest row.
std::size_t roomBetween(const std::uint8_t* page) {
    const std::size_t tableEnd = kDataFirstSlot + kDataSlotSize * std::size_t(slotCount(page));
    const std::size_t start = packedStart(page);
    return start > tableEnd ? start - tableEnd : 0;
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
    if (slotCount(page) >= kMaxSlotsPerPage) return 0;
    const std::size_t room = roomBetween(page);
    return room > kDataSlotSize ? room - kDataSlotSize : 0;
}

Result<std::uint8_t> addRowToPage(std::uint8_t* page, const std::uint8_t* row, std::size_t size, std::uint16_t flags) {
    JET_TRY(checkSlots(page));
    if (size > roomForNewRow(page)) return makeError(Errc::Damaged, "row does not fit the page");
    std::uint16_t n = slotCount(page);
    std::uint16_t start = std::uint16_t(packedStart(page) - size);
    if (size) std::memcpy(page + start, row, size);
    put16(page + kDataFirstSlot + 2 * n, std::uint16_t(start | flags));
    put16(page + kDataRowCount, std::uint16_t(n + 1));
    std::uint16_t free = get16(page + kDataFreeSpace);
    std::size_t charge = size + 2;
    put16(page + kDataFreeSpace, std::uint16_t(free > charge ? free - charge : 0));
    return std::uint8_t(n);
}

namespace {
// Makes the slot's span `size` bytes long, ending where it ends now: everything stored below it
// moves by the difference and later slots follow their bytes. Returns the span's new start; the
// caller fills it in and sets the slot's flags. Every slot is sound (checkSlots) and the room there.
std::uint16_t resizeSlot(std::uint8_t* page, std::uint16_t slot, const SlotInfo& span, std::size_t size) {
    const std::uint16_t n = slotCount(page);
    const std::uint16_t low = packedStart(page);
    const int grow = int(size) - int(span.end - span.start);
    if (grow != 0) {
        std::memmove(page + low - grow, page + low, std::size_t(span.start - low));
        for (std::uint16_t s = std::uint16_t(slot + 1); s < n; ++s) {
            const std::uint16_t w = slotWord(page, s);
            put16(page + kDataFirstSlot + 2 * s,
                  std::uint16_t((w & ~kSlotOffsetMask) | ((w & kSlotOffsetMask) - grow)));
        }
        if (grow < 0) std::memset(page + low, 0, std::size_t(-grow));
        const int free = int(get16(page + kDataFreeSpace)) - grow;
        put16(page + kDataFreeSpace, std::uint16_t(free > 0 ? free : 0));
    }
    return std::uint16_t(span.end - size);
}

Result<void> releaseSlot(std::uint8_t* page, std::uint16_t slot, const SlotInfo& span) {
    const std::uint16_t start = resizeSlot(page, slot, span, 0);
    // Access flags a deleted slot with both bits; some readers test only the overflow bit.
    put16(page + kDataFirstSlot + 2 * slot, std::uint16_t(start | kSlotDeleted | kSlotOverflow));
    return {};
}
}  // namespace

Result<std::size_t> roomInPlace(const std::uint8_t* page, std::uint16_t slot) {
    JET_TRY(checkSlots(page));
    JET_ASSIGN(SlotInfo span, slotInfo(page, slot));
    return std::size_t(span.end - span.start) + roomBetween(page);
}

Result<void> replaceRow(std::uint8_t* page, std::uint16_t slot, const std::uint8_t* row, std::size_t size,
                        std::uint16_t flags) {
    JET_ASSIGN(std::size_t room, roomInPlace(page, slot));
    if (size > room) return makeError(Errc::Damaged, "row does not fit the page");
    JET_ASSIGN(SlotInfo span, slotInfo(page, slot));
    const std::uint16_t start = resizeSlot(page, slot, span, size);
    if (size) std::memcpy(page + start, row, size);
    put16(page + kDataFirstSlot + 2 * slot, std::uint16_t(start | flags));
    return {};
}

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
