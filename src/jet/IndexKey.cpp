// Index keys as Access writes them.
//
// Each index column contributes its own part, concatenated in index-column order:
//   NULL                 00 (ascending) / FF (descending), nothing else
//   present, ascending   7F, then the value's codes
//   present, descending  80, then the ascending codes with every bit inverted
// Long and integer are big-endian with the sign bit flipped, byte is the byte itself, binary is
// written in 8-byte groups each followed by a count byte (9 = more groups follow). Text under
// the General sort order (1033, version 0) is one collation code per character, 01, an optional
// block for the ignorable ' and -, and 00; case is folded and trailing spaces are dropped.
#include "IndexKey.h"

#include <array>

namespace jet {

namespace {

constexpr std::uint8_t kFlagAscending = 0x7F;
constexpr std::uint8_t kFlagDescending = 0x80;
constexpr std::uint8_t kNullAscending = 0x00;
constexpr std::uint8_t kNullDescending = 0xFF;

// Collation codes of the printable ASCII characters, indexed by character - 0x20. A second byte
// of 0 means a one-byte code; ' and - are ignorables and have no main code.
struct Code {
    std::uint8_t first;
    std::uint8_t second;
};
constexpr std::uint8_t kIgnorable = 0xFF;
// clang-format off
constexpr std::array<Code, 95> kCodes = {{
    {0x07, 0}, {0x09, 0}, {0x0A, 0}, {0x0C, 0}, {0x0E, 0}, {0x10, 0}, {0x12, 0}, {kIgnorable, 0x80},  // space ! " # $ % & '
    {0x14, 0}, {0x16, 0}, {0x18, 0}, {0x2C, 0}, {0x1A, 0}, {kIgnorable, 0x82}, {0x1C, 0}, {0x1E, 0},  // ( ) * + , - . /
    {0x36, 0}, {0x38, 0}, {0x3A, 0}, {0x3C, 0}, {0x3E, 0}, {0x40, 0}, {0x42, 0}, {0x44, 0},           // 0-7
    {0x46, 0}, {0x48, 0}, {0x20, 0}, {0x22, 0}, {0x2E, 0}, {0x30, 0}, {0x32, 0}, {0x24, 0},           // 8 9 : ; < = > ?
    {0x26, 0},                                                                                         // @
    {0x4A, 0}, {0x4C, 0}, {0x4D, 0}, {0x4F, 0}, {0x51, 0}, {0x53, 0}, {0x55, 0}, {0x57, 0},           // A-H
    {0x59, 0}, {0x5B, 0}, {0x5C, 0}, {0x5E, 0}, {0x60, 0}, {0x62, 0}, {0x64, 0}, {0x66, 0},           // I-P
    {0x68, 0}, {0x69, 0}, {0x6B, 0}, {0x6D, 0}, {0x6F, 0}, {0x71, 0}, {0x73, 0}, {0x75, 0},           // Q-X
    {0x76, 0}, {0x78, 0},                                                                              // Y Z
    {0x27, 0}, {0x29, 0}, {0x2A, 0}, {0x2B, 0x02}, {0x2B, 0x03}, {0x2B, 0x07},                         // [ \ ] ^ _ `
    {0x4A, 0}, {0x4C, 0}, {0x4D, 0}, {0x4F, 0}, {0x51, 0}, {0x53, 0}, {0x55, 0}, {0x57, 0},           // a-h
    {0x59, 0}, {0x5B, 0}, {0x5C, 0}, {0x5E, 0}, {0x60, 0}, {0x62, 0}, {0x64, 0}, {0x66, 0},           // i-p
    {0x68, 0}, {0x69, 0}, {0x6B, 0}, {0x6D, 0}, {0x6F, 0}, {0x71, 0}, {0x73, 0}, {0x75, 0},           // q-x
    {0x76, 0}, {0x78, 0},                                                                              // y z
    {0x2B, 0x09}, {0x2B, 0x0B}, {0x2B, 0x0D}, {0x2B, 0x0F},                                            // { | } ~
}};
// clang-format on

std::string hex(unsigned v, int digits) {
    static const char* d = "0123456789ABCDEF";
    std::string s(std::size_t(digits), '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4) s[std::size_t(i)] = d[v & 15];
    return s;
}

std::string typeName(format::ColumnType type) { return "type 0x" + hex(type, 2); }

Result<void> checkColumn(const Column& column, bool ascending) {
    if (!columnType(column.type).indexKey)
        return makeError(Errc::WriteRefused, "index column of " + typeName(column.type) + " is not encoded");
    switch (column.type) {
        case format::kBinary:
            // Only seen ascending (the catalog's query index); descending groups are a guess.
            if (!ascending) return makeError(Errc::WriteRefused, "descending binary index column");
            return {};
        case format::kText:
            if (column.sortOrder != format::kSortGeneral || column.sortVersion != 0)
                return makeError(Errc::WriteRefused, "text index column with sort order " +
                                                         std::to_string(column.sortOrder) + " version " +
                                                         std::to_string(column.sortVersion));
            // Descending text keys were never seen in a file Access wrote.
            if (!ascending) return makeError(Errc::WriteRefused, "descending text index column");
            return {};
        default:
            return {};
    }
}

const Column* findColumn(const TableDef& def, std::uint16_t number) {
    for (const Column& c : def.columns)
        if (c.number == number) return &c;
    return nullptr;
}

// Position of column `number` inside a row given in TableDef::columns order.
std::size_t rowPosition(const TableDef& def, const Column* column) { return std::size_t(column - def.columns.data()); }

void appendBigEndianFlipped(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        std::uint8_t b = std::uint8_t(value >> (8 * i));
        if (i == bytes - 1) b ^= 0x80;
        out.push_back(b);
    }
}

void appendBinary(Bytes& out, const std::vector<std::uint8_t>& data) {
    std::size_t pos = 0;
    while (data.size() - pos > 8) {
        out.insert(out.end(), data.begin() + pos, data.begin() + pos + 8);
        out.push_back(9);
        pos += 8;
    }
    std::size_t rest = data.size() - pos;
    if (rest == 0) return;  // an empty value has no groups at all
    out.insert(out.end(), data.begin() + pos, data.end());
    out.insert(out.end(), 8 - rest, 0);
    out.push_back(std::uint8_t(rest));
}

}  // namespace

Result<Bytes> encodeTextKey(std::u16string_view text) {
    while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
    Bytes out{kFlagAscending};
    struct Ignorable {
        std::uint32_t position;
        std::uint8_t code;
    };
    std::vector<Ignorable> ignorables;
    std::uint32_t coded = 0;
    bool sawTwoByteCode = false;
    for (char16_t c : text) {
        if (c < 0x20 || c > 0x7E)
            return makeError(Errc::WriteRefused, "text key character U+" + hex(c, 4) + " has no known collation code");
        const Code& code = kCodes[c - 0x20];
        if (code.first == kIgnorable) {
            // Where Access counts a two-byte code before an ignorable is unknown: do not guess.
            if (sawTwoByteCode)
                return makeError(Errc::WriteRefused, "text key with ' or - after a two-byte collation code");
            ignorables.push_back({coded, code.second});
            continue;
        }
        out.push_back(code.first);
        if (code.second != 0) {
            out.push_back(code.second);
            sawTwoByteCode = true;
        }
        ++coded;
    }
    out.push_back(0x01);
    if (!ignorables.empty()) {
        out.insert(out.end(), {0x01, 0x01, 0x01});
        for (const Ignorable& ig : ignorables) {
            std::uint32_t v = 0x8000 + 7 + 4 * ig.position;
            if (v > 0xFFFF) return makeError(Errc::WriteRefused, "text key too long");
            out.push_back(std::uint8_t(v >> 8));
            out.push_back(std::uint8_t(v));
            out.push_back(0x06);
            out.push_back(ig.code);
        }
    }
    out.push_back(0x00);
    return out;
}

Result<void> appendKeyPart(Bytes& out, const Column& column, const Value& value, bool ascending) {
    JET_TRY(checkColumn(column, ascending));
    if (isNull(value)) {
        out.push_back(ascending ? kNullAscending : kNullDescending);
        return {};
    }
    Bytes part;
    switch (column.type) {
        case format::kLong: {
            const auto* v = std::get_if<std::int32_t>(&value);
            if (!v) return makeError(Errc::BadValue, "long index column needs a 32-bit integer");
            part.push_back(kFlagAscending);
            appendBigEndianFlipped(part, std::uint32_t(*v), 4);
            break;
        }
        case format::kInteger: {
            const auto* v = std::get_if<std::int16_t>(&value);
            if (!v) return makeError(Errc::BadValue, "integer index column needs a 16-bit integer");
            part.push_back(kFlagAscending);
            appendBigEndianFlipped(part, std::uint16_t(*v), 2);
            break;
        }
        case format::kByte: {
            const auto* v = std::get_if<std::uint8_t>(&value);
            if (!v) return makeError(Errc::BadValue, "byte index column needs a byte");
            part = {kFlagAscending, *v};
            break;
        }
        case format::kBinary: {
            const auto* v = std::get_if<std::vector<std::uint8_t>>(&value);
            if (!v) return makeError(Errc::BadValue, "binary index column needs bytes");
            part.push_back(kFlagAscending);
            appendBinary(part, *v);
            break;
        }
        case format::kText: {
            const auto* v = std::get_if<std::u16string>(&value);
            if (!v) return makeError(Errc::BadValue, "text index column needs text");
            JET_ASSIGN(part, encodeTextKey(*v));
            break;
        }
        default:
            return makeError(Errc::WriteRefused, "index column of " + typeName(column.type) + " is not encoded");
    }
    if (!ascending) {
        part[0] = kFlagDescending;
        for (std::size_t i = 1; i < part.size(); ++i) part[i] = std::uint8_t(~part[i]);
    }
    out.insert(out.end(), part.begin(), part.end());
    return {};
}

Result<void> canMaintain(const TableDef& def, const RealIndex& index) {
    if (index.columns.empty()) return makeError(Errc::Damaged, "real index without columns");
    for (const IndexColumn& ic : index.columns) {
        const Column* column = findColumn(def, ic.column);
        if (!column) return makeError(Errc::Damaged, "index names a missing column " + std::to_string(ic.column));
        JET_TRY(checkColumn(*column, ic.ascending));
    }
    return {};
}

Result<Bytes> encodeIndexKey(const TableDef& def, const RealIndex& index, const std::vector<Value>& row) {
    JET_TRY(canMaintain(def, index));
    Bytes key;
    for (const IndexColumn& ic : index.columns) {
        const Column* column = findColumn(def, ic.column);
        std::size_t at = rowPosition(def, column);
        if (at >= row.size()) return makeError(Errc::BadValue, "row has fewer values than the table has columns");
        JET_TRY(appendKeyPart(key, *column, row[at], ic.ascending));
    }
    return key;
}

bool allKeyColumnsNull(const TableDef& def, const RealIndex& index, const std::vector<Value>& row) {
    for (const IndexColumn& ic : index.columns) {
        const Column* column = findColumn(def, ic.column);
        if (!column) return false;
        std::size_t at = rowPosition(def, column);
        if (at < row.size() && !isNull(row[at])) return false;
    }
    return true;
}

bool isNullKey(const RealIndex& index, const Bytes& key) {
    if (key.size() != index.columns.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (key[i] != (index.columns[i].ascending ? kNullAscending : kNullDescending)) return false;
    return true;
}

}  // namespace jet
