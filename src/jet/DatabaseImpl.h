// What a Database holds; shared by the files that implement its operations.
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

}  // namespace jet
