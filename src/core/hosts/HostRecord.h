// One host of table "RD", as the list shows it and as the import stores it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Text.h"

// A listed host: the fields the list shows, and its ID, the only link back to its database row.
struct HostRow {
    std::int32_t id = 0;
    Text host, port, account, abstract;  // a field without value reads as the empty text
};

// What the list holds, in the order table "RD" gives its rows.
using HostRows = std::vector<HostRow>;

// A new host. A field left out (nullopt) is stored without value, not as an empty text.
struct HostRecord {
    std::optional<Text> host, port, account;
    Text abstract;
    Text remarks;  // the whole text of the host's settings file
};
