// What `check` verifies of one table, in one walk: the maps its definition names, its data pages and
// rows with their long values, and every index against the rows, the index pages' own links
// included. Database::check walks every table with it; a write walks the table it changes and the
// catalog it finds that table through, once per transaction, and refuses a table with a fault. So
// check and the writers never disagree about what is damage, and the walk is written once.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Database.h"
#include "Index.h"
#include "Pager.h"
#include "Result.h"
#include "TableDef.h"

namespace jet {

class TableCheck {
public:
    // Findings are added to `findings`. The caller holds a ReadLock or a transaction.
    TableCheck(Pager& pager, std::vector<Finding>& findings);

    // Walks the table called `name` (for the messages) whose definition starts at `tdefPage`.
    void walk(const std::string& name, std::uint32_t tdefPage);
    // After the last table: no long-value row serves two values, within a table or across them.
    void finish();

    // Whether the usage map of a table walked lists the page.
    bool mapped(std::uint32_t page) const { return page < mapped_.size() && mapped_[page]; }

private:
    void fault(std::string message);
    void warn(std::string message);
    void checkMaps(const std::string& name, const TableDef& def);
    void checkLongValuePages(const std::string& name, const TableDef& def);
    void checkIndex(const std::string& name, const RealIndex& index, std::vector<IndexEntry>& expected, bool keysKnown);

    Pager& pager_;
    std::vector<Finding>& findings_;
    std::vector<bool> mapped_;              // by page number
    std::vector<bool> longValuePagesSeen_;  // long-value pages a value was read from
    // Every long-value row a value was read from, with the table that holds the value.
    std::vector<std::pair<RowPointer, std::size_t>> longValueRows_;
    std::vector<std::string> names_;  // of the tables walked
};

// For a write: Errc::Damaged with the first fault TableCheck finds in these tables (name and first
// tdef page each), else nothing.
Result<void> refuseDamage(Pager& pager, const std::vector<std::pair<std::string, std::uint32_t>>& tables);

}  // namespace jet
