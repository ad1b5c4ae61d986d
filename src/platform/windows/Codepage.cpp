// Placeholder until the Windows adapter lands.
#include "platform/Codepage.h"
namespace platform {
std::u16string utf16FromLeBytes(std::string_view) { return {}; }
std::string utf16ToLeBytes(std::u16string_view) { return {}; }
bool cp936ToUtf8(std::string_view, std::string&) { return false; }
bool utf8ToCp936(std::string_view, Text&) { return false; }
bool cp936ToUtf16(std::string_view, std::u16string&) { return false; }
bool utf16ToCp936(std::u16string_view, Text&) { return false; }
std::string toUtf8(std::string_view) { return {}; }
Text fromUtf8(std::string_view) { return {}; }
std::u16string toUtf16(std::string_view) { return {}; }
Text fromUtf16(std::u16string_view) { return {}; }
bool isValidUtf8(std::string_view) { return false; }
std::u16string utf8ToUtf16(std::string_view) { return {}; }
}  // namespace platform
