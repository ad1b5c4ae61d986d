// The tables every new database starts with: Jet's four system tables and the host table "RD",
// and a fresh database built from them.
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

// Writes a whole new database created at `created` (an Access date) into `pager`, which holds an
// empty file and a transaction. Apart from the date the bytes are always the same.
Result<void> writeNewDatabase(Pager& pager, double created);

}  // namespace jet::systables
