// Database::check: reads every table through its usage map, every row with its long values, and
// every real index, and reports what does not fit together. Things Access itself leaves behind
// (stale row counters, pages of dropped tables) are warnings; whatever a reader or a writer would
// refuse as damage, or that would make a reader lose or invent data, is a fault.
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "Catalog.h"
#include "DataPage.h"
#include "DatabaseImpl.h"
#include "Index.h"
#include "IndexKey.h"
#include "LongValue.h"
#include "Row.h"
#include "TableDefReader.h"
#include "Text.h"
#include "UsageMap.h"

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
            JET_TRY(checkTable(e));
        }
        // Access leaves the pages of dropped or rebuilt tables behind with their rows; readers
        // never see those rows, so this is worth knowing but not damage.
        for (const auto& [page, owner] : ownersOfRows_) {
            if (!tdefs.count(owner) || mapped_.count(page)) continue;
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

    Result<void> checkTable(const CatalogEntry& entry) {
        const std::string name = "table " + toUtf8(entry.name);
        auto def = readTableDef(pager_, std::uint32_t(entry.id));
        if (!def) {
            fault(name + ": " + def.error().message);
            return {};
        }
        auto listed = readUsageMap(pager_, def->usedPagesMap);
        if (!listed) {
            fault(name + ": " + listed.error().message);
            return {};
        }
        // A listed page that is not the table's own is damage to a reader too: readRows says so.
        mapped_.insert(listed->begin(), listed->end());
        checkMaps(name, *def);

        auto rows = readRows(pager_, *def);
        if (!rows) {
            fault(name + ": " + rows.error().message);
            return {};
        }
        if (rows->size() != def->rowCount)
            warn(name + ": stored row count " + std::to_string(def->rowCount) + ", rows found " +
                 std::to_string(rows->size()));
        checkAutoNumber(name, *def, *rows);
        JET_TRY(checkLongValues(name, *def, *rows));
        for (const RealIndex& index : def->realIndexes) checkIndex(name, *def, index, *rows);
        return {};
    }

    // A counter behind the numbers in use is worked around by writers, but worth knowing.
    void checkAutoNumber(const std::string& name, const TableDef& def, const std::vector<Row>& rows) {
        for (std::size_t i = 0; i < def.columns.size(); ++i) {
            if (!def.columns[i].autoNumber() || def.columns[i].type != format::kLong) continue;
            std::int32_t largest = 0;
            for (const Row& row : rows)
                if (const auto* n = std::get_if<std::int32_t>(&row.values[i])) largest = std::max(largest, *n);
            if (std::int32_t(def.autoNumber) < largest)
                warn(name + ": autonumber counter " + std::to_string(std::int32_t(def.autoNumber)) +
                     " is behind the largest number in use, " + std::to_string(largest));
        }
    }

    // The maps a writer reads: the free-space maps must decode, and a column's long-value pages
    // must be long-value pages (a writer adds to the last of them).
    void checkMaps(const std::string& name, const TableDef& def) {
        if (auto free = readUsageMap(pager_, def.freePagesMap); !free)
            fault(name + ": free-space map: " + free.error().message);
        for (const Column& c : def.columns) {
            if (!c.isLongValue()) continue;
            const std::string column = name + ", long values of " + toUtf8(c.name);
            if (auto free = readUsageMap(pager_, c.longValueMaps.free); !free)
                fault(column + ": free-space map: " + free.error().message);
            auto used = readUsageMap(pager_, c.longValueMaps.used);
            if (!used) {
                fault(column + ": " + used.error().message);
                continue;
            }
            for (std::uint32_t p : *used) {
                auto page = pager_.read(p);
                if (!page || (**page)[0] != format::kPageData || pageOwner(**page) != format::kLvalOwner) {
                    fault(column + ": the map lists page " + std::to_string(p) + ", which is not a long-value page");
                    break;
                }
            }
        }
    }

    // Each long-value row belongs to exactly one value.
    Result<void> checkLongValues(const std::string& name, const TableDef& def, const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            auto bytes = readRow(pager_, row.where, def.firstPage);
            if (!bytes) continue;  // readRows already read it
            auto fields = splitRow(def, *bytes);
            if (!fields) continue;
            for (std::size_t i = 0; i < def.columns.size(); ++i) {
                if (!def.columns[i].isLongValue() || !(*fields)[i].present) continue;
                auto pieces = longValueRows(pager_, (*fields)[i].bytes);
                if (!pieces) continue;
                for (const RowPointer& piece : *pieces)
                    if (!longValueUsers_.insert(piece).second)
                        fault(name + ": long-value row " + std::to_string(piece.page) + ":" +
                              std::to_string(piece.slot) + " is used by two values");
            }
        }
        return {};
    }

    void checkIndex(const std::string& table, const TableDef& def, const RealIndex& index,
                    const std::vector<Row>& rows) {
        std::string name = table + ", index " + std::to_string(index.number);
        for (const LogicalIndex& l : def.logicalIndexes)
            if (l.realIndex == index.number) {
                name = table + ", index " + toUtf8(l.name);
                break;
            }
        auto entries = readIndexEntries(pager_, index);
        if (!entries) {
            fault(name + ": " + entries.error().message);
            return;
        }
        // The tree's shape too: links, tail pages and parent entries are what index readers follow.
        if (auto shape = inspectIndex(pager_, index); !shape) fault(name + ": " + shape.error().message);
        for (std::size_t i = 1; i < entries->size(); ++i)
            if (compareEntries((*entries)[i - 1], (*entries)[i]) >= 0) {
                fault(name + ": entries out of order at position " + std::to_string(i));
                break;
            }

        // Expected entries: one per row, with the key we would write; where we cannot encode the
        // key (another sort order, characters outside our tables), at least the rows must match.
        bool keysKnown = bool(canMaintain(def, index));
        std::vector<IndexEntry> expected;
        for (const Row& row : rows) {
            if (index.ignoreNulls() && allKeyColumnsNull(def, index, row.values)) continue;
            IndexEntry e{{}, row.where};
            if (keysKnown) {
                auto key = encodeIndexKey(def, index, row.values);
                if (key) {
                    e.key = std::move(*key);
                } else if (key.error().code == Errc::WriteRefused) {
                    keysKnown = false;  // e.g. a character outside our collation tables
                } else {
                    fault(name + ": no key for row " + std::to_string(row.where.page) + ":" +
                          std::to_string(row.where.slot) + ": " + key.error().message);
                    return;
                }
            }
            expected.push_back(std::move(e));
        }
        if (!keysKnown)
            for (IndexEntry& e : expected) e.key.clear();
        std::vector<IndexEntry> actual = *entries;
        if (!keysKnown) {
            for (IndexEntry& e : actual) e.key.clear();
            warn(name + ": keys not verified (a column type or sort order we do not encode)");
        }
        std::sort(expected.begin(), expected.end(),
                  [](const IndexEntry& a, const IndexEntry& b) { return compareEntries(a, b) < 0; });
        std::sort(actual.begin(), actual.end(),
                  [](const IndexEntry& a, const IndexEntry& b) { return compareEntries(a, b) < 0; });
        std::vector<IndexEntry> missing, extra;
        std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(), std::back_inserter(missing),
                            [](const IndexEntry& a, const IndexEntry& b) { return compareEntries(a, b) < 0; });
        std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(), std::back_inserter(extra),
                            [](const IndexEntry& a, const IndexEntry& b) { return compareEntries(a, b) < 0; });
        auto at = [](const IndexEntry& e) { return std::to_string(e.row.page) + ":" + std::to_string(e.row.slot); };
        if (!missing.empty())
            fault(name + ": " + std::to_string(missing.size()) + " row(s) without their entry, first at row " +
                  at(missing[0]));
        if (!extra.empty())
            fault(name + ": " + std::to_string(extra.size()) + " entr(ies) matching no row, first pointing at " +
                  at(extra[0]));

        if (index.unique() && keysKnown) {
            for (std::size_t i = 1; i < entries->size(); ++i) {
                const Bytes& a = (*entries)[i - 1].key;
                if (a == (*entries)[i].key && !isNullKey(index, a)) {
                    fault(name + ": unique index holds a key twice");
                    break;
                }
            }
        }
    }

    Pager& pager_;
    std::vector<Finding> findings_;
    std::map<std::uint32_t, std::uint32_t> ownersOfRows_;  // data page holding live rows -> owning tdef
    std::set<std::uint32_t> mapped_;
    std::set<RowPointer> longValueUsers_;
};

}  // namespace

Result<std::vector<Finding>> Database::check() {
    ReadLock lock(*impl_->pager);
    JET_TRY(lock.result());
    return Checker(*impl_->pager).run();
}

}  // namespace jet
