// The program's texts (CP936) and paths (UTF-8) to the UTF-16 of the wide Windows APIs, for the
// adapters that hand one to such a call. Strict: false on bytes that are not valid in their encoding.
#pragma once

#include <string>
#include <string_view>

#include "platform/Codepage.h"

namespace platform::windows {

inline bool wideFromCp936(std::string_view text, std::wstring& out) {
    std::u16string units;
    if (!cp936ToUtf16(text, units)) return false;
    out.assign(units.begin(), units.end());
    return true;
}

inline bool wideFromUtf8(std::string_view text, std::wstring& out) {
    if (!isValidUtf8(text)) return false;
    const std::u16string units = utf8ToUtf16(text);
    out.assign(units.begin(), units.end());
    return true;
}

// UTF-16 from a wide call back to UTF-8; false on a lone surrogate, which UTF-8 cannot carry.
inline bool utf8FromWide(std::wstring_view wide, std::string& out) {
    return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()), out);
}

}  // namespace platform::windows
