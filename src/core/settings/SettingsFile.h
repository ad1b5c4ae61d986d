// The user's settings: section "config" of "set.ini" in the data folder (AppPaths::dataHome's
// "data"). Every call reads or writes the file at that moment; nothing is kept in memory between
// calls.
#pragma once

#include <optional>

#include "platform/Text.h"

namespace settings {

// The keys of section "config".
inline constexpr const char* kConsole = "Console";  // normal logins open the console session
inline constexpr const char* kClear = "Clear";      // closing the program wipes the client's traces
inline constexpr const char* kPassword = "Password";
// Hosts that do not answer ping get their Remote Desktop port tried; off unless "1".
inline constexpr const char* kPortCheck = "PortCheck";

// The one rule for a flag, for whoever shows it and whoever acts on it: on exactly when it holds
// "1". A missing file or key, the empty text, "0", "2" or " 1" are all off.
bool isOn(const Text& key);
inline bool isOnValue(const Text& stored) { return stored == "1"; }
// How a flag is written.
inline Text flagValue(bool on) { return on ? "1" : "0"; }

// The stored text byte for byte; the fallback when the file, the section or the key is missing.
// Nullopt when the file is there but cannot be read or decoded (not a regular file, too large, an
// I/O error): never to be taken for a missing value.
std::optional<Text> readIfReadable(const Text& key, const Text& fallback = {});
// The same, with an unreadable file giving the fallback: for the flags, whose fallbacks are safe.
Text read(const Text& key, const Text& fallback = {});
// Replaces or adds the key, keeping the rest of the file, its encoding and its line ends. False
// when it could not (a missing "data" folder, a read-only file or folder, a full disk, a file that
// cannot be read, which is never replaced): the file is then as it was. The folder is never
// created.
bool write(const Text& key, const Text& value);

Path path();  // built afresh from the data folder on each call

}  // namespace settings
