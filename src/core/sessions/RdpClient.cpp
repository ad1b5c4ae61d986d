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

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The piece after a ":" up to the next one.
Text portPiece(std::string_view rest) { return Text(trimmed(rest.substr(0, rest.find(':')))); }

bool isHexGroup(std::string_view group) {
    return !group.empty() && group.size() <= 4 && group.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

bool isDottedIPv4(std::string_view text) {
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.');
        const std::string_view number = text.substr(0, dot);
        if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string_view::npos ||
            std::stoi(std::string(number)) > 255)
            return false;
        if ((dot == std::string_view::npos) != (part == 3)) return false;
        if (dot != std::string_view::npos) text.remove_prefix(dot + 1);
    }
    return true;
}

// The groups of one side of "::" (or of the whole address), counted; -1 when one is malformed.
// Only the address's last group (on the side that ends it, `last`) may be a dotted IPv4 address,
// which counts as two.
int countGroups(std::string_view side, bool last) {
    if (side.empty()) return 0;
    int groups = 0;
    for (;;) {
        const std::size_t colon = side.find(':');
        const std::string_view group = side.substr(0, colon);
        if (colon == std::string_view::npos && last && isDottedIPv4(group)) return groups + 2;
        if (!isHexGroup(group)) return -1;
        ++groups;
        if (colon == std::string_view::npos) return groups;
        side.remove_prefix(colon + 1);
    }
}

}  // namespace

bool isIPv6Address(std::string_view text) {
    if (const std::size_t percent = text.find('%'); percent != std::string_view::npos) {
        if (percent + 1 == text.size()) return false;
        text = text.substr(0, percent);
    }
    const std::size_t gap = text.find("::");
    if (gap == std::string_view::npos) return countGroups(text, true) == 8;
    if (text.find("::", gap + 1) != std::string_view::npos) return false;
    const std::string_view tail = text.substr(gap + 2);
    const int before = countGroups(text.substr(0, gap), false), after = countGroups(tail, true);
    return before >= 0 && after >= 0 && before + after <= 7;
}

Address readAddress(std::string_view text) {
    text = trimmed(text);
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close != std::string_view::npos && (close + 1 == text.size() || text[close + 1] == ':')) {
            Address address{Text(trimmed(text.substr(1, close - 1))), std::nullopt};
            if (close + 1 < text.size()) address.port = portPiece(text.substr(close + 2));
            return address;
        }
    }
    if (isIPv6Address(text)) return {Text(text), std::nullopt};
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return {Text(text), std::nullopt};
    return {Text(trimmed(text.substr(0, colon))), portPiece(text.substr(colon + 1))};
}

Path executable() {
    const Path beside = appPaths().programFolder + "\\mstsc.exe";
    if (platform::fileExists(beside)) return beside;
    const std::optional<Path> system = platform::systemProgramFolder();
    return system ? *system + "\\mstsc.exe" : beside;
}

Path hostRdpFileName(const Text& hostText) {
    // Windows reads a ":" in a file name as the start of a stream's name: an IPv6 host's file has
    // "-" for each, as the names Windows itself gives IPv6 addresses ("2001-db8--1.ipv6-literal.net").
    Text stem = hostText;
    if (isIPv6Address(hostText)) std::replace(stem.begin(), stem.end(), ':', '-');
    std::u16string decoded;
    if (!platform::cp936ToUtf16(stem + ".rdp", decoded)) return {};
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
