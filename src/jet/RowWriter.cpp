/*
 * Turns typed values into the bytes of a Jet 4 data row in two steps. encodeField checks one value
 * against its column and gives a presence flag plus bytes; assembleRow takes one such field per
 * column and lays them out, gathering the flags in the null mask. rowOverhead uses the same
 * helpers for column count and variable slots as assembleRow, so the size it predicts and the
 * layout agree. No state is kept between calls, and a value or row that does not fit comes back as
 * an error instead of being cut.
 */
#include "RowWriter.h"

#include <algorithm>
#include <string>

#include "Format.h"
#include "Text.h"

namespace jet {

namespace {
using namespace format;

Error wrongKind(const Column& column, const char* expected) {
    return makeError(Errc::BadValue, "column " + toUtf8(column.name) + " takes " + expected);
}

// Gives a pointer into the value, or null when it holds another kind. Nothing is converted: a
// 32-bit integer offered to a 16-bit column is refused even if the number would fit.
template <class T>
const T* as(const Value& v) {
    return std::get_if<T>(&v);
}

// An empty string is a present value of no bytes; a lone compression marker would read back as
// U+FEFF in some readers.
Bytes storedText(std::u16string_view s, const Column& column) {
    return s.empty() ? Bytes{} : encodeText(s, column.compressed());
}

Bytes fixedBytes(std::size_t n) { return Bytes(n, 0); }

// The null mask needs a bit for the highest column number, and numbers may have gaps, so counting
// columns is not enough. Columns 0, 1 and 5 with a stored maximum of 4 give 6.
std::uint16_t columnCountOf(const TableDef& def) {
    std::uint16_t n = def.maxColumnNumber;
    for (const Column& c : def.columns) n = std::max<std::uint16_t>(n, std::uint16_t(c.number + 1));
    return n;
}

// Slots follow from the highest varIndex, not from the number of variable columns: indexes 0 and 3
// need 4 slots, and the two unclaimed ones still get an offset.
std::uint16_t varSlotsOf(const TableDef& def) {
    std::uint16_t n = 0;
    for (const Column& c : def.columns)
        if (!c.fixed()) n = std::max<std::uint16_t>(n, std::uint16_t(c.varIndex + 1));
    return n;
}

// Jet 4 decimal: sign byte (0x80 = negative), then the 128-bit magnitude as four 32-bit words,
// most significant word first, each word little-endian.
Bytes encodeDecimal(const Decimal& d) {
    Bytes b(17, 0);
    b[0] = d.negative ? 0x80 : 0x00;
    // magnitude[0] is the least significant word, so the array is written backwards. Minus one in
    // the last digit gives b[0] = 0x80 and b[13] = 0x01, with the other bytes zero.
    for (int i = 0; i < 4; ++i) put32(b.data() + 1 + 4 * i, d.magnitude[3 - i]);
    return b;
}
}  // namespace

Result<EncodedField> encodeField(const Column& column, const Value& value) {
    EncodedField out;
    if (isNull(value)) {
        // A fixed column keeps its place in the row even when NULL, so it gets zeros of its full
        // length; the clear `present` flag is what makes it NULL.
        if (column.fixed() && !column.valueInNullMask()) out.bytes = fixedBytes(column.length);
        return out;
    }
    out.present = true;
    switch (column.type) {
        case kBoolean:
            if (!as<bool>(value)) return wrongKind(column, "a yes/no value");
            out.present = *as<bool>(value);
            // Returns before the length check at the end, which a fixed boolean column of length 1
            // would fail because it has no bytes of its own.
            return out;
        case kByte:
            if (!as<std::uint8_t>(value)) return wrongKind(column, "a byte");
            out.bytes = {*as<std::uint8_t>(value)};
            break;
        case kInteger:
            if (!as<std::int16_t>(value)) return wrongKind(column, "a 16-bit integer");
            out.bytes = fixedBytes(2);
            put16(out.bytes.data(), std::uint16_t(*as<std::int16_t>(value)));
            break;
        case kLong:
            if (!as<std::int32_t>(value)) return wrongKind(column, "a 32-bit integer");
            out.bytes = fixedBytes(4);
            put32(out.bytes.data(), std::uint32_t(*as<std::int32_t>(value)));
            break;
        case kCurrency:
            if (!as<Currency>(value)) return wrongKind(column, "a currency value");
            out.bytes = fixedBytes(8);
            put64(out.bytes.data(), std::uint64_t(as<Currency>(value)->units));
            break;
        case kSingle:
            if (!as<float>(value)) return wrongKind(column, "a single-precision number");
            out.bytes = fixedBytes(4);
            putFloat(out.bytes.data(), *as<float>(value));
            break;
        case kDouble:
            if (!as<double>(value)) return wrongKind(column, "a double-precision number");
            out.bytes = fixedBytes(8);
            putDouble(out.bytes.data(), *as<double>(value));
            break;
        case kDateTime:
            if (!as<DateTime>(value)) return wrongKind(column, "a date/time");
            out.bytes = fixedBytes(8);
            putDouble(out.bytes.data(), as<DateTime>(value)->days);
            break;
        case kGuid:
            if (!as<Guid>(value)) return wrongKind(column, "a GUID");
            out.bytes.assign(as<Guid>(value)->bytes.begin(), as<Guid>(value)->bytes.end());
            break;
        case kDecimal: {
            const Decimal* d = as<Decimal>(value);
            if (!d) return wrongKind(column, "a decimal");
            // The scale belongs to the column; a value on another scale would silently change.
            if (d->scale != column.scale)
                return makeError(Errc::BadValue, "column " + toUtf8(column.name) + " takes decimals with scale " +
                                                     std::to_string(column.scale));
            out.bytes = encodeDecimal(*d);
            break;
        }
        case kText: {
            const std::u16string* s = as<std::u16string>(value);
            if (!s) return wrongKind(column, "text");
            // The column length is in bytes, two per UTF-16 unit, so 510 admits 255 units. The
            // limit applies to the text before encoding; compression does not make room for more.
            if (s->size() > column.length / 2u)
                return makeError(Errc::ValueTooLong, "text of " + std::to_string(s->size()) +
                                                         " characters does not fit column " + toUtf8(column.name) +
                                                         " (at most " + std::to_string(column.length / 2) + ")");
            out.bytes = storedText(*s, column);
            break;
        }
        case kBinary: {
            const Bytes* b = as<Bytes>(value);
            if (!b) return wrongKind(column, "binary data");
            if (b->size() > column.length)
                return makeError(Errc::ValueTooLong, std::to_string(b->size()) + " bytes do not fit column " +
                                                         toUtf8(column.name) + " (at most " +
                                                         std::to_string(column.length) + ")");
            out.bytes = *b;
            break;
        }
        case kMemo: {
            const std::u16string* s = as<std::u16string>(value);
            if (!s) return wrongKind(column, "text");
            out.bytes = storedText(*s, column);
            break;
        }
        case kOle: {
            const Bytes* b = as<Bytes>(value);
            if (!b) return wrongKind(column, "binary data");
            out.bytes = *b;
            break;
        }
        default:
            return makeError(Errc::WriteRefused, "column " + toUtf8(column.name) +
                                                     " has a type this engine does not write (" +
                                                     std::to_string(int(column.type)) + ")");
    }
    // The limit is the largest 24-bit number, 16,777,215, and it counts encoded bytes, not
    // characters.
    if (column.isLongValue() && out.bytes.size() > 0xFFFFFF)
        return makeError(Errc::ValueTooLong, "value of " + std::to_string(out.bytes.size()) +
                                                 " bytes is too long for column " + toUtf8(column.name));
    // The size above comes from the type or the value, while the place in the row comes from the
    // column definition. A shorter value is not padded and a longer one would run into the next
    // column, so any mismatch is refused.
    if (column.fixed() && out.bytes.size() != column.length)
        return makeError(Errc::WriteRefused, "column " + toUtf8(column.name) + " has an unexpected length");
    return out;
}

std::size_t rowOverhead(const TableDef& def) {
    std::uint16_t vars = varSlotsOf(def);
    // Without variable columns the end offset, the offsets and their count are all left out. Three
    // columns, a 4-byte fixed area and two variable slots take 2 + 4 + 8 + 1 = 15 bytes; with no
    // variable slots it would be 7.
    return 2 + def.fixedAreaEnd() + (vars ? 2 + 2 * std::size_t(vars) + 2 : 0) + (columnCountOf(def) + 7) / 8;
}

Result<Bytes> assembleRow(const TableDef& def, const std::vector<EncodedField>& fields) {
    if (fields.size() != def.columns.size()) return makeError(Errc::BadValue, "one value per column is needed");
    const std::uint16_t columnCount = columnCountOf(def);
    const std::uint16_t fixedEnd = def.fixedAreaEnd();
    const std::uint16_t vars = varSlotsOf(def);

    // Points into `fields`, ordered by varIndex, because the variable area follows that order and
    // not the column order. A slot no column claims stays null and takes no data bytes.
    std::vector<const EncodedField*> byVarIndex(vars, nullptr);
    // The whole fixed area exists from the start, zero-filled, so gaps between fixed columns are
    // zero and the variable data can simply be appended.
    Bytes row(2 + std::size_t(fixedEnd), 0);
    put16(row.data(), columnCount);
    Bytes nullMask((columnCount + 7) / 8, 0);
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const Column& c = def.columns[i];
        const EncodedField& f = fields[i];
        // A set bit means present. Column number 10 uses byte 1, bit 2 (0x04).
        if (f.present) nullMask[c.number / 8] |= std::uint8_t(1u << (c.number % 8));
        if (c.valueInNullMask()) continue;
        if (c.fixed()) {
            if (std::size_t(c.fixedOffset) + f.bytes.size() > fixedEnd)
                return makeError(Errc::Damaged, "fixed column " + toUtf8(c.name) + " lies outside the fixed area");
            std::copy(f.bytes.begin(), f.bytes.end(), row.begin() + 2 + c.fixedOffset);
        } else {
            byVarIndex[c.varIndex] = &f;
        }
    }
    if (vars) {
        std::vector<std::uint16_t> offsets(vars);
        for (std::uint16_t v = 0; v < vars; ++v) {
            // Offsets count from the start of the row, including the column count. With a fixed
            // area of 4 and values of 3, 0 and 5 bytes they are 6, 9 and 9, and the data ends at
            // 14. An empty value and a NULL look the same here; only the null mask tells them
            // apart.
            offsets[v] = std::uint16_t(row.size());
            if (byVarIndex[v]) row.insert(row.end(), byVarIndex[v]->bytes.begin(), byVarIndex[v]->bytes.end());
        }
        std::size_t eod = row.size();
        // Checked before any offset is written: a huge row could have wrapped the 16-bit offsets
        // above, and it is refused here.
        if (eod + 2 + 2 * vars + 2 + nullMask.size() > kMaxRowSize)
            return makeError(Errc::ValueTooLong, "the row is " + std::to_string(eod + 4 + 2 * vars + nullMask.size()) +
                                                     " bytes long, more than a data page takes (" +
                                                     std::to_string(kMaxRowSize) + ")");
        std::uint8_t two[2];
        put16(two, std::uint16_t(eod));
        row.insert(row.end(), two, two + 2);
        // The test compares before it decrements, so the unsigned counter runs from vars - 1 down
        // to 0 and stops. Offsets 6, 9, 9 are written as 9, 9, 6.
        for (std::uint16_t v = vars; v-- > 0;) {
            put16(two, offsets[v]);
            row.insert(row.end(), two, two + 2);
        }
        put16(two, vars);
        row.insert(row.end(), two, two + 2);
    }
    row.insert(row.end(), nullMask.begin(), nullMask.end());
    // For a row without variable columns this is the only size check.
    if (row.size() > kMaxRowSize) return makeError(Errc::ValueTooLong, "the row is longer than a data page takes");
    return row;
}

}  // namespace jet
