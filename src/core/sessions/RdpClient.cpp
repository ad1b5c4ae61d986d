#include "sessions/RdpClient.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/AppPaths.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"

namespace rdp {
namespace {

// Windows opens these names, whatever follows a dot, as devices rather than files.
bool isDeviceName(std::u16string_view name) {
    name = name.substr(0, name.find(u'.'));
    while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
    std::string upper;
    for (char16_t c : name) {
        if (c >= 0x80) return false;
        upper += static_cast<char>(c >= u'a' && c <= u'z' ? c - 32 : c);
    }
    static constexpr std::array<std::string_view, 4> kFixed = {"CON", "PRN", "AUX", "NUL"};
    if (std::find(kFixed.begin(), kFixed.end(), upper) != kFixed.end()) return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
           upper[3] <= '9';
}

}  // namespace

Path executable() {
    const Path beside = appPaths().programFolder + "\\mstsc.exe";
    if (platform::fileExists(beside)) return beside;
    const std::optional<Path> system = platform::systemProgramFolder();
    return system ? *system + "\\mstsc.exe" : beside;
}

Path hostRdpFileName(const Text& hostText) {
    std::u16string decoded;
    if (!platform::cp936ToUtf16(hostText + ".rdp", decoded)) return {};
    if (hostText == "." || hostText == ".." || isDeviceName(decoded)) return {};
    for (char16_t c : decoded) {
        if (c < 0x20 || c == 0x7F || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos)
            return {};
    }
    // The one place where a host's text becomes part of a path.
    std::string name;
    return platform::utf16ToUtf8(decoded, name) ? Path(name) : Path();
}

Path hostRdpPath(const Text& hostText) {
    const Path name = hostRdpFileName(hostText);
    return name.empty() ? Path() : appPaths().dataHome + "\\data\\" + name;
}

bool namesNoHost(const Text& hostText) { return hostText.find_first_not_of(" \t") == Text::npos; }

std::vector<std::string> importCommand() { return {executable().utf8()}; }

std::vector<std::string> loginCommand(const Text& hostText, Login login) {
    std::vector<std::string> command{executable().utf8(), (Path("data\\") + hostRdpFileName(hostText)).utf8()};
    // The client has connected to the console (administrative) session on "/admin" since it
    // stopped honouring "/console"; "/v" it documents only with a server, which the file names.
    if (login != Login::Normal) command.emplace_back("/admin");
    return command;
}

Text recentServerValueName(int index) { return "MRU" + std::to_string(index); }

}  // namespace rdp
