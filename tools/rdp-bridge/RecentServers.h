// The client's list of recently used servers: values MRU0 (newest) to MRU9 of
// rdp::kRecentServersKey in the per-user registry store.
#pragma once

#include <vector>

#include "platform/Text.h"

namespace bridge {

// Puts server first; the others move down one place in their order, gaps close, an entry for the
// same server (ASCII letter case aside) is not kept twice, and what falls past MRU9 is dropped.
// False when the store could not be written.
bool recordRecentServer(const Text& server);

// MRU0 to MRU9 as they stand, empty values left out.
std::vector<Text> recentServers();

}  // namespace bridge
