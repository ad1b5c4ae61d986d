// The store is the text a registry export writes:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Example]
//   "Name"="C:\\Folder\\File"
//   "Lines"=hex(1):41,00,0d,00,0a,00,00,00
//
// Strings escape '\' and '"'; a string holding control characters is written as hex(1) (UTF-16LE
// with its terminating zero), which an export uses for such values too. Values of other kinds are
// kept as they stand and never read as text.
#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Codepage.h"
#include "platform/FileSystem.h"

namespace platform::registry {
namespace {

const char kHeader[] = "Windows Registry Editor Version 5.00";
const char kRoot[] = "HKEY_CURRENT_USER\\";

struct Value {
    std::string name;  // empty for the default value "@"
    std::string data;  // the text right of '=', continuation lines joined
};

struct Key {
    std::string path;  // inside the brackets
    std::vector<Value> values;
};

struct Hive {
    std::vector<std::string> preamble;  // anything before the first key but the header
    std::vector<Key> keys;
};

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

std::string configFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;  // relative values are invalid by the XDG rules
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config";
}

// Reads "..." with escapes from s at pos (on the opening quote); pos ends after the closing quote.
bool parseQuoted(std::string_view s, std::size_t& pos, std::string& out) {
    if (pos >= s.size() || s[pos] != '"') return false;
    out.clear();
    for (++pos; pos < s.size(); ++pos) {
        char c = s[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c == '\\' && pos + 1 < s.size()) c = s[++pos];
        out += c;
    }
    return false;
}

std::string quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

Hive parse(std::string_view text) {
    Hive hive;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A trailing backslash continues a hex list on the next line.
        if (!lines.empty() && !lines.back().empty() && lines.back().back() == '\\' &&
            lines.back().find("=hex") != std::string::npos) {
            lines.back().pop_back();
            std::size_t first = line.find_first_not_of(" \t");
            lines.back() += first == std::string::npos ? "" : line.substr(first);
        } else {
            lines.push_back(std::move(line));
        }
        start = end + 1;
    }
    for (const std::string& line : lines) {
        if (line.empty() || line == kHeader) continue;
        if (line.front() == '[' && line.back() == ']') {
            hive.keys.push_back({line.substr(1, line.size() - 2), {}});
            continue;
        }
        if (hive.keys.empty()) {
            hive.preamble.push_back(line);
            continue;
        }
        Value value;
        std::size_t pos = 0;
        if (line.front() == '@') {
            pos = 1;
        } else if (!parseQuoted(line, pos, value.name)) {
            continue;  // neither a value nor a key: a comment, dropped
        }
        if (pos >= line.size() || line[pos] != '=') continue;
        value.data = line.substr(pos + 1);
        hive.keys.back().values.push_back(std::move(value));
    }
    return hive;
}

std::string serialize(const Hive& hive) {
    std::string out = std::string(kHeader) + "\r\n\r\n";
    for (const std::string& line : hive.preamble) out += line + "\r\n";
    for (const Key& key : hive.keys) {
        out += "[" + key.path + "]\r\n";
        for (const Value& value : key.values)
            out += (value.name.empty() ? std::string("@") : quote(value.name)) + "=" + value.data + "\r\n";
        out += "\r\n";
    }
    return out;
}

// A value's text, or false when it holds no text.
bool decodeData(std::string_view data, std::string& utf8) {
    if (!data.empty() && data.front() == '"') {
        std::size_t pos = 0;
        return parseQuoted(data, pos, utf8);
    }
    std::string_view hex;
    if (data.substr(0, 7) == "hex(1):" || data.substr(0, 7) == "hex(2):")
        hex = data.substr(7);
    else
        return false;
    std::string bytes;
    std::size_t i = 0;
    while (i < hex.size()) {
        if (hex[i] == ',' || hex[i] == ' ') {
            ++i;
            continue;
        }
        if (i + 1 >= hex.size()) return false;
        char* end = nullptr;
        std::string pair(hex.substr(i, 2));
        long b = std::strtol(pair.c_str(), &end, 16);
        if (end != pair.c_str() + 2) return false;
        bytes += static_cast<char>(b);
        i += 2;
    }
    std::u16string units = utf16FromLeBytes(bytes);
    while (!units.empty() && units.back() == u'\0') units.pop_back();
    Text cp936;
    if (!utf16ToCp936(units, cp936)) return false;
    return cp936ToUtf8(cp936, utf8);
}

std::string encodeData(const std::string& utf8) {
    bool control = false;
    for (unsigned char c : utf8) control = control || c < 0x20 || c == 0x7F;
    if (!control) return quote(utf8);
    Text cp936;
    std::u16string units;
    utf8ToCp936(utf8, cp936);
    cp936ToUtf16(cp936, units);
    units.push_back(u'\0');
    static const char digits[] = "0123456789abcdef";
    std::string out = "hex(1):";
    std::size_t lineLength = out.size() + 8;
    bool first = true;
    for (unsigned char byte : utf16ToLeBytes(units)) {
        if (!first) out += ',';
        first = false;
        if (lineLength > 76) {  // exports wrap their hex lists at 80 columns
            out += "\\\r\n  ";
            lineLength = 2;
        }
        out += digits[byte >> 4];
        out += digits[byte & 15];
        lineLength += 3;
    }
    return out;
}

Key* findKey(Hive& hive, std::string_view path) {
    for (Key& key : hive.keys)
        if (sameName(key.path, path)) return &key;
    return nullptr;
}

enum class Loaded { Hive, Missing, Unreadable };

// The store through the bounded read: one that is there but cannot be read (a FIFO, a device, too
// large) is never taken for a missing one, so nothing replaces it.
Loaded load(Hive& hive) {
    std::string text;
    switch (readNativeFile(storePath(), text)) {
        case ReadFailure::None:
            hive = parse(text);
            return Loaded::Hive;
        case ReadFailure::Missing:
            return Loaded::Missing;
        default:
            return Loaded::Unreadable;
    }
}

// Serialises read-modify-write between processes.
class StoreLock {
public:
    StoreLock() {
        std::string folder = configFolder();
        ::mkdir(folder.c_str(), 0700);
        ::mkdir((folder + "/corvalt").c_str(), 0700);
        fd_ = ::open((storePath() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

bool names(const Text& key, const Text& valueName, std::string& path, std::string& name) {
    std::string k;
    if (!cp936ToUtf8(key, k) || !cp936ToUtf8(valueName, name)) return false;
    path = kRoot + k;
    return true;
}

}  // namespace

std::string storePath() { return configFolder() + "/corvalt/HKEY_CURRENT_USER.reg"; }

Text readText(const Text& key, const Text& valueName) {
    std::string path, name;
    Hive hive;
    if (!names(key, valueName, path, name) || load(hive) != Loaded::Hive) return {};
    Key* found = findKey(hive, path);
    if (!found) return {};
    for (const Value& value : found->values) {
        std::string utf8;
        Text text;
        if (sameName(value.name, name) && decodeData(value.data, utf8) && utf8ToCp936(utf8, text)) return text;
    }
    return {};
}

bool writeText(const Text& key, const Text& valueName, const Text& value) {
    std::string path, name, data;
    if (!names(key, valueName, path, name) || !cp936ToUtf8(value, data)) return false;
    StoreLock lock;
    Hive hive;
    if (load(hive) == Loaded::Unreadable) return false;
    Key* found = findKey(hive, path);
    if (!found) {
        hive.keys.push_back({path, {}});
        found = &hive.keys.back();
    }
    std::string encoded = encodeData(data);
    bool replaced = false;
    for (Value& v : found->values)
        if (sameName(v.name, name)) {
            v.data = encoded;
            replaced = true;
            break;
        }
    if (!replaced) found->values.push_back({name, encoded});
    return writeWholeNativeFile(storePath(), serialize(hive));
}

bool deleteValue(const Text& key, const Text& valueName) {
    std::string path, name;
    if (!names(key, valueName, path, name)) return false;
    StoreLock lock;
    Hive hive;
    if (load(hive) != Loaded::Hive) return false;
    Key* found = findKey(hive, path);
    if (!found) return false;
    for (auto it = found->values.begin(); it != found->values.end(); ++it)
        if (sameName(it->name, name)) {
            found->values.erase(it);
            return writeWholeNativeFile(storePath(), serialize(hive));
        }
    return false;
}

}  // namespace platform::registry
