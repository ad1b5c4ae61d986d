/*
 * Works out from a settings file's text what the connection would share, which programs it would
 * start and which address it would reach. readSettings() splits the text into lines, matches them
 * against kNames and stores the values by Key; sharedResources() and connectionAddress() each
 * parse afresh and turn those values into text for the user. withoutFreeRdpOptions() uses the same
 * line splitter but returns the lines themselves, so both views agree on where a line starts.
 * Nothing is kept between calls.
 */
#include "SharedResources.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace bridge {
namespace {

enum class Key {
    Clipboard,
    Drives,
    DrivesToRedirect,
    Printers,
    SmartCards,
    ComPorts,
    PosDevices,
    AudioCapture,
    DevicesToRedirect,
    UsbDevicesToRedirect,
    CamerasToRedirect,
    AlternateShell,
    ShellWorkingDirectory,
    RemoteApplicationMode,
    RemoteApplicationProgram,
    RemoteApplicationCmdLine,
    FullAddress,
    AlternateFullAddress,
    ServerPort,
    GatewayHostname,
    GatewayUsageMethod,
    // Sizes the arrays in Settings, so it must stay last.
    Count
};

// A line must match both name and type to count: "redirectdrives:s:1" is ignored because the table
// lists that name as an integer.
struct Name {
    std::u16string_view name;
    char16_t type;
    Key key;
};

// camerastoredirect is unknown to FreeRDP 2.11 and usbdevicestoredirect is read but never used;
// both are listed for what the Windows client does with them.
constexpr Name kNames[] = {
    {u"redirectclipboard", u'i', Key::Clipboard},
    {u"redirectdrives", u'i', Key::Drives},
    {u"drivestoredirect", u's', Key::DrivesToRedirect},
    {u"redirectprinters", u'i', Key::Printers},
    {u"redirectsmartcards", u'i', Key::SmartCards},
    {u"redirectcomports", u'i', Key::ComPorts},
    {u"redirectposdevices", u'i', Key::PosDevices},
    {u"audiocapturemode", u'i', Key::AudioCapture},
    {u"devicestoredirect", u's', Key::DevicesToRedirect},
    {u"usbdevicestoredirect", u's', Key::UsbDevicesToRedirect},
    {u"camerastoredirect", u's', Key::CamerasToRedirect},
    {u"alternate shell", u's', Key::AlternateShell},
    {u"shell working directory", u's', Key::ShellWorkingDirectory},
    {u"remoteapplicationmode", u'i', Key::RemoteApplicationMode},
    {u"remoteapplicationprogram", u's', Key::RemoteApplicationProgram},
    {u"remoteapplicationcmdline", u's', Key::RemoteApplicationCmdLine},
    {u"full address", u's', Key::FullAddress},
    {u"alternate full address", u's', Key::AlternateFullAddress},
    {u"server port", u'i', Key::ServerPort},
    {u"gatewayhostname", u's', Key::GatewayHostname},
    {u"gatewayusagemethod", u'i', Key::GatewayUsageMethod},
};

// Holds the values by Key, integers and strings apart. An empty optional means the file gave no
// usable value, which differs from 0 or an empty string; the port and address rules depend on that
// difference.
struct Settings {
    std::optional<std::int64_t> number[static_cast<int>(Key::Count)];
    std::optional<std::u16string> text[static_cast<int>(Key::Count)];

    std::optional<std::int64_t> integer(Key key) const { return number[static_cast<int>(key)]; }
    // A missing integer counts as off here. Use integer() where missing and 0 must be told apart.
    bool on(Key key) const { return integer(key).value_or(0) != 0; }
    std::u16string string(Key key) const { return text[static_cast<int>(key)].value_or(std::u16string()); }
};

// isspace() in the C locale, which FreeRDP's strtol and trimming use.
bool isSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Folds ASCII only and ignores the locale, so other characters must match exactly.
char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool sameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

int digitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    // Larger than any base used here, so any other character ends the number.
    return 99;
}

// strtol(value, &end, 0) as FreeRDP checks it; nothing when FreeRDP leaves the setting alone.
std::optional<std::int64_t> readInteger(std::u16string_view value) {
    std::size_t i = 0;
    while (i < value.size() && isSpace(value[i])) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == u'+' || value[i] == u'-')) negative = value[i++] == u'-';
    int base = 10;
    if (i < value.size() && value[i] == u'0') {
        base = 8;
        // The "x" counts as a prefix only when a hex digit follows. "0x1F" gives 31, while "0xg"
        // stays octal and reads as 0, stopping at the "x".
        if (i + 2 < value.size() && (value[i + 1] == u'x' || value[i + 1] == u'X') && digitValue(value[i + 2]) < 16) {
            base = 16;
            i += 2;
        }
    }
    std::int64_t number = 0;
    bool digits = false;
    // Stops at the first character that is no digit in the base: "12abc" gives 12, and "08" gives
    // 0 because 8 is not an octal digit.
    for (; i < value.size() && digitValue(value[i]) < base; ++i) {
        digits = true;
        number = number * base + digitValue(value[i]);
        // Checking after each digit keeps the 64-bit number far from overflow, however long the
        // digit string is.
        if (number > INT32_MAX) return std::nullopt;  // out of range: ignored, as is a long overflow
    }
    // Tells a value without digits, such as "" or "abc", from a real 0.
    if (!digits) return std::nullopt;
    if (negative) return number == 0 ? std::optional<std::int64_t>(0) : std::nullopt;  // FreeRDP refuses below 0
    return number;
}

std::u16string trimmed(std::u16string_view value) {
    while (!value.empty() && isSpace(value.front())) value.remove_prefix(1);
    while (!value.empty() && isSpace(value.back())) value.remove_suffix(1);
    return std::u16string(value);
}

// Calls visit with each line twice, without and with its line break. For "a\r\nb" that is "a" and
// "a\r\n", then "b" and "b". CR LF counts as one break, a lone CR or LF as one too, and joining
// the second views gives back the whole text.
template <typename Visit>
void forEachLine(std::u16string_view text, Visit visit) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos) end = text.size();
        std::size_t next = end;
        if (next < text.size())
            next += text[next] == u'\r' && next + 1 < text.size() && text[next + 1] == u'\n' ? 2 : 1;
        visit(text.substr(start, end - start), text.substr(start, next - start));
        start = next;
    }
}

Settings readSettings(std::u16string_view text) {
    Settings settings;
    forEachLine(text, [&settings](std::u16string_view line, std::u16string_view) {
        const std::size_t colon = line.find(u':');
        // Needs exactly one character between the first two colons. The size test comes first so
        // that the two index reads stay inside the line; "name:s:" passes, with an empty value.
        if (colon == std::u16string_view::npos || colon + 2 >= line.size() || line[colon + 1] == u':' ||
            line[colon + 2] != u':')
            return;
        const std::u16string_view name = line.substr(0, colon);
        const char16_t type = line[colon + 1];
        const std::u16string_view value = line.substr(colon + 3);
        for (const Name& known : kNames) {
            if (known.type != type || !sameName(name, known.name)) continue;
            const int index = static_cast<int>(known.key);
            if (type == u's') {
                // An empty string is stored as well, so a later "full address:s:" clears an
                // earlier address.
                settings.text[index] = trimmed(value);
            } else if (const auto number = readInteger(value)) {
                // Reached only for a readable number: "redirectdrives:i:1" followed by
                // "redirectdrives:i:abc" stays at 1.
                settings.number[index] = number;
            }
        }
    });
    return settings;
}

// "a;b" as FreeRDP splits it (empty pieces skipped), each piece in the dialog's words.
std::u16string listed(const std::u16string& value, std::u16string_view dynamicName, std::u16string_view dynamicText) {
    std::vector<std::u16string> pieces;
    std::size_t start = 0;
    // After the last piece start becomes size + 1, which ends the loop; an empty value gives one
    // empty piece, which is skipped.
    while (start <= value.size()) {
        std::size_t end = value.find(u';', start);
        if (end == std::u16string::npos) end = value.size();
        const std::u16string_view piece = std::u16string_view(value).substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        // Pieces without a special meaning, such as a drive letter, are shown as they stand in the
        // file.
        std::u16string words(piece);
        if (piece == u"*")
            words = u"全部";
        else if (piece == u"%")
            words = u"主文件夹";
        else if (sameName(piece, dynamicName))
            words = dynamicText;
        // Duplicates are compared after translation and the first position is kept, so "*;C:;*"
        // becomes "全部、C:".
        if (std::find(pieces.begin(), pieces.end(), words) == pieces.end()) pieces.push_back(std::move(words));
    }
    std::u16string out;
    for (const std::u16string& words : pieces) out += (out.empty() ? u"" : u"、") + words;
    return out;
}

}  // namespace

std::u16string withoutFreeRdpOptions(std::u16string_view text, int& dropped) {
    dropped = 0;
    // Cutting at U+0000 comes before the split, so option lines behind it are not counted in
    // dropped.
    text = text.substr(0, text.find(u'\0'));
    std::u16string kept;
    kept.reserve(text.size());
    forEachLine(text, [&](std::u16string_view line, std::u16string_view withBreak) {
        // Only the very first character decides; a line with a blank before the "/" is kept.
        if (!line.empty() && line.front() == u'/')
            ++dropped;
        else
            kept += withBreak;
    });
    return kept;
}

// The order of the add() calls is the order of the lines the user reads. Settings that start
// something go to programs, the rest to resources, and the gateway has its own field.
SharedResources sharedResources(std::u16string_view text) {
    const Settings settings = readSettings(text.substr(0, text.find(u'\0')));
    SharedResources found;
    // Usage methods 1 (always) and 2 (when the server cannot be reached directly) turn the
    // gateway on; 0, 3, 4 and others leave it off. FreeRDP then sends the user name and the
    // password to the gateway as well ("promptcredentialonce:i:1"), or a second password it
    // reads from standard input.
    if (const auto method = settings.integer(Key::GatewayUsageMethod); method == 1 || method == 2) {
        // A gateway that is turned on without a host name is still reported, so that any() is true
        // for it.
        const std::u16string gateway = settings.string(Key::GatewayHostname);
        found.gateway = gateway.empty() ? u"网关：（未指定）" : u"网关：" + gateway + u"（登录信息也会发送给它）";
    }
    auto add = [&found](std::u16string line) { found.resources.push_back(std::move(line)); };

    found.clipboard = settings.on(Key::Clipboard);
    if (found.clipboard) add(u"剪贴板");
    // redirectdrives shares every drive FreeRDP finds ("*"); drivestoredirect names them.
    std::u16string drives = settings.on(Key::Drives) ? u"*;" : u"";
    // Both settings end up in one list: redirectdrives on and "*" in drivestoredirect make "*;*",
    // which listed() shows as a single "全部".
    drives += settings.string(Key::DrivesToRedirect);
    if (const std::u16string list = listed(drives, u"DynamicDrives", u"以后连接的驱动器"); !list.empty())
        add(u"本地驱动器：" + list);
    if (settings.on(Key::Printers)) add(u"打印机");
    if (settings.on(Key::SmartCards)) add(u"智能卡");
    // FreeRDP 2.11 reads redirectposdevices as "share the ports", whatever its value, unless
    // redirectcomports says otherwise.
    const auto comPorts = settings.integer(Key::ComPorts);
    // A given redirectcomports decides alone, even when it is 0. Otherwise the mere presence of
    // redirectposdevices counts, so "redirectposdevices:i:0" by itself lists the ports but not the
    // POS line below.
    if (comPorts ? *comPorts != 0 : settings.integer(Key::PosDevices).has_value()) add(u"串行端口和并行端口");
    if (settings.on(Key::PosDevices)) add(u"POS 设备");
    if (const std::u16string list =
            listed(settings.string(Key::DevicesToRedirect), u"DynamicDevices", u"以后连接的设备");
        !list.empty())
        add(u"即插即用设备：" + list);
    // The empty dynamicName matches nothing here, because listed() skips empty pieces before
    // comparing.
    if (const std::u16string list = listed(settings.string(Key::UsbDevicesToRedirect), {}, {}); !list.empty())
        add(u"USB 设备：" + list);
    if (const std::u16string list = listed(settings.string(Key::CamerasToRedirect), {}, {}); !list.empty())
        add(u"摄像头：" + list);
    if (settings.on(Key::AudioCapture)) add(u"麦克风");

    if (const std::u16string shell = settings.string(Key::AlternateShell); !shell.empty())
        found.programs.push_back(u"启动程序：" + shell);
    // The program and its command line are shown only when the mode is on; the alternate shell
    // above needs no such switch.
    if (settings.on(Key::RemoteApplicationMode)) {
        std::u16string program = settings.string(Key::RemoteApplicationProgram);
        if (program.empty()) program = u"（未指定）";
        if (const std::u16string line = settings.string(Key::RemoteApplicationCmdLine); !line.empty())
            program += u" " + line;
        found.programs.push_back(u"远程程序：" + program);
    }
    if (const std::u16string folder = settings.string(Key::ShellWorkingDirectory); !folder.empty())
        found.programs.push_back(u"工作文件夹：" + folder);
    return found;
}

std::u16string connectionAddress(std::u16string_view text) {
    const Settings settings = readSettings(text.substr(0, text.find(u'\0')));
    // "alternate full address" wins whenever it is there, empty too.
    const auto& alternate = settings.text[static_cast<int>(Key::AlternateFullAddress)];
    std::u16string address = alternate ? *alternate : settings.string(Key::FullAddress);
    // "server port" replaces the port after the last ":" (a ":" that is followed by no valid port
    // makes FreeRDP give up before connecting).
    if (const auto port = settings.integer(Key::ServerPort)) {
        // Without a ":" rfind gives npos and the whole address is kept, so with port 3390 both
        // "pc" and "pc:3389" become "pc:3390".
        address = address.substr(0, address.rfind(u':')) + u':';
        // The decimal digits are plain ASCII, so each char widens to the same UTF-16 character.
        for (const char c : std::to_string(*port)) address += static_cast<char16_t>(c);
    }
    return address;
}

}  // namespace bridge
