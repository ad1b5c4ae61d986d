// MSysObjects: one row per object. A local table is a Type-1 row under the Tables container
// (ParentId 0x0F000001) whose Id is its tdef page.
#include "Catalog.h"

#include <string>

#include "Row.h"
#include "TableDefReader.h"
#include "Text.h"

namespace jet {

namespace {
constexpr std::uint32_t kSystemFlags = 0x80000002;

bool startsWithMSys(std::u16string_view name) {
    return name.size() >= 4 && equalsIgnoringAsciiCase(name.substr(0, 4), u"MSys");
}

Result<const Column*> need(const TableDef& def, std::u16string_view name) {
    const Column* c = def.column(name);
    if (!c) return makeError(Errc::Damaged, "the catalog has no column " + toUtf8(name));
    return c;
}

template <class T>
T orEmpty(const Value& v) {
    const T* p = std::get_if<T>(&v);
    return p ? *p : T{};
}
}  // namespace

bool CatalogEntry::isUserTable() const { return isTable() && (flags & kSystemFlags) == 0 && !startsWithMSys(name); }

Result<std::vector<CatalogEntry>> readCatalog(Pager& pager) {
    auto def = readTableDef(pager, kCatalogPage);
    if (!def) return makeError(Errc::Damaged, "catalog: " + def.error().message);
    JET_ASSIGN(const Column* id, need(*def, u"Id"));
    JET_ASSIGN(const Column* parent, need(*def, u"ParentId"));
    JET_ASSIGN(const Column* name, need(*def, u"Name"));
    JET_ASSIGN(const Column* type, need(*def, u"Type"));
    JET_ASSIGN(const Column* flags, need(*def, u"Flags"));
    if (id->type != format::kLong || parent->type != format::kLong || name->type != format::kText ||
        type->type != format::kInteger || flags->type != format::kLong)
        return makeError(Errc::Damaged, "catalog columns have unexpected types");
    const std::size_t idAt = id - def->columns.data(), parentAt = parent - def->columns.data(),
                      nameAt = name - def->columns.data(), typeAt = type - def->columns.data(),
                      flagsAt = flags - def->columns.data();

    // Only the five columns are decoded, so a damaged property blob cannot hide the tables. A row
    // that does not read is damage to the whole catalog: skipping it could hide a table.
    std::vector<CatalogEntry> entries;
    auto read =
        forEachStoredRow(pager, *def, [&](RowPointer where, std::span<const std::uint8_t> bytes) -> Result<void> {
            JET_ASSIGN(std::vector<FieldBytes> fields, splitRow(*def, bytes));
            CatalogEntry e;
            e.where = where;
            JET_ASSIGN(Value v, decodeField(pager, *id, fields[idAt]));
            e.id = orEmpty<std::int32_t>(v);
            JET_ASSIGN(v, decodeField(pager, *parent, fields[parentAt]));
            e.parentId = orEmpty<std::int32_t>(v);
            JET_ASSIGN(v, decodeField(pager, *name, fields[nameAt]));
            e.name = orEmpty<std::u16string>(v);
            JET_ASSIGN(v, decodeField(pager, *type, fields[typeAt]));
            e.type = orEmpty<std::int16_t>(v);
            JET_ASSIGN(v, decodeField(pager, *flags, fields[flagsAt]));
            e.flags = std::uint32_t(orEmpty<std::int32_t>(v));
            entries.push_back(std::move(e));
            return {};
        });
    if (!read) return makeError(read.error().code, "catalog: " + read.error().message);
    // Every Jet 4 catalog lists itself; one that does not has lost rows, not merely held no tables.
    const CatalogEntry* self = findTable(entries, u"MSysObjects");
    if (!self || self->id != std::int32_t(kCatalogPage))
        return makeError(Errc::Damaged, "catalog: it does not list itself, so its rows are not all there");
    return entries;
}

const CatalogEntry* findTable(const std::vector<CatalogEntry>& catalog, std::u16string_view name) {
    for (const CatalogEntry& e : catalog)
        if (e.isTable() && equalsIgnoringAsciiCase(e.name, name)) return &e;
    return nullptr;
}

}  // namespace jet
