// Placeholder until the Windows adapter lands.
#include "platform/ProgramFolder.h"

#include <windows.h>

#include "platform/Codepage.h"
namespace platform {
std::optional<Text> programFolder() { return std::nullopt; }

std::optional<Text> systemProgramFolder() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    Text named;
    if (!utf16ToCp936(std::u16string_view(reinterpret_cast<const char16_t*>(folder), length), named)) return std::nullopt;
    return named;
}
}  // namespace platform
