#include "platform/ProgramFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/FileSystem.h"

namespace platform {
namespace {

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// "$XDG_DATA_HOME/corvalt"; the variable counts only when it holds an absolute path.
std::string userDataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/corvalt";
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/.local/share/corvalt";
}

// Each missing folder on the way is made private to the user, as the base directory rules ask.
bool makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string step = path.substr(0, slash);
        if (::mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

}  // namespace

std::optional<Path> programFolder() {
    std::string exe(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0) return Path();
    exe.resize(static_cast<std::size_t>(n));
    auto slash = exe.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    if (folder.empty()) return Path();  // at the root: "\data" then names "/data"
    if (folder.find('\\') != std::string::npos) return std::nullopt;
    return Path(folder);
}

std::optional<Path> dataHome(const Path& programFolder) {
    const std::string beside = nativePath(programFolder + "\\data");
    struct stat st;
    if (!beside.empty() && ::stat(beside.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        ::access(beside.c_str(), W_OK) == 0)
        return programFolder;
    const std::string own = userDataHome();
    if (own.empty() || own.find('\\') != std::string::npos) return std::nullopt;
    makeFolders(own + "/data");  // a failure shows as the database that cannot be opened
    return Path(own);
}

// Linux has no system Remote Desktop client: the one beside the program is the only one.
std::optional<Path> systemProgramFolder() { return std::nullopt; }

}  // namespace platform
