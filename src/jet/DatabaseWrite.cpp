// Database::insertRow, insertRows, updateRow, deleteRow and deleteRows: one Pager transaction per
// call, all or nothing.
#include <string>

#include "Catalog.h"
#include "DatabaseImpl.h"
#include "TableCheck.h"
#include "TableWriter.h"
#include "Text.h"

namespace jet {

namespace {
// Runs `work` inside a transaction on the named table; commits on success, else leaves the file
// as it was. Before anything changes, the table and the catalog are walked as check walks them, and
// a fault in either refuses the write: whatever check calls damage takes no write.
template <class T, class Work>
Result<T> inTableTransaction(Pager& pager, bool writable, std::u16string_view table, Work&& work) {
    if (!writable) return makeError(Errc::WriteRefused, "the database was opened read-only");
    JET_TRY(pager.begin());
    auto run = [&]() -> Result<T> {
        // What the change depends on is read again here, under the exclusive lock.
        JET_ASSIGN(std::vector<CatalogEntry> catalog, readCatalog(pager));
        const CatalogEntry* entry = findTable(catalog, table);
        if (!entry) return makeError(Errc::NoSuchTable, "no table " + toUtf8(table));
        const std::string name = toUtf8(entry->name);
        if (entry->id <= 0 || std::uint32_t(entry->id) >= pager.pageCount())
            return makeError(Errc::Damaged, "table " + name + " points outside the file");
        for (const CatalogEntry& other : catalog)
            if (&other != entry && other.isTable() && other.id == entry->id)
                return makeError(Errc::Damaged, "table " + name + " shares its definition page with another table");
        JET_ASSIGN(TableWriter writer, TableWriter::open(pager, std::uint32_t(entry->id)));
        std::vector<std::pair<std::string, std::uint32_t>> walked = {{"MSysObjects", kCatalogPage}};
        if (std::uint32_t(entry->id) != kCatalogPage) walked.push_back({name, std::uint32_t(entry->id)});
        JET_TRY(refuseDamage(pager, walked));
        return work(writer);
    };
    Result<T> result = run();
    if (!result) {
        pager.abort();
        return result;
    }
    auto committed = pager.commit();
    if (!committed) {
        if (pager.inTransaction()) pager.abort();
        return committed.error();
    }
    return result;
}
}  // namespace

Result<std::int32_t> Database::insertRow(std::u16string_view table, const std::vector<NamedValue>& values) {
    return inTableTransaction<std::int32_t>(*impl_->pager, impl_->options.writable, table,
                                            [&](TableWriter& w) { return w.insert(values); });
}

// The ids come back in the order of the rows. An empty list still opens a transaction and looks up
// the table, so an unknown name fails even then.
Result<std::vector<std::int32_t>> Database::insertRows(std::u16string_view table,
                                                       const std::vector<std::vector<NamedValue>>& rows) {
    return inTableTransaction<std::vector<std::int32_t>>(*impl_->pager, impl_->options.writable, table,
                                                         [&](TableWriter& w) -> Result<std::vector<std::int32_t>> {
                                                             std::vector<std::int32_t> ids;
                                                             ids.reserve(rows.size());
                                                             for (const auto& row : rows) {
                                                                 // A refused row returns from the lambda at once, and
                                                                 // the abort that follows also undoes the rows
                                                                 // inserted before it.
                                                                 JET_ASSIGN(std::int32_t id, w.insert(row));
                                                                 ids.push_back(id);
                                                             }
                                                             return ids;
                                                         });
}

Result<void> Database::updateRow(std::u16string_view table, std::int32_t key, const std::vector<NamedValue>& values) {
    auto r =
        inTableTransaction<bool>(*impl_->pager, impl_->options.writable, table, [&](TableWriter& w) -> Result<bool> {
            JET_TRY(w.update(key, values));
            return true;
        });
    if (!r) return r.error();
    return {};
}

Result<void> Database::deleteRow(std::u16string_view table, std::int32_t key) { return deleteRows(table, {key}); }

Result<void> Database::deleteRows(std::u16string_view table, const std::vector<std::int32_t>& keys) {
    auto r =
        inTableTransaction<bool>(*impl_->pager, impl_->options.writable, table, [&](TableWriter& w) -> Result<bool> {
            for (std::int32_t key : keys) JET_TRY(w.deleteByKey(key));
            return true;
        });
    if (!r) return r.error();
    return {};
}

}  // namespace jet
