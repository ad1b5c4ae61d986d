// What the engine knows about each column type, in one table: the type codes of Format.h, their
// names, how many bytes a value takes in the fixed area, and which kinds of value they hold. The
// code that reads, writes and indexes values asks this table for these facts; what it does with a
// value of a type (decode, encode, make a key) stays with that code.
#pragma once

#include <array>
#include <cstdint>

#include "Format.h"

namespace jet {

struct ColumnTypeInfo {
    const char* name = nullptr;    // nullptr: a type code this engine does not know
    std::uint8_t fixedSize = 0;    // bytes of a value; 0 when the column's length decides
    bool writable = false;         // values are encoded and checked by the row writer
    bool inNullMask = false;       // the value is the null-mask bit itself (yes/no)
    bool boundedByLength = false;  // the column's length is the most a value holds
    bool text = false;             // UTF-16 text, compressed or not
    bool longValue = false;        // stored through a 12-byte long-value header
    bool indexKey = false;         // index keys of the type are encoded exactly as Access does

    bool known() const { return name != nullptr; }
};

namespace detail {
constexpr std::array<ColumnTypeInfo, 0x12> makeColumnTypes() {
    using namespace format;
    std::array<ColumnTypeInfo, 0x12> t{};
    t[kBoolean] = {.name = "boolean", .writable = true, .inNullMask = true};
    t[kByte] = {.name = "byte", .fixedSize = 1, .writable = true, .indexKey = true};
    t[kInteger] = {.name = "integer", .fixedSize = 2, .writable = true, .indexKey = true};
    t[kLong] = {.name = "long", .fixedSize = 4, .writable = true, .indexKey = true};
    t[kCurrency] = {.name = "currency", .fixedSize = 8, .writable = true};
    t[kSingle] = {.name = "single", .fixedSize = 4, .writable = true};
    t[kDouble] = {.name = "double", .fixedSize = 8, .writable = true};
    t[kDateTime] = {.name = "date/time", .fixedSize = 8, .writable = true};
    t[kBinary] = {.name = "binary", .writable = true, .boundedByLength = true, .indexKey = true};
    t[kText] = {.name = "text", .writable = true, .boundedByLength = true, .text = true, .indexKey = true};
    t[kOle] = {.name = "OLE", .writable = true, .longValue = true};
    t[kMemo] = {.name = "memo", .writable = true, .text = true, .longValue = true};
    t[kGuid] = {.name = "GUID", .fixedSize = 16, .writable = true};
    t[kDecimal] = {.name = "decimal", .fixedSize = 17, .writable = true};
    // Access 2000 gives MSysAccessObjects.Data this type; it holds plain bytes like binary.
    t[kAccessObjectData] = {.name = "access object data"};
    return t;
}
inline constexpr std::array<ColumnTypeInfo, 0x12> kColumnTypes = makeColumnTypes();
// What an unknown code reads as; one object for the whole program, so a reference to it stays valid.
inline constexpr ColumnTypeInfo kUnknownColumnType{};
}  // namespace detail

// The facts about type `code`; an unknown code gives an entry whose known() is false.
constexpr const ColumnTypeInfo& columnType(std::uint8_t code) {
    return code < detail::kColumnTypes.size() ? detail::kColumnTypes[code] : detail::kUnknownColumnType;
}

}  // namespace jet
