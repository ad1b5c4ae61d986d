// Stands in for the Remote Desktop client in the program's folder during the end-to-end run.
// Every start appends one line to %CORVALT_FAKE_CLIENT_LOG% (UTF-8): its command line as the
// system gave it, a tab, and its working folder. Started without arguments (the program's "添加主机")
// it does what the real client does when the user connects: it saves "Default.rdp" (UTF-16LE with
// a byte-order mark) in %CORVALT_FAKE_CLIENT_SAVE_TO% with %CORVALT_FAKE_CLIENT_ADDRESS% and
// %CORVALT_FAKE_CLIENT_USER%, and lists the address as the most recent server in the registry.
// With %CORVALT_FAKE_CLIENT_HOLD% set it then stays until that file exists (at most two minutes),
// as a user still connected would.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring env(const wchar_t* name) {
    wchar_t buffer[4096];
    const DWORD size = GetEnvironmentVariableW(name, buffer, 4096);
    return size > 0 && size < 4096 ? std::wstring(buffer, size) : std::wstring();
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

bool writeFile(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    return ok;
}

void appendLog(const std::wstring& line) {
    const std::wstring path = env(L"CORVALT_FAKE_CLIENT_LOG");
    if (path.empty()) return;
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string bytes = utf8(line) + "\n";
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

void saveSettings() {
    const std::wstring address = env(L"CORVALT_FAKE_CLIENT_ADDRESS");
    const std::wstring text = L"screen mode id:i:1\r\nfull address:s:" + address + L"\r\nusername:s:" +
                              env(L"CORVALT_FAKE_CLIENT_USER") + L"\r\n";
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    writeFile(env(L"CORVALT_FAKE_CLIENT_SAVE_TO") + L"\\Default.rdp", bytes);

    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Terminal Server Client\\Default", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        RegSetValueExW(key, L"MRU0", 0, REG_SZ, reinterpret_cast<const BYTE*>(address.c_str()),
                       DWORD((address.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
}

}  // namespace

int wmain(int argc, wchar_t**) {
    wchar_t folder[MAX_PATH * 4] = {};
    GetCurrentDirectoryW(MAX_PATH * 4, folder);
    appendLog(std::wstring(GetCommandLineW()) + L"\t" + folder);
    if (argc == 1) saveSettings();
    const std::wstring hold = env(L"CORVALT_FAKE_CLIENT_HOLD");
    for (int waited = 0; !hold.empty() && waited < 120000 && GetFileAttributesW(hold.c_str()) == INVALID_FILE_ATTRIBUTES;
         waited += 50)
        Sleep(50);
    return 0;
}
