// The current user's hive itself. Names and texts are CP936, converted with code page 936; a value
// that does not convert strictly reads as missing, as on Linux.
#include <windows.h>

#include "platform/Registry.h"

#include "platform/Codepage.h"
#include "platform/windows/WideText.h"

namespace platform::registry {
namespace {

using windows::wideFromCp936;

class Key {
public:
    Key(const std::wstring& path, REGSAM access, bool create) {
        const LONG rc =
            create ? RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, access, nullptr, &key_, nullptr)
                   : RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, access, &key_);
        if (rc != ERROR_SUCCESS) key_ = nullptr;
    }
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

}  // namespace

std::string storePath() { return "HKEY_CURRENT_USER"; }

Text readText(const Text& key, const Text& valueName) {
    std::wstring path, name;
    if (!wideFromCp936(key, path) || !wideFromCp936(valueName, name)) return {};
    Key opened(path, KEY_QUERY_VALUE, false);
    if (!opened.get()) return {};
    // The value may change between asking its size and reading it: ask again while it grows.
    std::wstring data(64, L'\0');
    DWORD type = 0;
    for (;;) {
        DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        const LONG rc =
            RegQueryValueExW(opened.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes);
        if (rc == ERROR_MORE_DATA) {
            data.resize(bytes / sizeof(wchar_t) + 1);
            continue;
        }
        if (rc != ERROR_SUCCESS) return {};
        data.resize(bytes / sizeof(wchar_t));
        break;
    }
    // An expandable string is read as written (its %VARIABLE% marks unexpanded).
    if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
    while (!data.empty() && data.back() == L'\0') data.pop_back();
    Text text;
    if (!utf16ToCp936(std::u16string(data.begin(), data.end()), text)) return {};
    return text;
}

bool writeText(const Text& key, const Text& valueName, const Text& value) {
    std::wstring path, name, data;
    if (!wideFromCp936(key, path) || !wideFromCp936(valueName, name) || !wideFromCp936(value, data)) return false;
    Key opened(path, KEY_SET_VALUE, true);
    if (!opened.get()) return false;
    const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));  // with its terminating zero
    return RegSetValueExW(opened.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), bytes) ==
           ERROR_SUCCESS;
}

bool deleteValue(const Text& key, const Text& valueName) {
    std::wstring path, name;
    if (!wideFromCp936(key, path) || !wideFromCp936(valueName, name)) return false;
    Key opened(path, KEY_SET_VALUE, false);
    return opened.get() && RegDeleteValueW(opened.get(), name.c_str()) == ERROR_SUCCESS;
}

}  // namespace platform::registry
