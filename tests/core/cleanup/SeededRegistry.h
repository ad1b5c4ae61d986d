// Registry values the cleanup tests plant: the client's ten recent servers (and an eleventh), and
// values beside them that must stay.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Registry.h"

namespace seeded {

inline constexpr char kRecentKey[] = "Software\\Microsoft\\Terminal Server Client\\Default";
inline constexpr char kServersKey[] = "Software\\Microsoft\\Terminal Server Client\\Servers\\127.0.0.1";
inline constexpr char kOtherKey[] = "Software\\Corvalt\\Default";

// Every value planted, with the value each one holds.
inline std::map<std::pair<std::string, std::string>, Text> values() {
    std::map<std::pair<std::string, std::string>, Text> planted;
    for (int i = 0; i <= 10; ++i) planted[{kRecentKey, "MRU" + std::to_string(i)}] = "127.0.0." + std::to_string(i + 1);
    planted[{kRecentKey, "MRUList"}] = "kept";
    planted[{kServersKey, "UsernameHint"}] = "admin";
    planted[{kOtherKey, "MRU0"}] = "127.0.0.99";
    return planted;
}

inline bool plant() {
    bool ok = true;
    for (const auto& [where, value] : values())
        ok = platform::registry::writeText(where.first, where.second, value) && ok;
    return ok;
}

// The names of the planted values that are gone now.
inline std::vector<std::string> gone() {
    std::vector<std::string> names;
    for (const auto& [where, value] : values())
        if (platform::registry::readText(where.first, where.second) != value)
            names.push_back(where.first + "\\" + where.second);
    return names;
}

// MRU0 to MRU9 of the client's key, and nothing else: what the cleanup removes.
inline std::vector<std::string> recentServers() {
    std::vector<std::string> names;
    for (const auto& [where, value] : values())
        if (where.first == kRecentKey && where.second.size() == 4 && where.second.starts_with("MRU"))
            names.push_back(where.first + "\\" + where.second);
    return names;
}

}  // namespace seeded
