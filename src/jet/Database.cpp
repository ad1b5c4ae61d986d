// Opening a database and reading its tables. Each call takes the shared lock and reads what it
// needs afresh, so it sees the file as another process last committed it.
#include <string>

#include "Catalog.h"
#include "DatabaseImpl.h"
#include "Row.h"
#include "TableDefReader.h"
#include "Text.h"

namespace jet {

namespace {

// The caller must already hold the read lock, because the catalog and the table definition have to
// come from the same state of the file.
Result<TableDef> lookUpTable(Pager& pager, std::u16string_view name) {
    JET_ASSIGN(std::vector<CatalogEntry> catalog, readCatalog(pager));
    const CatalogEntry* entry = findTable(catalog, name);
    if (!entry) return makeError(Errc::NoSuchTable, "no table named " + toUtf8(name));
    // A table's catalog id is also its tdef page number: "RD" in a new file has id 16 and its
    // definition on page 16. The sign is tested before the cast to unsigned.
    if (entry->id <= 0 || std::uint32_t(entry->id) >= pager.pageCount())
        return makeError(Errc::Damaged, "the catalog places a table outside the file");
    return readTableDef(pager, std::uint32_t(entry->id));
}

}  // namespace

Database::Database(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete it.
Database::~Database() = default;

Result<std::unique_ptr<Database>> Database::open(const std::string& path, const OpenOptions& options) {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    JET_ASSIGN(impl->pager, Pager::open(path, options.writable ? Pager::Mode::ReadWrite : Pager::Mode::ReadOnly,
                                        options.faults, options.lockWait));
    Pager& pager = *impl->pager;
    {
        // The lock covers just this block and is released before the Database is handed out. Each
        // early return also destroys impl, and the pager with it.
        ReadLock lock(pager);
        JET_TRY(lock.result());
        if (pager.pageCount() == 0) return makeError(Errc::NotJet4, "the file is empty");
        JET_ASSIGN(const Page* page0, pager.read(0));
        JET_ASSIGN(impl->header, decodeHeader(*page0));
        // The comparison works both ways: a password given for a file that has none is refused
        // too.
        if (impl->header.password != options.password) {
            if (impl->header.password.empty())
                return makeError(Errc::PasswordRequired, "the database has no password, but one was given");
            return makeError(Errc::PasswordRequired, options.password.empty()
                                                         ? "the database is protected by a password"
                                                         : "wrong database password");
        }
        // Tested before readCatalog, so a short file gets a message of its own.
        if (pager.pageCount() <= kCatalogPage)
            return makeError(Errc::Damaged, "the file is truncated: it has no catalog");
        // The catalog must read whole, or nothing in the file can be trusted.
        JET_TRY(readCatalog(pager));
    }
    // The constructor is private, which make_unique can't reach.
    return std::unique_ptr<Database>(new Database(std::move(impl)));
}

Result<std::vector<std::u16string>> Database::tableNames() {
    ReadLock lock(*impl_->pager);
    JET_TRY(lock.result());
    JET_ASSIGN(std::vector<CatalogEntry> catalog, readCatalog(*impl_->pager));
    std::vector<std::u16string> names;
    for (const CatalogEntry& e : catalog)
        if (e.isUserTable()) names.push_back(e.name);
    return names;
}

Result<TableDef> Database::table(std::u16string_view name) {
    ReadLock lock(*impl_->pager);
    JET_TRY(lock.result());
    return lookUpTable(*impl_->pager, name);
}

Result<std::vector<Row>> Database::rows(std::u16string_view name) {
    std::vector<Row> rows;
    // If the scan fails, the rows gathered so far are discarded with the local vector.
    JET_TRY(scanRows(name, [&](Row&& row) -> Result<void> {
        rows.push_back(std::move(row));
        return {};
    }));
    return rows;
}

// The visitor runs while the shared lock is held, so a slow one keeps the lock for the length of
// the scan.
Result<void> Database::scanRows(std::u16string_view name, const RowVisitor& visit) {
    ReadLock lock(*impl_->pager);
    JET_TRY(lock.result());
    JET_ASSIGN(TableDef def, lookUpTable(*impl_->pager, name));
    bool stoppedByVisitor = false;
    auto scanned = forEachRow(*impl_->pager, def, [&](Row&& row) -> Result<void> {
        auto visited = visit(std::move(row));
        // Records whose error ended the scan, since both kinds come back through the same result.
        stoppedByVisitor = !visited;
        return visited;
    });
    // A visitor's error goes back untouched; one from reading keeps its code but gains the table's
    // name.
    if (scanned || stoppedByVisitor) return scanned;
    return makeError(scanned.error().code, "table " + toUtf8(name) + ": " + scanned.error().message);
}

}  // namespace jet
