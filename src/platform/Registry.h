// The current user's hive (HKEY_CURRENT_USER) on Linux: one file in the text form of a registry
// export (UTF-8), under $XDG_CONFIG_HOME (else $HOME/.config). Keys and value names match without
// regard to ASCII case, as the registry does. Every change rewrites the file whole, under a lock
// that serialises the programs of the project.
#pragma once

#include <string>

#include "platform/Text.h"

namespace platform::registry {

// key is relative to HKEY_CURRENT_USER, e.g. "Software\Microsoft\Terminal Server Client\Default".
Text readText(const Text& key, const Text& valueName);  // empty when missing
bool writeText(const Text& key, const Text& valueName, const Text& value);
bool deleteValue(const Text& key, const Text& valueName);  // false when there was none
// Where the store lives for the current environment (UTF-8).
std::string storePath();

}  // namespace platform::registry
