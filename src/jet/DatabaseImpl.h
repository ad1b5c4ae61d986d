// What a Database holds; shared by the files that implement its operations, and the way in for
// the engine's tests and tools that work below the public interface.
#pragma once

#include <memory>

#include "Database.h"
#include "Header.h"
#include "Pager.h"

namespace jet {

struct Database::Impl {
    std::unique_ptr<Pager> pager;
    Header header;
    OpenOptions options;
};

struct DatabaseAccess {
    static Database::Impl& impl(Database& db) { return *db.impl_; }
};

// The pager under an open database.
inline Pager& pagerOf(Database& db) { return *DatabaseAccess::impl(db).pager; }

}  // namespace jet
