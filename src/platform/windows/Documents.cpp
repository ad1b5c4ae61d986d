#include <windows.h>

#include "platform/Documents.h"
// windows.h first
#include <shlobj.h>

#include <string>

#include "platform/Codepage.h"
#include "platform/Registry.h"

namespace platform {
namespace {

// FOLDERID_Documents, spelled out so that no GUID library is linked for one constant.
const GUID kDocumentsFolder = {0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};

std::u16string withoutTrailingSeparators(std::u16string path) {
    while (path.size() > 1 && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
    return path;
}

std::u16string expanded(const std::u16string& path) {
    if (path.find(u'%') == std::u16string::npos) return path;
    const auto* source = reinterpret_cast<const wchar_t*>(path.c_str());
    const DWORD n = ExpandEnvironmentStringsW(source, nullptr, 0);
    if (n == 0) return path;
    std::wstring out(n, L'\0');
    const DWORD written = ExpandEnvironmentStringsW(source, out.data(), n);
    if (written == 0 || written > n) return path;
    out.resize(written - 1);  // without its terminating zero
    return std::u16string(out.begin(), out.end());
}

}  // namespace

Path documentsFolder() {
    const Text personal =
        registry::readText("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Personal");
    std::u16string units;
    std::string folder;
    if (!personal.empty() && cp936ToUtf16(personal, units) &&
        utf16ToUtf8(withoutTrailingSeparators(expanded(units)), folder) && !folder.empty())
        return Path(folder);
    PWSTR known = nullptr;
    if (SHGetKnownFolderPath(kDocumentsFolder, 0, nullptr, &known) != S_OK) {
        CoTaskMemFree(known);
        return {};
    }
    const std::wstring path(known);
    CoTaskMemFree(known);
    units = withoutTrailingSeparators(std::u16string(path.begin(), path.end()));
    if (utf16ToUtf8(units, folder)) return Path(folder);
    return {};
}

}  // namespace platform
