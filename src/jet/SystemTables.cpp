// Column lists as Access defines them; the column numbers are the positions in these lists.
#include "SystemTables.h"

namespace jet::systables {

namespace {

using namespace format;

// System-table columns: fixed 0x13, variable 0x12, the owner/SID binaries 0x32.
ColumnSpec sysFixed(std::u16string name, ColumnType type, std::uint16_t length) {
    return {std::move(name), type, length, 0x13, 0};
}
ColumnSpec sysVar(std::u16string name, ColumnType type) {
    // Types bounded by a length get 510 bytes, which for text is 255 UTF-16 units; the others
    // store 0.
    const bool sized = columnType(type).boundedByLength;
    return {std::move(name), type, std::uint16_t(sized ? 510 : 0), 0x12, 0};
}
ColumnSpec sysSid(std::u16string name) { return {std::move(name), kBinary, 510, 0x32, 0}; }

// User-table text and memo columns: updatable, compressed, as Access makes them by default.
ColumnSpec userText(std::u16string name, std::uint16_t chars) {
    // Callers give characters, the column stores bytes: 50 becomes 100.
    return {std::move(name), kText, std::uint16_t(chars * 2), kColumnUpdatable, kExtraCompressed};
}

// `columns` holds positions in the table's column list, counted from 0, in key order. Inserting or
// moving a column in a list below therefore means renumbering its indexes as well.
IndexSpec index(std::u16string name, std::vector<std::uint16_t> columns, std::uint8_t flags, std::uint8_t type = 0) {
    IndexSpec schema{std::move(name), {}, flags, type};
    for (std::uint16_t c : columns) schema.columns.push_back({c, true});
    return schema;
}

}  // namespace

// Positions 1 and 2 are ParentId and Name. With the unique bit (0x01) in 0x81, a name can occur
// once under each parent, while the same name may appear under different parents.
TableSpec msysObjects() {
    return {
        u"MSysObjects",
        true,
        {sysFixed(u"Id", kLong, 4), sysFixed(u"ParentId", kLong, 4), sysVar(u"Name", kText),
         sysFixed(u"Type", kInteger, 2), sysFixed(u"DateCreate", kDateTime, 8), sysFixed(u"DateUpdate", kDateTime, 8),
         sysSid(u"Owner"), sysFixed(u"Flags", kLong, 4), sysVar(u"Database", kMemo), sysVar(u"Connect", kMemo),
         sysVar(u"ForeignName", kText), sysVar(u"RmtInfoShort", kBinary), sysVar(u"RmtInfoLong", kOle),
         sysVar(u"Lv", kOle), sysVar(u"LvProp", kOle), sysVar(u"LvModule", kOle), sysVar(u"LvExtra", kOle)},
        {index(u"ParentIdName", {1, 2}, 0x81), index(u"Id", {0}, 0x81, 0x01)}};
}

// 0x88 has the required bit (0x08) but not the unique bit, so one ObjectId can have several rows.
TableSpec msysAces() {
    return {u"MSysACEs",
            true,
            {sysFixed(u"ObjectId", kLong, 4), sysSid(u"SID"), sysFixed(u"ACM", kLong, 4),
             sysFixed(u"FInheritable", kBoolean, 1)},
            {index(u"ObjectId", {0}, 0x88)}};
}

// The primary key spans ObjectId, Attribute and Order, so rows of one object with the same
// Attribute must differ in Order.
TableSpec msysQueries() {
    return {u"MSysQueries",
            true,
            {sysFixed(u"ObjectId", kLong, 4), sysFixed(u"Attribute", kByte, 1), sysVar(u"Order", kBinary),
             sysVar(u"Name1", kText), sysVar(u"Name2", kText), sysVar(u"Expression", kMemo),
             sysFixed(u"Flag", kInteger, 2), sysFixed(u"LvExtra", kLong, 4)},
            {index(u"ObjectIdAttribute", {0, 1, 2}, 0x81, 0x01)}};
}

// 0x82 ignores nulls and is not unique, so rows may repeat a relationship name. Positions 0, 4 and
// 6 are szRelationship, szObject and szReferencedObject.
TableSpec msysRelationships() {
    return {
        u"MSysRelationships",
        true,
        {sysVar(u"szRelationship", kText), sysFixed(u"grbit", kLong, 4), sysFixed(u"ccolumn", kLong, 4),
         sysFixed(u"icolumn", kLong, 4), sysVar(u"szObject", kText), sysVar(u"szColumn", kText),
         sysVar(u"szReferencedObject", kText), sysVar(u"szReferencedColumn", kText)},
        {index(u"szRelationship", {0}, 0x82), index(u"szObject", {4}, 0x82), index(u"szReferencedObject", {6}, 0x82)}};
}

// ID is the one fixed column, an autonumber; the rest are variable and compressed. The texts hold
// 50 or 255 characters, stored as lengths of 100 and 510 bytes.
TableSpec hostTable() {
    return {std::u16string(kHostTable),
            false,
            {{u"ID", kLong, 4, kColumnFixed | kColumnUpdatable | kColumnAutoLong, 0},
             userText(u"Host", 50),
             userText(u"Port", 50),
             userText(u"Account", 50),
             userText(u"Abstract", 255),
             {u"Remarks", kMemo, 0, kColumnUpdatable, kExtraCompressed}},
            // Unique and required: what Access gives a primary key.
            {index(u"PrimaryKey", {0}, 0x89, 0x01)}};
}

}  // namespace jet::systables
