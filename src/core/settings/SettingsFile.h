// The user's settings: section "config" of "data\set.ini" in the program folder. Every call reads
// or writes the file at that moment; nothing is kept in memory between calls.
#pragma once

#include "platform/Text.h"

class SettingsFile {
public:
    // The stored text byte for byte; the fallback when the file, the section or the key is missing.
    static Text read(const Text& key, const Text& fallback = {});
    // Replaces or adds the key, keeping the rest of the file. Failures go unnoticed by design (a
    // missing "data" folder, a read-only file); the folder is never created.
    static void write(const Text& key, const Text& value);

    static Text path();  // built afresh from the program folder on each call
};
