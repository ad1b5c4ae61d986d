#include "platform/Documents.h"

#include <cstdlib>
#include <string>

#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"

namespace platform {
namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string withoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return path;
}

// XDG_DOCUMENTS_DIR as user-dirs.dirs writes it: "$HOME/..." or an absolute path, in quotes.
std::string fromUserDirs(const std::string& home) {
    std::string config = env("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') config = home + "/.config";
    std::string text;
    if (!readWholeNativeFile(config + "/user-dirs.dirs", text)) return {};
    std::string found;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::string prefix = "XDG_DOCUMENTS_DIR=";
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        std::string value = line.substr(prefix.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0)
            value = home + value.substr(5);
        else if (value.empty() || value[0] != '/')
            continue;
        found = value;  // the last assignment wins, as when the shell reads the file
    }
    // A folder set to the home folder itself means "no documents folder" to xdg-user-dirs.
    if (withoutTrailingSeparators(found) == withoutTrailingSeparators(home)) return {};
    return found;
}

}  // namespace

Path documentsFolder() {
    const Text personal =
        registry::readText("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Personal");
    std::string utf8;
    if (!personal.empty() && cp936ToUtf8(personal, utf8)) return Path(withoutTrailingSeparators(utf8));
    std::string home = withoutTrailingSeparators(env("HOME"));
    for (const std::string& candidate : {fromUserDirs(home), env("XDG_DOCUMENTS_DIR")}) {
        if (!candidate.empty() && candidate[0] == '/') return Path(withoutTrailingSeparators(candidate));
    }
    if (home.empty()) return {};
    return Path(home + "/Documents");
}

}  // namespace platform
