#include "platform/ProgramFolder.h"

#include <unistd.h>

#include <string>

#include "platform/Codepage.h"

namespace platform {

std::optional<Text> programFolder() {
    std::string exe(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0) return Text();
    exe.resize(static_cast<std::size_t>(n));
    auto slash = exe.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    if (folder.empty()) return Text();  // at the root: "\data" then names "/data"
    Text named;
    if (!utf8ToCp936(folder, named)) return std::nullopt;
    return named;
}

// Linux has no system Remote Desktop client: the one beside the program is the only one.
std::optional<Text> systemProgramFolder() { return std::nullopt; }

}  // namespace platform
