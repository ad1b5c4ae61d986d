// Usage maps on the write side; the layout is described in UsageMap.cpp. A reference map's entry
// for a bitmap page is 0 until a page in its range is added; a new bitmap page starts `05 01 00 00`.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Allocator.h"
#include "Bytes.h"
#include "DataPageWriter.h"
#include "Format.h"
#include "TableDef.h"

namespace jet {

namespace {
using namespace format;

struct MapRow {
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

Result<MapRow> mapRow(Pager& pager, std::uint32_t raw) {
    RowPointer at = RowPointer::fromRaw(raw);
    if (at.page == 0 || at.page >= pager.pageCount())
        return makeError(Errc::Damaged, "usage map pointer " + std::to_string(raw) + " is outside the file");
    JET_ASSIGN(std::uint8_t * page, pager.modify(at.page));
    if (page[0] != kPageData) return makeError(Errc::Damaged, "usage map is not on a data page");
    JET_ASSIGN(SlotInfo span, slotInfo(page, at.slot));
    if (span.deleted) return makeError(Errc::Damaged, "usage map row is deleted");
    if (span.end - span.start < 5) return makeError(Errc::Damaged, "usage map row is too short");
    return MapRow{page + span.start, std::size_t(span.end - span.start)};
}

// A fresh bitmap page for a reference map; it is itself tracked in the database-wide map only.
Result<std::uint32_t> newBitmapPage(Pager& pager) {
    JET_ASSIGN(std::uint32_t page, allocatePage(pager, 0));
    JET_ASSIGN(std::uint8_t * bytes, pager.modify(page));
    std::memset(bytes, 0, kPageSize);
    bytes[0] = kPageUsageMap;
    bytes[1] = 0x01;
    return page;
}

Result<void> setInReference(Pager& pager, std::uint32_t raw, std::uint32_t page, bool on) {
    std::uint32_t index = page / kPagesPerMapPage;
    std::uint32_t bitmapPage = 0;
    {
        JET_ASSIGN(MapRow row, mapRow(pager, raw));
        if (1 + 4 * (std::size_t(index) + 1) > row.size)
            return makeError(Errc::WriteRefused,
                             "page " + std::to_string(page) + " is beyond what the usage map can hold");
        bitmapPage = get32(row.bytes + 1 + 4 * index);
    }
    if (bitmapPage == 0) {
        if (!on) return {};
        JET_ASSIGN(bitmapPage, newBitmapPage(pager));
        // Allocating may have moved nothing on the map's page, but fetch the row again all the same.
        JET_ASSIGN(MapRow row, mapRow(pager, raw));
        put32(row.bytes + 1 + 4 * index, bitmapPage);
    }
    if (bitmapPage >= pager.pageCount()) return makeError(Errc::Damaged, "usage map page is outside the file");
    JET_ASSIGN(std::uint8_t * bytes, pager.modify(bitmapPage));
    if (bytes[0] != kPageUsageMap) return makeError(Errc::Damaged, "usage map page has the wrong type");
    setBit(bytes + kMapPageBitmap, page % kPagesPerMapPage, on);
    return {};
}

// An inline map that must take a page outside its range becomes a reference map with the same row.
Result<void> promoteToReference(Pager& pager, std::uint32_t raw, std::uint32_t newPage) {
    std::vector<std::uint32_t> pages;
    std::size_t rowSize = 0;
    {
        JET_ASSIGN(MapRow row, mapRow(pager, raw));
        rowSize = row.size;
        std::uint32_t first = get32(row.bytes + 1);
        for (std::uint32_t bit = 0; bit < (row.size - 5) * 8; ++bit)
            if (getBit(row.bytes + 5, bit)) pages.push_back(first + bit);
        row.bytes[0] = kMapReference;
        std::memset(row.bytes + 1, 0, row.size - 1);
    }
    pages.push_back(newPage);
    for (std::uint32_t p : pages) {
        if (1 + 4 * (std::size_t(p / kPagesPerMapPage) + 1) > rowSize)
            return makeError(Errc::WriteRefused, "usage map row is too short for a reference map");
        JET_TRY(setInReference(pager, raw, p, true));
    }
    return {};
}

Result<void> setInMap(Pager& pager, std::uint32_t raw, std::uint32_t page, bool on) {
    std::uint8_t type;
    {
        JET_ASSIGN(MapRow row, mapRow(pager, raw));
        type = row.bytes[0];
        if (type == kMapInline) {
            std::uint32_t first = get32(row.bytes + 1);
            std::uint32_t bits = std::uint32_t(row.size - 5) * 8;
            if (page >= first && page - first < bits) {
                setBit(row.bytes + 5, page - first, on);
                return {};
            }
            if (!on) return {};  // a page outside the range is not in the map
        }
    }
    if (type == kMapInline) return promoteToReference(pager, raw, page);
    if (type == kMapReference) return setInReference(pager, raw, page, on);
    return makeError(Errc::WriteRefused, "usage map of unknown type " + std::to_string(type));
}

}  // namespace

Result<void> addPageToUsageMap(Pager& pager, std::uint32_t usageMap, std::uint32_t page) {
    return setInMap(pager, usageMap, page, true);
}

Result<void> removePageFromUsageMap(Pager& pager, std::uint32_t usageMap, std::uint32_t page) {
    return setInMap(pager, usageMap, page, false);
}

}  // namespace jet
