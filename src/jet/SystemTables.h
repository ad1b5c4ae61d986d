// The tables every new database starts with: Jet's four system tables and the host table "RD",
// and the pages of a fresh database built from them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "Pager.h"
#include "Result.h"
#include "TableDefWriter.h"

namespace jet::systables {

constexpr std::u16string_view kHostTable = u"RD";

TableSpec msysObjects();
TableSpec msysAces();
TableSpec msysQueries();
TableSpec msysRelationships();
TableSpec hostTable();

// Every page of a new database created at `created` (an Access date), page 0 first. Database::create
// writes them; apart from the date the bytes are always the same.
Result<std::vector<Page>> newDatabasePages(double created);

}  // namespace jet::systables
