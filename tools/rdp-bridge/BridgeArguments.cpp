#include "BridgeArguments.h"

#include <cctype>

#include "platform/Codepage.h"

namespace bridge {
namespace {

bool sameAscii(const std::string& a, const char* b) {
    std::string lower;
    for (unsigned char c : a) lower += static_cast<char>(std::tolower(c));
    return lower == b;
}

bool endsWithRdp(const std::string& arg) { return arg.size() > 4 && sameAscii(arg.substr(arg.size() - 4), ".rdp"); }

}  // namespace

std::string argumentAsUtf8(const std::string& arg) {
    if (platform::isValidUtf8(arg)) return arg;
    std::string utf8;
    if (platform::cp936ToUtf8(arg, utf8)) return utf8;
    return platform::toUtf8(arg);
}

BridgeArguments parseArguments(const std::vector<std::string>& args, const std::string& cwd) {
    BridgeArguments parsed;
    for (const std::string& raw : args) {
        const std::string arg = argumentAsUtf8(raw);
        if (!arg.empty() && arg[0] == '/' && !endsWithRdp(arg)) {
            if (sameAscii(arg, "/console") || sameAscii(arg, "/admin"))
                parsed.console = true;
            else if (!sameAscii(arg, "/v"))  // a bare "/v" names no server: nothing to do
                parsed.ignored.push_back(arg);
            continue;
        }
        if (!parsed.settingsFile.empty() || arg.empty()) {
            parsed.ignored.push_back(arg);
            continue;
        }
        // In valid UTF-8 the byte 0x5C is only ever '\' itself, never part of another character
        // (as it can be in code page 936), so this swap acts on characters.
        std::string path = arg;
        for (char& c : path)
            if (c == '\\') c = '/';
        if (path[0] != '/') path = (cwd.empty() || cwd.back() == '/' ? cwd : cwd + "/") + path;
        parsed.settingsFile = path;
    }
    return parsed;
}

}  // namespace bridge
