/*
 * Builds, saves, recognises and reads settings files. Text is handled as UTF-16 throughout and
 * becomes bytes only in encodeSettings, with decodeSettings as the way back. The saved file is a
 * fixed template around two values, which lets isSavedDefaultRdp recognise one by rebuilding it
 * and comparing.
 */
#include "ConnectionFile.h"

#include <filesystem>
#include <system_error>

#include "platform/Codepage.h"
#include "platform/Documents.h"
#include "platform/FileSystem.h"

namespace bridge {
namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";

// Covers the C0 and C1 ranges, DEL, and the Unicode line and paragraph separators, so no kind of
// line break gets into a value.
bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029; }

// Windowed, so that the session shows in a window of its own rather than taking the screen.
constexpr char16_t kDisplaySettings[] =
    u"screen mode id:i:1\r\n"
    u"use multimon:i:0\r\n"
    u"desktopwidth:i:1024\r\n"
    u"desktopheight:i:768\r\n"
    u"session bpp:i:32\r\n"
    u"compression:i:1\r\n"
    u"keyboardhook:i:2\r\n"
    u"displayconnectionbar:i:1\r\n"
    u"disable wallpaper:i:0\r\n"
    u"allow font smoothing:i:0\r\n"
    u"allow desktop composition:i:0\r\n"
    u"disable full window drag:i:1\r\n"
    u"disable menu anims:i:1\r\n"
    u"disable themes:i:0\r\n";

// Kept off: sound, printers and smart cards need devices a headless machine does not have. The
// clipboard is the one local resource the bridge's own files share; see isSavedDefaultRdp.
constexpr char16_t kOtherSettings[] =
    u"audiomode:i:2\r\n"
    u"redirectprinters:i:0\r\n"
    u"redirectsmartcards:i:0\r\n"
    u"redirectclipboard:i:1\r\n"
    u"autoreconnection enabled:i:1\r\n"
    u"prompt for credentials:i:0\r\n"
    u"negotiate security layer:i:1\r\n";

}  // namespace

bool isValidUserName(std::u16string_view userName) {
    if (userName.empty()) return false;
    for (char16_t c : userName)
        if (isControl(c)) return false;
    return true;
}

bool isValidAddress(std::u16string_view address) {
    if (!isValidUserName(address)) return false;
    // Besides the plain space this refuses the ideographic space (0x3000), which Chinese input
    // methods produce, and the no-break space (0xA0).
    for (char16_t c : address)
        if (c == u' ' || c == u'\t' || c == 0x3000 || c == 0xA0) return false;
    return true;
}

// The order and wording of these lines matter to isSavedDefaultRdp: after any change, files saved
// earlier no longer match and bring up the sharing warning.
std::string defaultRdpBytes(std::u16string_view address, std::u16string_view userName) {
    std::u16string text = kDisplaySettings;
    text += u"full address:s:";
    text += address;
    text += u"\r\n";
    text += kOtherSettings;
    text += u"username:s:";
    text += userName;
    text += u"\r\n";
    return encodeSettings(text);
}

bool isSavedDefaultRdp(std::u16string_view text) {
    // The round trip through bytes strips the byte-order mark, so decoded text is compared with
    // decoded text. One extra line or a different line end makes the result false.
    const std::u16string saved =
        decodeSettings(defaultRdpBytes(settingValue(text, u"full address:s:"), settingValue(text, u"username:s:")));
    return text == saved;
}

bool saveDefaultRdp(const std::string& bytes, Path& path) {
    const Path folder = platform::documentsFolder();
    if (folder.empty()) return false;
    std::error_code error;
    // The error is not looked at: a folder that could not be made shows up as a failed write
    // below.
    std::filesystem::create_directories(platform::nativePath(folder), error);
    path = folder + "\\Default.rdp";
    return platform::writeWholeFile(path, bytes);
}

std::u16string decodeSettings(std::string_view bytes) {
    if (bytes.substr(0, 2) == kUtf16LeMark) return platform::utf16FromLeBytes(bytes.substr(2));
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return platform::utf8ToUtf16(bytes.substr(3));
    return platform::toUtf16(bytes);
}

std::string encodeSettings(std::u16string_view text) {
    return std::string(kUtf16LeMark) + platform::utf16ToLeBytes(text);
}

// In "a:s:1\r\nb:s:2" with prefix "b:s:", the lines seen are "a:s:1", an empty one between CR and
// LF, and "b:s:2", which gives "2". The prefix is matched with its exact letter case, and a
// missing line and an empty value look the same to the caller.
std::u16string settingValue(std::u16string_view text, std::u16string_view prefix) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos) end = text.size();
        std::u16string_view line = text.substr(start, end - start);
        if (line.substr(0, prefix.size()) == prefix) return std::u16string(line.substr(prefix.size()));
        start = end + 1;
    }
    return {};
}

}  // namespace bridge
