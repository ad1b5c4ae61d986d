// Code page 936 to the UTF-16 of the wide Windows APIs, for the adapters that hand a text to one.
// Always code page 936, never the system's; strict: false on bytes that are not valid CP936.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace platform::windows {

inline bool wideFromCp936(std::string_view text, std::wstring& out) {
    out.clear();
    if (text.empty()) return true;
    const int size = static_cast<int>(text.size());
    if (static_cast<std::size_t>(size) != text.size()) return false;
    const int needed = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (needed <= 0) return false;
    out.resize(static_cast<std::size_t>(needed));
    return MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), needed) == needed;
}

}  // namespace platform::windows
