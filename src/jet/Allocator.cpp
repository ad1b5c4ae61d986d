// Taking new pages. Page 1 row 0 is the database-wide map of free pages (an inline usage map, see
// UsageMapWriter.cpp): a set bit means free and pages past its range count as free. New pages are
// appended at the end of the file; the map stays inline and slides forward as the file grows.
#include "Allocator.h"

#include <cstring>
#include <vector>

#include "Bytes.h"
#include "DataPageWriter.h"
#include "Format.h"

namespace jet {

namespace {
using namespace format;

// Page 1 row 0: clear the new page's "free" bit, sliding the window forward when the file has
// grown past it. Pages that slide out below count as free again to a reader, which matters only to
// a writer reusing pages, and nothing reuses pages below the end of a growing file.
Result<void> markUsedInDatabaseMap(Pager& pager, std::uint32_t page) {
    if (pager.pageCount() < 2) return {};
    JET_ASSIGN(std::uint8_t * p1, pager.modify(1));
    if (p1[0] != kPageData || slotCount(p1) == 0) return {};
    auto span = slotInfo(p1, 0);
    if (!span || span->deleted || span->end - span->start < 5) return {};
    std::uint8_t* row = p1 + span->start;
    if (row[0] != kMapInline) return {};
    std::uint32_t first = get32(row + 1);
    std::uint32_t bits = std::uint32_t(span->end - span->start - 5) * 8;
    if (page < first) return {};
    if (page - first >= bits) {
        std::uint32_t newFirst = ((page - bits + 1) + 7) / 8 * 8;
        std::vector<std::uint8_t> old(row + 5, row + 5 + bits / 8);
        std::memset(row + 5, 0, bits / 8);
        for (std::uint32_t b = 0; b < bits; ++b) {
            std::uint32_t p = newFirst + b;
            bool free = p - first < bits ? getBit(old.data(), p - first) : p >= pager.pageCount();
            if (free) setBit(row + 5, b, true);
        }
        put32(row + 1, newFirst);
        first = newFirst;
    }
    setBit(row + 5, page - first, false);
    return {};
}
}  // namespace

Result<std::uint32_t> allocatePage(Pager& pager, std::uint32_t usageMap) {
    JET_ASSIGN(std::uint32_t page, pager.appendPage());
    JET_TRY(markUsedInDatabaseMap(pager, page));
    if (usageMap) JET_TRY(addPageToUsageMap(pager, usageMap, page));
    return page;
}

}  // namespace jet
