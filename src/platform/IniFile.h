// Windows INI files, our own reader and writer, reading as Windows reads them: section and key
// names match without regard to ASCII letter case (the bytes of two-byte CP936 characters are never
// folded), blanks (spaces, tabs) around names and values are ignored, and one pair of enclosing
// quotes, single or double, is taken off a value. A write changes the one value and keeps every
// other byte of the file, line ends included, and the blanks and quotes around the value it
// replaces; a value that would otherwise not read back as it is (blanks at its ends, enclosing
// quotes of its own) is written in double quotes.
//
// Syntax: lines end at CR LF, LF or CR alone; new lines take the line end of the file's first line.
// A line "key=value" splits at the first '='. Duplicate sections or keys: the first one wins. Key
// lines before any section belong to no section and are never found. Lines starting with ';' and
// lines without '=' are kept, not read. A value ends at a NUL byte, as Windows reads it: the rest
// of its line is kept, not read.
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
// the section, an empty name, a NUL byte in the value): a value that would forge other lines, or
// would not read back whole, is refused whole.
std::optional<std::string> iniStore(std::string_view contents, std::string_view section, std::string_view key,
                                    std::string_view value);

// The form a file is kept in. Without a byte-order mark a file is CP936 and taken byte for byte;
// with one it is UTF-8, UTF-16LE or UTF-16BE, as editors on Windows save it, and is worked on as
// CP936 text and written back in its own encoding, mark included.
enum class IniEncoding { Cp936, Utf8, Utf16Le, Utf16Be };
struct IniText {
    IniEncoding encoding = IniEncoding::Cp936;
    std::string text;  // CP936, without the mark
};
// Nullopt when the bytes are not valid in the encoding their mark names (an odd number of UTF-16
// bytes included) or hold a character CP936 lacks.
std::optional<IniText> iniDecode(std::string_view bytes);
// Nullopt when the text is not valid CP936 and so cannot be put into a marked encoding.
std::optional<std::string> iniEncode(const IniText& file);

// On a file. A missing file reads as absent. Nullopt when the file is there but cannot be read
// (not a regular file, larger than kMostReadBytes, an I/O error) or decoded.
std::optional<Text> readIniValueIfReadable(const Path& path, const Text& section, const Text& key,
                                           const Text& fallback = {});
// The same, with an unreadable file read as absent too: for values whose loss is harmless.
Text readIniValue(const Path& path, const Text& section, const Text& key, const Text& fallback = {});
// Lands whole (writeWholeFile) in the file's own encoding and line ends; never creates a missing
// folder. False when nothing was written: a file that is there but cannot be read or decoded, or
// that would not come out byte for byte the same when encoded again, is never replaced.
bool writeIniValue(const Path& path, const Text& section, const Text& key, const Text& value);

}  // namespace platform
