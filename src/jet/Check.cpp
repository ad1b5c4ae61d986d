// Database::check: every table walked as TableCheck walks it (its maps, every row with its long
// values, every real index), and what only the whole file shows: tables that share a definition page,
// pages that hold a table's rows but lie outside its map. Things Access itself leaves behind (stale
// row counters, pages of dropped tables) are warnings; whatever a reader or a writer would refuse as
// damage, or that would make a reader lose or invent data, is a fault.
#include <map>
#include <set>
#include <string>

#include "Catalog.h"
#include "DataPage.h"
#include "DatabaseImpl.h"
#include "TableCheck.h"
#include "Text.h"

namespace jet {

namespace {

class Checker {
public:
    explicit Checker(Pager& pager) : pager_(pager) {}

    Result<std::vector<Finding>> run() {
        auto catalog = readCatalog(pager_);
        if (!catalog) {
            fault("catalog: " + catalog.error().message);
            return std::move(findings_);
        }
        JET_TRY(scanPages());
        TableCheck tables(pager_, findings_);
        std::set<std::uint32_t> tdefs;
        for (const CatalogEntry& e : *catalog) {
            if (!e.isTable()) continue;
            if (e.id <= 0 || std::uint32_t(e.id) >= pager_.pageCount()) {
                fault("table " + toUtf8(e.name) + ": the catalog places it outside the file");
                continue;
            }
            if (!tdefs.insert(std::uint32_t(e.id)).second) {
                fault("table " + toUtf8(e.name) + ": shares its definition page with another table");
                continue;
            }
            tables.walk(toUtf8(e.name), std::uint32_t(e.id));
        }
        tables.finish();
        // Access leaves the pages of dropped or rebuilt tables behind with their rows; readers
        // never see those rows, so this is worth knowing but not damage.
        for (const auto& [page, owner] : ownersOfRows_) {
            if (!tdefs.count(owner) || tables.mapped(page)) continue;
            warn("page " + std::to_string(page) + " holds rows marked as the table's at page " + std::to_string(owner) +
                 " but is not on its usage map; they are not part of the table");
        }
        return std::move(findings_);
    }

private:
    void fault(std::string m) { findings_.push_back({Finding::Severity::Fault, std::move(m)}); }
    void warn(std::string m) { findings_.push_back({Finding::Severity::Warning, std::move(m)}); }

    // Every page once, through one page-sized buffer: memory stays the same whatever the file's
    // size, and only data pages that hold rows are remembered.
    Result<void> scanPages() {
        Page page;
        for (std::uint32_t p = 1; p < pager_.pageCount(); ++p) {
            JET_TRY(pager_.readInto(p, page));
            if (page[0] != format::kPageData) continue;
            std::uint32_t owner = pageOwner(page);
            if (owner == format::kLvalOwner || owner <= 1) continue;
            for (unsigned s = 0; s < slotCount(page); ++s) {
                auto info = slotInfo(page, s);
                if (info && !info->deleted) {
                    ownersOfRows_[p] = owner;
                    break;
                }
            }
        }
        return {};
    }

    Pager& pager_;
    std::vector<Finding> findings_;
    std::map<std::uint32_t, std::uint32_t> ownersOfRows_;  // data page holding live rows -> owning tdef
};

}  // namespace

Result<std::vector<Finding>> Database::check() {
    ReadLock lock(*impl_->pager);
    JET_TRY(lock.result());
    return Checker(*impl_->pager).run();
}

}  // namespace jet
