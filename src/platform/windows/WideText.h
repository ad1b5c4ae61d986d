// Code page 936 to the UTF-16 of the wide Windows APIs, for the adapters that hand a text to one.
// Strict: false on bytes that are not valid CP936 (platform::cp936ToUtf16's rules).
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

}  // namespace platform::windows
