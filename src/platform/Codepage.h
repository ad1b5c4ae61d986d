// Code page 936 at the edges: UTF-8 for file names and the registry file, UTF-16 for the database
// and the GUI. One converter per direction and thread, reused from call to call.
// Valid CP936 text round-trips byte for byte (0x80 is the euro sign).
#pragma once

#include <string>
#include <string_view>

#include "platform/Text.h"

namespace platform {

// Strict conversions: false (and `out` untouched) when the input is not valid in its encoding or
// holds a character the other side lacks.
bool cp936ToUtf8(std::string_view text, std::string& out);
bool utf8ToCp936(std::string_view utf8, Text& out);
bool cp936ToUtf16(std::string_view text, std::u16string& out);
bool utf16ToCp936(std::u16string_view utf16, Text& out);

// Lenient conversions for display and storage: a byte sequence that does not decode becomes
// U+FFFD, a character CP936 lacks becomes '?'.
std::string toUtf8(std::string_view text);
Text fromUtf8(std::string_view utf8);
std::u16string toUtf16(std::string_view text);
Text fromUtf16(std::u16string_view utf16);

// The UTF-16LE byte form of files and the registry export: no byte-order mark is added or taken
// off here; a trailing odd byte is dropped.
std::u16string utf16FromLeBytes(std::string_view bytes);
std::string utf16ToLeBytes(std::u16string_view text);

// UTF-8 and UTF-16 directly, for text that need not fit CP936.
bool isValidUtf8(std::string_view bytes);
std::u16string utf8ToUtf16(std::string_view utf8);  // lenient: U+FFFD for what does not decode
bool utf16ToUtf8(std::u16string_view utf16, std::string& out);  // strict: false on a lone surrogate
void appendUtf8(std::string& out, char32_t code);  // one code point (below 0x110000, no surrogate)

}  // namespace platform
