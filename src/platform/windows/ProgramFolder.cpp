#include <windows.h>

#include "platform/ProgramFolder.h"

#include <string>

#include "platform/Codepage.h"

namespace platform {

std::optional<Text> programFolder() {
    // The name may be longer than MAX_PATH: the buffer grows until the whole name fits.
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (n == 0) return Text();
        if (n < exe.size()) {
            exe.resize(n);
            break;
        }
        if (exe.size() >= 32768) return Text();  // longer than any Windows path
        exe.resize(exe.size() * 2);
    }
    const auto separator = exe.find_last_of(L"\\/");
    const std::wstring folder = separator == std::wstring::npos ? std::wstring(L".") : exe.substr(0, separator);
    Text named;
    if (!utf16ToCp936(std::u16string(folder.begin(), folder.end()), named)) return std::nullopt;
    return named;
}

// A Windows program keeps its data beside itself.
std::optional<Text> dataHome(const Text& programFolder) { return programFolder; }

std::optional<Text> systemProgramFolder() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    Text named;
    if (!utf16ToCp936(std::u16string_view(reinterpret_cast<const char16_t*>(folder), length), named))
        return std::nullopt;
    return named;
}
}  // namespace platform
