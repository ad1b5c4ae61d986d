#include "sessions/RdpClient.h"

#include <string>

#include "base/AppPaths.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"

namespace rdp {

Text executable() {
    const Text beside = appPaths().programFolder + "\\mstsc.exe";
    if (platform::fileExists(beside)) return beside;
    const std::optional<Text> system = platform::systemProgramFolder();
    return system ? *system + "\\mstsc.exe" : beside;
}

bool isPlainFileName(const Text& hostText) {
    std::u16string decoded;
    if (!platform::cp936ToUtf16(hostText, decoded)) return false;
    if (decoded == u"." || decoded == u"..") return false;
    for (char16_t c : decoded) {
        if (c < 0x20 || c == 0x7F || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos)
            return false;
    }
    return true;
}

Text hostRdpPath(const Text& hostText) {
    if (!isPlainFileName(hostText)) return {};
    return appPaths().dataHome + "\\data\\" + hostText + ".rdp";
}

std::vector<Text> importCommand() { return {executable()}; }

std::vector<Text> loginCommand(const Text& hostText, Login login) {
    std::vector<Text> command{executable(), "data\\" + hostText + ".rdp"};
    // The client has connected to the console (administrative) session on "/admin" since it
    // stopped honouring "/console"; "/v" it documents only with a server, which the file names.
    if (login != Login::Normal) command.emplace_back("/admin");
    return command;
}

Text recentServerValueName(int index) { return "MRU" + std::to_string(index); }

}  // namespace rdp
