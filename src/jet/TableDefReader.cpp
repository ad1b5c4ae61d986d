// Table definitions. The layout (offsets into TableDef::raw, i.e. into the first tdef page):
//   0x08 tdef_len (definition bytes from offset 8), 0x10 row count, 0x14 last autonumber,
//   0x28 'N' user / 'S' system, 0x29 max column number + 1, 0x2B variable columns, 0x2D columns,
//   0x2F logical indexes, 0x33 real indexes, 0x37 used-pages map, 0x3B free-pages map; then
//   12-byte counters per real index, 25-byte column descriptors, column names (2-byte length +
//   UCS-2), 52-byte real-index definitions, 28-byte logical-index definitions, logical-index names,
//   then per memo/OLE column its number and its used and free usage maps (10 bytes), up to FF FF.
// A definition longer than a page continues after byte 8 of the page named at offset 4.
#include "TableDefReader.h"

#include <algorithm>
#include <set>
#include <string>

#include "Text.h"

namespace jet {

namespace {

// Ten slots of 3 bytes (column number, then order) start at byte 4 of the definition and end at
// 34, where the usage map follows.
constexpr std::uint32_t kRealIndexColumns = 10;
constexpr std::uint32_t kRealIndexMapOffset = 34;
constexpr std::uint32_t kRealIndexRootOffset = 38;
constexpr std::uint32_t kRealIndexFlagsOffset = 46;
// Marks an unused column slot in an index definition, and the end of the long-value map list.
constexpr std::uint16_t kNoColumn = 0xFFFF;

Error damaged(std::uint32_t page, const std::string& what) {
    return makeError(Errc::Damaged, "table definition on page " + std::to_string(page) + ": " + what);
}

// Reads forward through the definition bytes, never past tdef_len.
class Cursor {
public:
    Cursor(const Bytes& raw, std::uint32_t pos, std::uint32_t end) : raw_(raw), pos_(pos), end_(end) {}
    // The sum is 64-bit so that it cannot wrap. at() and skip() check nothing, so has() must come
    // first for the bytes about to be read.
    bool has(std::uint32_t n) const { return std::uint64_t(pos_) + n <= end_; }
    std::uint32_t pos() const { return pos_; }
    const std::uint8_t* at() const { return raw_.data() + pos_; }
    void skip(std::uint32_t n) { pos_ += n; }

private:
    // A reference, not a copy: the bytes must stay in place for as long as the cursor is used.
    const Bytes& raw_;
    std::uint32_t pos_;
    std::uint32_t end_;
};

// The length prefix counts bytes, not characters. The cursor moves past the name only when it
// decodes, leaving it at the next name or section.
Result<std::u16string> readName(Cursor& c, std::uint32_t page) {
    if (!c.has(2)) return damaged(page, "names run past the end");
    std::uint16_t len = get16(c.at());
    c.skip(2);
    if (!c.has(len)) return damaged(page, "names run past the end");
    auto name = decodeText(std::span<const std::uint8_t>(c.at(), len));
    if (!name) return damaged(page, "a name is not valid text");
    c.skip(len);
    return std::move(*name);
}

}  // namespace

// One cursor passes through the sections in file order. No section's start is stored, so each must
// be consumed in full, even the parts not kept, or the next would be read from the wrong place.
// `pages` serves only error messages and the result.
Result<TableDef> parseTableDef(Bytes raw, std::vector<std::uint32_t> pages) {
    const std::uint32_t page = pages.empty() ? 0 : pages.front();
    if (raw.size() < format::kTdefFixedEnd || raw[0] != format::kPageTableDef)
        return damaged(page, "not a table definition page");
    // The stored length leaves out the first 8 bytes. In 32 bits a damaged length of 0xFFFFFFFF
    // would wrap to 7 and pass the check; in 64 bits it is caught.
    const std::uint64_t end64 = std::uint64_t(8) + get32(&raw[format::kTdefLength]);
    if (end64 > raw.size()) return damaged(page, "its length runs past its pages");
    const std::uint32_t end = std::uint32_t(end64);

    TableDef def;
    def.firstPage = page;
    def.systemTable = raw[format::kTdefTableType] == format::kTableSystem;
    def.rowCount = get32(&raw[format::kTdefRowCount]);
    def.autoNumber = get32(&raw[format::kTdefAutoNumber]);
    def.maxColumnNumber = get16(&raw[format::kTdefMaxColumns]);
    const std::uint16_t columnCount = get16(&raw[format::kTdefColumnCount]);
    const std::uint32_t logicalCount = get32(&raw[format::kTdefLogicalIndexCount]);
    const std::uint32_t realCount = get32(&raw[format::kTdefRealIndexCount]);
    def.usedPagesMap = get32(&raw[format::kTdefUsedPagesMap]);
    def.freePagesMap = get32(&raw[format::kTdefFreePagesMap]);
    // Counts far beyond what the bytes could hold are damage; checking here keeps the loops short.
    if (realCount > end / format::kRealIndexSize || logicalCount > end / format::kLogicalIndexSize ||
        columnCount > end / format::kColumnDescriptorSize)
        return damaged(page, "column or index counts do not fit the definition");

    Cursor c(raw, format::kTdefFixedEnd, end);
    def.realIndexes.resize(realCount);
    for (std::uint32_t i = 0; i < realCount; ++i) {
        if (!c.has(format::kRealIndexCounterSize)) return damaged(page, "index counters run past the end");
        // An index is numbered by its position, which is what logical indexes refer to.
        def.realIndexes[i].number = i;
        def.realIndexes[i].counterOffset = c.pos();
        def.realIndexes[i].keyCount = get32(c.at() + 4);
        c.skip(format::kRealIndexCounterSize);
    }

    def.columns.resize(columnCount);
    for (Column& col : def.columns) {
        if (!c.has(format::kColumnDescriptorSize)) return damaged(page, "column descriptors run past the end");
        const std::uint8_t* d = c.at();
        col.descriptorOffset = c.pos();
        col.type = format::ColumnType(d[0]);
        col.number = get16(d + 5);
        col.varIndex = get16(d + 7);
        // Bytes 11 and 12 have two meanings: precision and scale for a decimal, the sort order for
        // the other types. The fields that do not apply keep their zero defaults.
        if (col.type == format::kDecimal) {
            col.precision = d[11];
            col.scale = d[12];
        } else {
            col.sortOrder = get16(d + 11);
            col.sortVersion = d[14];
        }
        col.flags = d[15];
        col.extraFlags = d[16];
        col.fixedOffset = get16(d + 21);
        col.length = get16(d + 23);
        c.skip(format::kColumnDescriptorSize);
    }
    // Names come in descriptor order, so the columns must not be sorted before this loop.
    for (Column& col : def.columns) {
        JET_ASSIGN(col.name, readName(c, page));
    }

    for (RealIndex& index : def.realIndexes) {
        if (!c.has(format::kRealIndexSize)) return damaged(page, "index definitions run past the end");
        const std::uint8_t* d = c.at();
        index.definitionOffset = c.pos();
        for (std::uint32_t k = 0; k < kRealIndexColumns; ++k) {
            std::uint16_t number = get16(d + 4 + 3 * k);
            // Skips the empty slot and goes on, so a used slot after it still counts. Key order is
            // slot order.
            if (number == kNoColumn) continue;
            index.columns.push_back({number, d[4 + 3 * k + 2] != 0x00});
        }
        index.usageMap = get32(d + kRealIndexMapOffset);
        index.rootPage = get32(d + kRealIndexRootOffset);
        index.flags = d[kRealIndexFlagsOffset];
        c.skip(format::kRealIndexSize);
    }

    def.logicalIndexes.resize(logicalCount);
    for (LogicalIndex& index : def.logicalIndexes) {
        if (!c.has(format::kLogicalIndexSize)) return damaged(page, "index definitions run past the end");
        const std::uint8_t* d = c.at();
        index.number = get32(d + 4);
        index.realIndex = get32(d + 8);
        index.type = d[23];
        // Lets a logical index's realIndex be used directly as a position in realIndexes.
        if (index.realIndex >= realCount) return damaged(page, "an index refers to a missing real index");
        c.skip(format::kLogicalIndexSize);
    }
    for (LogicalIndex& index : def.logicalIndexes) {
        JET_ASSIGN(index.name, readName(c, page));
    }
    // The long-value maps are optional to a reader: a list that ends early leaves the rest at 0.
    constexpr std::uint32_t kLongValueMapsEntry = 10;
    // Stops at the marker or when fewer than 10 bytes remain. An entry whose number matches no
    // column is passed over.
    for (; c.has(kLongValueMapsEntry); c.skip(kLongValueMapsEntry)) {
        const std::uint16_t number = get16(c.at());
        if (number == kNoColumn) break;
        for (Column& col : def.columns)
            if (col.number == number) col.longValueMaps = {get32(c.at() + 2), get32(c.at() + 6)};
    }

    // Descriptors may come in any order, while TableDef::columns promises number order.
    // descriptorOffset moves with its column, so each can still be found in `raw`.
    std::stable_sort(def.columns.begin(), def.columns.end(),
                     [](const Column& a, const Column& b) { return a.number < b.number; });
    std::set<std::uint16_t> numbers;
    for (const Column& col : def.columns) {
        // Columns with the same number would share one null-mask bit.
        if (!numbers.insert(col.number).second) return damaged(page, "two columns share a number");
        // Added in 32 bits so that a large offset and length cannot wrap. It also keeps the 16-bit
        // sum in fixedAreaEnd within range.
        if (col.fixed() && !col.valueInNullMask() && std::uint32_t(col.fixedOffset) + col.length > format::kPageSize)
            return damaged(page, "a fixed column lies outside any row");
    }
    for (const RealIndex& index : def.realIndexes)
        for (const IndexColumn& ic : index.columns)
            if (!numbers.count(ic.column)) return damaged(page, "an index names a missing column");

    // Moved last, since the cursor and the pointers taken from it refer to these bytes.
    def.raw = std::move(raw);
    def.pages = std::move(pages);
    return def;
}

// Joins the chain into one run of bytes, keeping the first page whole and dropping the header of
// each later one. locateInTdef relies on exactly this arrangement to map an offset back to its
// page.
Result<TableDef> readTableDef(Pager& pager, std::uint32_t firstPage) {
    Bytes raw;
    std::vector<std::uint32_t> pages;
    std::set<std::uint32_t> seen;
    std::uint32_t next = firstPage;
    while (next != 0) {
        if (next >= pager.pageCount())
            return damaged(firstPage, "page " + std::to_string(next) + " is outside the file");
        // A damaged chain such as 5, 9, 5 would otherwise never end; the second 5 is refused.
        if (!seen.insert(next).second) return damaged(firstPage, "its chain of pages loops");
        JET_ASSIGN(const Page* page, pager.read(next));
        if ((*page)[0] != format::kPageTableDef)
            return damaged(firstPage, "page " + std::to_string(next) + " is not a table definition page");
        if (pages.empty())
            raw.assign(page->begin(), page->end());
        else
            raw.insert(raw.end(), page->begin() + format::kTdefContinuationHeader, page->end());
        pages.push_back(next);
        next = get32(page->data() + format::kTdefNextPage);
    }
    // Reached only when firstPage is 0, the value that also ends a chain.
    if (pages.empty()) return damaged(firstPage, "no such page");
    return parseTableDef(std::move(raw), std::move(pages));
}

}  // namespace jet
