// Usage maps are rows on data pages. Type 0x00 (inline): 4-byte first page, then a bitmap, bit b of
// byte k standing for page first + 8k + b. Type 0x01 (reference): 4-byte numbers of bitmap pages
// (type 0x05, 4-byte header, bitmap from byte 4); the i-th of them covers pages from i * 4092 * 8
// (format::kPagesPerMapPage).
#include "UsageMap.h"

#include <string>

#include "DataPage.h"

namespace jet {

namespace {
Result<void> addBits(const std::uint8_t* bitmap, std::size_t size, std::uint64_t first, std::uint32_t pageCount,
                     std::vector<std::uint32_t>& out) {
    for (std::size_t k = 0; k < size; ++k) {
        if (bitmap[k] == 0) continue;
        for (unsigned b = 0; b < 8; ++b) {
            if (!(bitmap[k] & (1u << b))) continue;
            std::uint64_t page = first + 8 * k + b;
            if (page >= pageCount)
                return makeError(Errc::Damaged,
                                 "usage map lists page " + std::to_string(page) + " past the end of the file");
            out.push_back(std::uint32_t(page));
        }
    }
    return {};
}
}  // namespace

Result<std::vector<std::uint32_t>> decodeUsageMap(Pager& pager, std::span<const std::uint8_t> row) {
    std::vector<std::uint32_t> pages;
    if (row.empty()) return makeError(Errc::Damaged, "empty usage map row");
    const std::uint32_t pageCount = pager.pageCount();
    if (row[0] == format::kMapInline) {
        if (row.size() < 5) return makeError(Errc::Damaged, "inline usage map too short");
        JET_TRY(addBits(row.data() + 5, row.size() - 5, get32(&row[1]), pageCount, pages));
        return pages;
    }
    if (row[0] != format::kMapReference)
        return makeError(Errc::Damaged, "unknown usage map type " + std::to_string(row[0]));
    for (std::size_t i = 0; 1 + 4 * i + 4 <= row.size(); ++i) {
        std::uint32_t mapPage = get32(&row[1 + 4 * i]);
        if (mapPage == 0) continue;
        if (mapPage >= pageCount)
            return makeError(Errc::Damaged, "usage map page " + std::to_string(mapPage) + " is outside the file");
        JET_ASSIGN(const Page* page, pager.read(mapPage));
        if ((*page)[0] != format::kPageUsageMap)
            return makeError(Errc::Damaged, "page " + std::to_string(mapPage) + " is not a usage map page");
        JET_TRY(addBits(page->data() + format::kMapPageBitmap, format::kPageSize - format::kMapPageBitmap,
                        std::uint64_t(i) * format::kPagesPerMapPage, pageCount, pages));
    }
    return pages;
}

Result<std::vector<std::uint32_t>> readUsageMap(Pager& pager, std::uint32_t rawRowPointer) {
    if (rawRowPointer == 0) return std::vector<std::uint32_t>{};
    auto row = readRow(pager, RowPointer::fromRaw(rawRowPointer));
    if (!row) return makeError(Errc::Damaged, "usage map: " + row.error().message);
    return decodeUsageMap(pager, *row);
}

}  // namespace jet
