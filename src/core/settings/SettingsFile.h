// The user's settings: section "config" of "data\set.ini" in the program folder. Every call reads
// or writes the file at that moment; nothing is kept in memory between calls.
#pragma once

#include <optional>

#include "platform/Text.h"

class SettingsFile {
public:
    // The stored text byte for byte; the fallback when the file, the section or the key is missing.
    // Nullopt when the file is there but cannot be read or decoded (not a regular file, too large,
    // an I/O error): never to be taken for a missing value.
    static std::optional<Text> readIfReadable(const Text& key, const Text& fallback = {});
    // The same, with an unreadable file giving the fallback: for the flags, whose fallbacks are safe.
    static Text read(const Text& key, const Text& fallback = {});
    // Replaces or adds the key, keeping the rest of the file, its encoding and its line ends.
    // Failures go unnoticed by design (a missing "data" folder, a read-only file, a file that
    // cannot be read, which is never replaced); the folder is never created.
    static void write(const Text& key, const Text& value);

    static Text path();  // built afresh from the program folder on each call
};
