// UTF-8 and UTF-16 without a detour through code page 936 (which lacks characters).
#pragma once

#include <string>
#include <string_view>

namespace bridge {

bool isValidUtf8(std::string_view bytes);
// Lenient: a sequence that does not decode becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace bridge
