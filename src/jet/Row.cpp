// Data rows (Jet 4):
//   [column count:2][fixed area][variable data][eod:2][var offsets: n x 2, entry 0 last][n:2][null mask]
// (eod, offsets and n only when the table has variable columns).
// The null mask holds one bit per column number (LSB first), 1 = has a value; a boolean's bit is
// its value. A row written before columns were added holds fewer columns: the rest are NULL.
#include "Row.h"

#include <string>

#include "DataPage.h"
#include "LongValue.h"
#include "Text.h"

namespace jet {

namespace {

Error damagedRow(const std::string& what) { return makeError(Errc::Damaged, "row: " + what); }

// Decimal: a sign byte (non-zero = negative), then the 128-bit magnitude as four 32-bit
// little-endian words, most significant word first.
Decimal decodeDecimal(const Column& column, const std::uint8_t* p) {
    Decimal d;
    d.negative = p[0] != 0;
    for (int w = 0; w < 4; ++w) d.magnitude[3 - w] = get32(p + 1 + 4 * w);
    d.precision = column.precision;
    d.scale = column.scale;
    return d;
}

}  // namespace

Result<std::vector<FieldBytes>> splitRow(const TableDef& def, std::span<const std::uint8_t> row) {
    if (row.size() < 2) return damagedRow("shorter than its column count");
    const std::uint16_t rowColumns = get16(row.data());
    const std::size_t maskSize = (std::size_t(rowColumns) + 7) / 8;
    if (row.size() < 2 + maskSize) return damagedRow("too short for its null mask");
    const std::size_t maskStart = row.size() - maskSize;
    // A table without variable columns stores no offset table at all, not even eod and n.
    std::size_t tableStart = maskStart, countAt = maskStart, eod = maskStart;
    std::uint16_t varCount = 0;
    if (def.varColumnCount() > 0) {
        countAt = maskStart - 2;
        varCount = get16(&row[countAt]);
        // eod and the offsets sit right below the count
        if (countAt < 2 + 2 * (std::size_t(varCount) + 1)) return damagedRow("variable-offset table does not fit");
        tableStart = countAt - 2 * (std::size_t(varCount) + 1);
        eod = get16(&row[tableStart]);
        if (eod > tableStart) return damagedRow("variable data runs into the offset table");
    }
    auto varOffset = [&](std::size_t i) { return get16(&row[countAt - 2 * (i + 1)]); };

    std::vector<FieldBytes> fields(def.columns.size());
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const Column& col = def.columns[i];
        FieldBytes& f = fields[i];
        if (col.number >= rowColumns) continue;  // column added after this row was written
        f.present = row[maskStart + col.number / 8] & (1u << (col.number % 8));
        if (!f.present || col.valueInNullMask()) continue;
        if (col.fixed()) {
            std::size_t size = columnType(col.type).fixedSize ? columnType(col.type).fixedSize : col.length;
            std::size_t start = 2 + std::size_t(col.fixedOffset);
            if (start + size > tableStart || (varCount > 0 && start + size > varOffset(0)))
                return damagedRow("fixed column '" + toUtf8(col.name) + "' lies outside the fixed area");
            f.bytes = row.subspan(start, size);
        } else {
            if (col.varIndex >= varCount) {
                f.present = false;  // the row has no slot for it: written before the column existed
                continue;
            }
            std::size_t start = varOffset(col.varIndex);
            std::size_t end = std::size_t(col.varIndex) + 1 < varCount ? varOffset(col.varIndex + 1) : eod;
            if (start > end || end > eod) return damagedRow("variable offsets out of order");
            f.bytes = row.subspan(start, end - start);
        }
    }
    return fields;
}

Result<Value> decodeField(Pager& pager, const Column& col, const FieldBytes& f, std::vector<RowPointer>* pieces) {
    if (col.valueInNullMask()) return Value(f.present);
    if (!f.present) return Value(Null{});
    const std::uint8_t* p = f.bytes.data();
    const std::size_t need = columnType(col.type).fixedSize;
    if (need && f.bytes.size() < need) return damagedRow("value shorter than its type");
    switch (col.type) {
        case format::kByte:
            return Value(std::uint8_t(p[0]));
        case format::kInteger:
            return Value(std::int16_t(get16(p)));
        case format::kLong:
            return Value(std::int32_t(get32(p)));
        case format::kCurrency:
            return Value(Currency{std::int64_t(get64(p))});
        case format::kSingle:
            return Value(getFloat(p));
        case format::kDouble:
            return Value(getDouble(p));
        case format::kDateTime:
            return Value(DateTime{getDouble(p)});
        case format::kGuid: {
            Guid g;
            std::copy(p, p + 16, g.bytes.begin());
            return Value(g);
        }
        case format::kDecimal:
            return Value(decodeDecimal(col, p));
        case format::kBinary:
        case format::kAccessObjectData:
            return Value(std::vector<std::uint8_t>(f.bytes.begin(), f.bytes.end()));
        case format::kText: {
            JET_ASSIGN(std::u16string text, decodeText(f.bytes));
            return Value(std::move(text));
        }
        case format::kOle: {
            JET_ASSIGN(Bytes data, readLongValue(pager, f.bytes, pieces));
            return Value(std::move(data));
        }
        case format::kMemo: {
            // Pieces are joined first: the compression marker appears once, before the first piece.
            JET_ASSIGN(Bytes data, readLongValue(pager, f.bytes, pieces));
            JET_ASSIGN(std::u16string text, decodeText(data));
            return Value(std::move(text));
        }
        default:
            return makeError(Errc::Damaged,
                             "column '" + toUtf8(col.name) + "' has unknown type " + std::to_string(int(col.type)));
    }
}

Result<std::vector<Value>> decodeRow(Pager& pager, const TableDef& def, std::span<const std::uint8_t> row,
                                     std::vector<RowPointer>* pieces) {
    JET_ASSIGN(std::vector<FieldBytes> fields, splitRow(def, row));
    std::vector<Value> values;
    values.reserve(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        JET_ASSIGN(Value v, decodeField(pager, def.columns[i], fields[i], pieces));
        values.push_back(std::move(v));
    }
    return values;
}

Result<void> forEachStoredRow(Pager& pager, const TableDef& def, const StoredRowVisitor& visit) {
    JET_ASSIGN(std::vector<std::uint32_t> pages, tableDataPages(pager, def));
    Bytes bytes;
    Page page;  // a copy: decoding reads long-value pages through the same pager
    for (std::uint32_t pageNumber : pages) {
        JET_TRY(pager.readInto(pageNumber, page));
        const unsigned count = slotCount(page);
        for (unsigned slot = 0; slot < count; ++slot) {
            JET_ASSIGN(SlotInfo info, slotInfo(page, slot));
            if (info.deleted) continue;
            if (slot > 0xFF)
                return makeError(Errc::Damaged, "page " + std::to_string(pageNumber) + " has more than 256 rows");
            const RowPointer where{pageNumber, std::uint8_t(slot)};
            if (info.overflow) {
                JET_ASSIGN(bytes, readRow(pager, where, def.firstPage));
            } else {
                bytes.assign(page.begin() + info.start, page.begin() + info.end);
            }
            JET_TRY(visit(where, bytes));
        }
    }
    return {};
}

Result<void> forEachRow(Pager& pager, const TableDef& def, const RowVisitor& visit) {
    return forEachStoredRow(pager, def, [&](RowPointer where, std::span<const std::uint8_t> bytes) -> Result<void> {
        Row row;
        row.where = where;
        JET_ASSIGN(row.values, decodeRow(pager, def, bytes));
        return visit(std::move(row));
    });
}

Result<std::vector<Row>> readRows(Pager& pager, const TableDef& def) {
    std::vector<Row> rows;
    JET_TRY(forEachRow(pager, def, [&](Row&& row) -> Result<void> {
        rows.push_back(std::move(row));
        return {};
    }));
    return rows;
}

}  // namespace jet
