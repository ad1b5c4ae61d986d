#include <windows.h>

#include "platform/ProgramFolder.h"
// windows.h first
#include <shlobj.h>

#include <random>
#include <string>

#include "platform/windows/WideText.h"

namespace platform {
namespace {

// FOLDERID_LocalAppData, spelled out so that no GUID library is linked for one constant.
const GUID kLocalAppDataFolder = {0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};

// Whether this user may create files in the folder, asked of the file system itself: access lists,
// read-only media and shares answer alike. The probe file goes away when its handle closes.
bool mayWriteIn(const std::wstring& folder) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    std::random_device random;
    const std::wstring probe = folder + L"\\.write-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(random());
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

std::wstring knownFolder(const GUID& id) {
    PWSTR known = nullptr;
    std::wstring folder;
    if (SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &known) == S_OK) folder = known;
    CoTaskMemFree(known);
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder;
}

}  // namespace

std::optional<Path> programFolder() {
    // The name may be longer than MAX_PATH: the buffer grows until the whole name fits.
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (n == 0) return Path();
        if (n < exe.size()) {
            exe.resize(n);
            break;
        }
        if (exe.size() >= 32768) return Path();  // longer than any Windows path
        exe.resize(exe.size() * 2);
    }
    const auto separator = exe.find_last_of(L"\\/");
    const std::wstring folder = separator == std::wstring::npos ? std::wstring(L".") : exe.substr(0, separator);
    std::string named;
    if (!windows::utf8FromWide(folder, named)) return std::nullopt;
    return Path(named);
}

std::optional<Path> dataHome(const Path& programFolder) {
    std::wstring beside;
    if (windows::wideFromUtf8((programFolder + "\\data").utf8(), beside) && mayWriteIn(beside)) return programFolder;
    const std::wstring local = knownFolder(kLocalAppDataFolder);
    if (local.empty()) return std::nullopt;
    const std::wstring own = local + L"\\Corvalt";
    // A failure shows as the database that cannot be opened.
    CreateDirectoryW(own.c_str(), nullptr);
    CreateDirectoryW((own + L"\\data").c_str(), nullptr);
    std::string named;
    if (!windows::utf8FromWide(own, named)) return std::nullopt;
    return Path(named);
}

std::optional<Path> systemProgramFolder() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    std::string named;
    if (!windows::utf8FromWide(std::wstring_view(folder, length), named)) return std::nullopt;
    return Path(named);
}
}  // namespace platform
