// The conversions each platform brings (iconv on Linux, the code page 936 tables of Windows) under
// the portable part in Codepage.cpp, which handles ASCII and the UTF-16LE byte form itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Text.h"

namespace platform::convert {

// Strict (`strict` true): false on the first sequence that does not decode or a character the
// target lacks. Lenient: always true; what does not decode becomes U+FFFD, a character CP936 lacks
// becomes '?', one mark per UTF-8 character, per CP936 byte that starts no character, per UTF-16
// unit. `out` is written only on success.
bool cp936ToUtf8(std::string_view text, std::string& out, bool strict);
bool utf8ToCp936(std::string_view utf8, Text& out, bool strict);
bool cp936ToUtf16(std::string_view text, std::u16string& out, bool strict);
bool utf16ToCp936(std::u16string_view utf16, Text& out, bool strict);
bool utf8ToUtf16(std::string_view utf8, std::u16string& out, bool strict);

// How many bytes a lenient conversion steps over at `rest`, which starts with a UTF-8 sequence that
// did not convert: the length its lead byte announces, cut at the first byte that continues nothing.
std::size_t badUtf8Length(std::string_view rest);

}  // namespace platform::convert
