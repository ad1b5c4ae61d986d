// Table definitions as Access writes them (single page). After the fixed block at 0x08..0x3E:
//   real-index counters   12 bytes each: 4 zero, distinct keys, 4 zero
//   column descriptors    25 bytes each
//   column names          2-byte byte length + UCS-2
//   real indexes          52 bytes each: 83 07 00 00, 10 x (column, order), map, root, 4 zero,
//                         flags at 46, 5 zero
//   logical indexes       28 bytes each: 59 06 00 00, number, real number, 0, FF FF FF FF,
//                         0, 04 04, type, 4 zero
//   logical-index names
//   long-value maps       per memo/OLE column: column number, used map, free map
//   FF FF and 8 zero bytes
// System tables keep descriptors, names and long-value maps in name order (case folded); user
// tables made by Access keep them in column order. Logical indexes are always in name order. The bytes whose
// meaning nobody knows (0x659, 0x783, 04 04) are the constants every Access file carries.
#include "TableDefWriter.h"

#include <algorithm>
#include <numeric>

#include "Bytes.h"

namespace jet {

namespace {

constexpr std::uint32_t kTdefMagic = 0x0659;
constexpr std::uint32_t kRealIndexMagic = 0x0783;

char16_t fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

bool nameLess(const std::u16string& a, const std::u16string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return fold(x) < fold(y); });
}

class Writer {
public:
    explicit Writer(Page& page) : page_(page) {}
    bool fits(std::size_t n) const { return pos_ + n <= page_.size(); }
    bool u8(std::uint8_t v) {
        return put(1, [&](std::uint8_t* p) { *p = v; });
    }
    bool u16(std::uint16_t v) {
        return put(2, [&](std::uint8_t* p) { put16(p, v); });
    }
    bool u32(std::uint32_t v) {
        return put(4, [&](std::uint8_t* p) { put32(p, v); });
    }
    bool zeros(std::size_t n) {
        return put(n, [](std::uint8_t*) {});
    }
    bool text(const std::u16string& s) {
        if (!u16(std::uint16_t(s.size() * 2))) return false;
        for (char16_t c : s)
            if (!u16(c)) return false;
        return true;
    }
    std::uint8_t* at(std::size_t offset) { return page_.data() + offset; }
    std::size_t pos() const { return pos_; }

private:
    template <class F>
    bool put(std::size_t n, F f) {
        if (!fits(n)) return false;
        f(page_.data() + pos_);
        pos_ += n;
        return true;
    }
    Page& page_;
    std::size_t pos_ = 0;
};

}  // namespace

std::vector<Column> layoutColumns(const TableSpec& schema) {
    std::vector<Column> out;
    std::uint16_t varIndex = 0, fixedOffset = 0;
    for (std::size_t i = 0; i < schema.columns.size(); ++i) {
        const ColumnSpec& s = schema.columns[i];
        Column c;
        c.name = s.name;
        c.type = s.type;
        c.number = std::uint16_t(i);
        c.length = s.length;
        c.flags = s.flags;
        c.extraFlags = s.extraFlags;
        if (columnType(s.type).text) c.sortOrder = format::kSortGeneral;
        if (c.fixed()) {
            // A fixed column's offset-table field carries the number of variable columns before it.
            c.varIndex = varIndex;
            if (!columnType(s.type).inNullMask) {
                c.fixedOffset = fixedOffset;
                fixedOffset = std::uint16_t(fixedOffset + s.length);
            }
        } else {
            c.varIndex = varIndex++;
        }
        out.push_back(std::move(c));
    }
    return out;
}

Result<Page> writeTableDef(const TableSpec& schema, const TablePlacement& placement) {
    auto refuse = [&](const char* why) {
        return makeError(Errc::WriteRefused,
                         "table definition of " + std::string(schema.name.begin(), schema.name.end()) + ": " + why);
    };
    const std::vector<Column> columns = layoutColumns(schema);
    std::size_t longValueColumns = 0;
    for (const Column& c : columns)
        if (c.isLongValue()) ++longValueColumns;
    if (placement.indexes.size() != schema.indexes.size()) return refuse("index placement missing");
    if (placement.longValueMaps.size() != longValueColumns) return refuse("long-value maps missing");
    for (const IndexSpec& index : schema.indexes) {
        if (index.columns.empty() || index.columns.size() > 10) return refuse("index needs 1 to 10 columns");
        for (const IndexColumn& ic : index.columns)
            if (ic.column >= columns.size()) return refuse("index on a column that does not exist");
    }

    std::vector<std::size_t> columnOrder(columns.size());
    std::iota(columnOrder.begin(), columnOrder.end(), 0);
    if (schema.system)
        std::stable_sort(columnOrder.begin(), columnOrder.end(),
                         [&](std::size_t a, std::size_t b) { return nameLess(columns[a].name, columns[b].name); });
    std::vector<std::size_t> indexOrder(schema.indexes.size());
    std::iota(indexOrder.begin(), indexOrder.end(), 0);
    std::stable_sort(indexOrder.begin(), indexOrder.end(), [&](std::size_t a, std::size_t b) {
        return nameLess(schema.indexes[a].name, schema.indexes[b].name);
    });

    Page page{};
    Writer w(page);
    w.u8(format::kPageTableDef);
    w.u8(0x01);
    w.zeros(2 + 4 + 4);  // free space, next page, length: filled in below
    w.u32(kTdefMagic);
    w.u32(placement.rowCount);
    w.u32(placement.autoNumber);
    w.u8(0x01);
    w.zeros(format::kTdefTableType - w.pos());
    w.u8(schema.system ? format::kTableSystem : format::kTableUser);
    w.u16(std::uint16_t(columns.size()));
    w.u16(std::uint16_t(std::count_if(columns.begin(), columns.end(), [](const Column& c) { return !c.fixed(); })));
    w.u16(std::uint16_t(columns.size()));
    w.u32(std::uint32_t(schema.indexes.size()));
    w.u32(std::uint32_t(schema.indexes.size()));
    w.u32(placement.usedPagesMap);
    w.u32(placement.freePagesMap);

    bool ok = true;
    for (const TablePlacement::Index& p : placement.indexes) {
        ok = ok && w.zeros(4) && w.u32(p.keyCount) && w.zeros(4);
    }
    for (std::size_t i : columnOrder) {
        const Column& c = columns[i];
        // Access writes the database's sort order into every descriptor, not only text ones.
        ok = ok && w.u8(c.type) && w.u32(kTdefMagic) && w.u16(c.number) && w.u16(c.varIndex) &&
             w.u16(schema.system ? 0 : c.number) && w.u16(format::kSortGeneral) && w.zeros(2) && w.u8(c.flags) &&
             w.u8(c.extraFlags) && w.zeros(4) && w.u16(c.fixedOffset) && w.u16(c.length);
    }
    for (std::size_t i : columnOrder) ok = ok && w.text(columns[i].name);
    for (std::size_t i = 0; i < schema.indexes.size(); ++i) {
        const IndexSpec& index = schema.indexes[i];
        ok = ok && w.u32(kRealIndexMagic);
        for (std::size_t k = 0; k < 10; ++k) {
            if (k < index.columns.size())
                ok = ok && w.u16(index.columns[k].column) && w.u8(index.columns[k].ascending ? 0x01 : 0x00);
            else
                ok = ok && w.u16(0xFFFF) && w.u8(0x00);
        }
        ok = ok && w.u32(placement.indexes[i].usageMap) && w.u32(placement.indexes[i].rootPage) && w.zeros(4) &&
             w.u8(index.flags) && w.zeros(5);
    }
    for (std::size_t i : indexOrder) {
        ok = ok && w.u32(kTdefMagic) && w.u32(std::uint32_t(i)) && w.u32(std::uint32_t(i)) && w.u8(0) &&
             w.u32(0xFFFFFFFF) && w.u32(0) && w.u8(0x04) && w.u8(0x04) && w.u8(schema.indexes[i].type) && w.zeros(4);
    }
    for (std::size_t i : indexOrder) ok = ok && w.text(schema.indexes[i].name);
    // Listed in descriptor order; the placement gives them in column order.
    std::vector<std::size_t> longValueSlot(columns.size(), 0);
    for (std::size_t i = 0, lv = 0; i < columns.size(); ++i)
        if (columns[i].isLongValue()) longValueSlot[i] = lv++;
    for (std::size_t i : columnOrder) {
        const Column& c = columns[i];
        if (!c.isLongValue()) continue;
        const TablePlacement::LongValueMaps& maps = placement.longValueMaps[longValueSlot[i]];
        ok = ok && w.u16(c.number) && w.u32(maps.used) && w.u32(maps.free);
    }
    ok = ok && w.u16(0xFFFF) && w.zeros(8);
    if (!ok) return refuse("does not fit one page");

    const std::uint32_t end = std::uint32_t(w.pos());
    put16(w.at(2), std::uint16_t(format::kPageSize - end));
    put32(w.at(format::kTdefLength), end - 8);
    return page;
}

}  // namespace jet
