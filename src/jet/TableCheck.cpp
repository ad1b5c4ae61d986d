#include "TableCheck.h"

#include <algorithm>
#include <optional>

#include "DataPage.h"
#include "IndexKey.h"
#include "Row.h"
#include "TableDefReader.h"
#include "Text.h"
#include "UsageMap.h"

namespace jet {

namespace {
std::string at(RowPointer where) { return std::to_string(where.page) + ":" + std::to_string(where.slot); }

bool entryBefore(const IndexEntry& a, const IndexEntry& b) { return compareEntries(a, b) < 0; }
}  // namespace

TableCheck::TableCheck(Pager& pager, std::vector<Finding>& findings)
    : pager_(pager), findings_(findings), mapped_(pager.pageCount()), longValuePagesSeen_(pager.pageCount()) {}

void TableCheck::fault(std::string m) { findings_.push_back({Finding::Severity::Fault, std::move(m)}); }
void TableCheck::warn(std::string m) { findings_.push_back({Finding::Severity::Warning, std::move(m)}); }

void TableCheck::walk(const std::string& table, std::uint32_t tdefPage) {
    const std::string name = "table " + table;
    const std::size_t tableNumber = names_.size();
    names_.push_back(name);
    auto def = readTableDef(pager_, tdefPage);
    if (!def) return fault(name + ": " + def.error().message);
    auto listed = readUsageMap(pager_, def->usedPagesMap);
    if (!listed) return fault(name + ": " + listed.error().message);
    for (std::uint32_t p : *listed) mapped_[p] = true;
    checkMaps(name, *def);

    // One pass over the rows: each read whole, long values included, and turned into the entries
    // every index should hold.
    const std::size_t indexes = def->realIndexes.size();
    std::vector<std::vector<IndexEntry>> expected(indexes);
    std::vector<bool> keysKnown(indexes);
    std::vector<std::optional<std::string>> keyFault(indexes);
    for (std::size_t i = 0; i < indexes; ++i) keysKnown[i] = bool(canMaintain(*def, def->realIndexes[i]));
    std::vector<std::size_t> autoNumbers;
    for (std::size_t c = 0; c < def->columns.size(); ++c)
        if (def->columns[c].autoNumber() && def->columns[c].type == format::kLong) autoNumbers.push_back(c);
    std::int32_t largestNumber = 0;
    std::uint32_t rows = 0;
    std::vector<RowPointer> pieces;
    auto scanned =
        forEachStoredRow(pager_, *def, [&](RowPointer where, std::span<const std::uint8_t> bytes) -> Result<void> {
            pieces.clear();
            JET_ASSIGN(std::vector<Value> values, decodeRow(pager_, *def, bytes, &pieces));
            ++rows;
            for (RowPointer piece : pieces) {
                longValueRows_.push_back({piece, tableNumber});
                longValuePagesSeen_[piece.page] = true;
            }
            for (std::size_t c : autoNumbers)
                if (const auto* n = std::get_if<std::int32_t>(&values[c])) largestNumber = std::max(largestNumber, *n);
            for (std::size_t i = 0; i < indexes; ++i) {
                const RealIndex& index = def->realIndexes[i];
                if (keyFault[i] || (index.ignoreNulls() && allKeyColumnsNull(*def, index, values))) continue;
                IndexEntry e{{}, where};
                if (keysKnown[i]) {
                    auto key = encodeIndexKey(*def, index, values);
                    if (key)
                        e.key = std::move(*key);
                    else if (key.error().code == Errc::WriteRefused)
                        keysKnown[i] = false;  // e.g. a character outside our collation tables
                    else
                        keyFault[i] = "no key for row " + at(where) + ": " + key.error().message;
                }
                expected[i].push_back(std::move(e));
            }
            return {};
        });
    checkLongValuePages(name, *def);
    if (!scanned) return fault(name + ": " + scanned.error().message);

    if (rows != def->rowCount)
        warn(name + ": stored row count " + std::to_string(def->rowCount) + ", rows found " + std::to_string(rows));
    // A counter behind the numbers in use is worked around by writers, but worth knowing.
    if (!autoNumbers.empty() && std::int32_t(def->autoNumber) < largestNumber)
        warn(name + ": autonumber counter " + std::to_string(std::int32_t(def->autoNumber)) +
             " is behind the largest number in use, " + std::to_string(largestNumber));
    for (std::size_t i = 0; i < indexes; ++i) {
        std::string index = name + ", index " + std::to_string(def->realIndexes[i].number);
        for (const LogicalIndex& l : def->logicalIndexes)
            if (l.realIndex == def->realIndexes[i].number) {
                index = name + ", index " + toUtf8(l.name);
                break;
            }
        if (keyFault[i]) {
            fault(index + ": " + *keyFault[i]);
            continue;
        }
        checkIndex(index, def->realIndexes[i], expected[i], keysKnown[i]);
    }
}

// The maps a writer reads: the free-space maps must decode, and so must a column's long-value maps.
void TableCheck::checkMaps(const std::string& name, const TableDef& def) {
    if (auto free = readUsageMap(pager_, def.freePagesMap); !free)
        fault(name + ": free-space map: " + free.error().message);
    for (const Column& c : def.columns) {
        if (!c.isLongValue()) continue;
        const std::string column = name + ", long values of " + toUtf8(c.name);
        if (auto free = readUsageMap(pager_, c.longValueMaps.free); !free)
            fault(column + ": free-space map: " + free.error().message);
        if (auto used = readUsageMap(pager_, c.longValueMaps.used); !used) fault(column + ": " + used.error().message);
    }
}

// A column's long-value pages must be long-value pages (a writer adds to the last of them). Those a
// value was read from are known to be; only the others are read here.
void TableCheck::checkLongValuePages(const std::string& name, const TableDef& def) {
    Page page;
    for (const Column& c : def.columns) {
        if (!c.isLongValue()) continue;
        auto used = readUsageMap(pager_, c.longValueMaps.used);
        if (!used) continue;  // checkMaps said so
        for (std::uint32_t p : *used) {
            if (longValuePagesSeen_[p]) continue;
            if (!pager_.readInto(p, page) || page[0] != format::kPageData || pageOwner(page) != format::kLvalOwner) {
                fault(name + ", long values of " + toUtf8(c.name) + ": the map lists page " + std::to_string(p) +
                      ", which is not a long-value page");
                break;
            }
        }
    }
}

// The index holds one entry per row, with the key we would write; where we cannot make the key
// (another sort order, characters outside our tables), at least the rows must match.
void TableCheck::checkIndex(const std::string& name, const RealIndex& index, std::vector<IndexEntry>& expected,
                            bool keysKnown) {
    std::vector<IndexEntry> actual;
    // The tree's shape too: links, tail pages and parent entries are what index readers follow.
    if (auto shape = inspectIndex(pager_, index, &actual); !shape) {
        fault(name + ": " + shape.error().message);
        // Its entries may still read, and be held against the rows.
        auto entries = readIndexEntries(pager_, index);
        if (!entries) return;
        actual = std::move(*entries);
    }
    if (!keysKnown) {
        warn(name + ": keys not verified (a column type or sort order we do not encode)");
        for (IndexEntry& e : expected) e.key.clear();
        for (IndexEntry& e : actual) e.key.clear();
        std::sort(actual.begin(), actual.end(), entryBefore);
    } else if (index.unique()) {
        for (std::size_t i = 1; i < actual.size(); ++i)
            if (actual[i - 1].key == actual[i].key && !isNullKey(index, actual[i].key)) {
                fault(name + ": unique index holds a key twice");
                break;
            }
    }
    // Rows are mostly stored in key order already: then the sort has nothing to do.
    if (!std::is_sorted(expected.begin(), expected.end(), entryBefore))
        std::sort(expected.begin(), expected.end(), entryBefore);
    std::size_t missing = 0, extra = 0;
    RowPointer firstMissing, firstExtra;
    for (std::size_t e = 0, a = 0; e < expected.size() || a < actual.size();) {
        const auto order = e == expected.size() ? std::strong_ordering::greater
                           : a == actual.size() ? std::strong_ordering::less
                                                : compareEntries(expected[e], actual[a]);
        if (order == 0) {
            ++e, ++a;
        } else if (order < 0) {
            if (missing++ == 0) firstMissing = expected[e].row;
            ++e;
        } else {
            if (extra++ == 0) firstExtra = actual[a].row;
            ++a;
        }
    }
    if (missing)
        fault(name + ": " + std::to_string(missing) + " row(s) without their entry, first at row " + at(firstMissing));
    if (extra)
        fault(name + ": " + std::to_string(extra) + " entr(ies) matching no row, first pointing at " + at(firstExtra));
}

void TableCheck::finish() {
    std::sort(longValueRows_.begin(), longValueRows_.end());
    for (std::size_t i = 1; i < longValueRows_.size(); ++i)
        if (longValueRows_[i].first == longValueRows_[i - 1].first)
            fault(names_[longValueRows_[i].second] + ": long-value row " + at(longValueRows_[i].first) +
                  " is used by two values");
    longValueRows_.clear();
}

Result<void> refuseDamage(Pager& pager, const std::vector<std::pair<std::string, std::uint32_t>>& tables) {
    std::vector<Finding> findings;
    TableCheck check(pager, findings);
    for (const auto& [name, tdefPage] : tables) check.walk(name, tdefPage);
    check.finish();
    for (const Finding& f : findings)
        if (f.severity == Finding::Severity::Fault) return makeError(Errc::Damaged, f.message);
    return {};
}

}  // namespace jet
