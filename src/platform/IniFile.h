// Windows INI files, our own reader and writer. Section and key names match without regard to
// ASCII letter case (the bytes of two-byte CP936 characters are never folded); values come back
// byte for byte, neither trimmed nor unquoted. A write changes the one value and keeps every other
// byte of the file, line ends included.
//
// Syntax: a line "key=value" splits at the first '='; the key part is compared after trimming
// blanks, the value is every byte after the '=' up to the line end (a CR before LF belongs to the
// line end). Duplicate sections or keys: the first one wins. Key lines before any section belong
// to no section and are never found. Lines starting with ';' and lines without '=' are kept, not read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Text.h"

namespace platform {

// On the contents of a file, so the parser is testable and fuzzable without files.
std::optional<Text> iniLookup(std::string_view contents, std::string_view section, std::string_view key);
// The contents with the value stored: the first matching key replaced, or the key appended at the
// end of the first matching section, or the section appended at the end. Empty when the names or
// the value cannot be stored (a line break anywhere, '=' or blanks at the ends of the key, ']' in
// the section, an empty name): a value that would forge other lines is refused whole.
std::optional<std::string> iniStore(std::string_view contents, std::string_view section, std::string_view key,
                                    std::string_view value);

// On a file: a missing or unreadable file reads as absent.
Text readIniValue(const Text& path, const Text& section, const Text& key, const Text& fallback = {});
// Lands whole (writeWholeFile); never creates a missing folder. False when nothing was written.
bool writeIniValue(const Text& path, const Text& section, const Text& key, const Text& value);

}  // namespace platform
