#include "sessions/SavedSettings.h"

#include <string>

#include "base/Messages.h"
#include "platform/Codepage.h"
#include "sessions/RdpClient.h"

namespace rdp {
namespace {

constexpr char kDefaultPort[] = "3389";

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

Text decodeSavedSettings(std::string_view bytes) {
    std::u16string units;
    if (bytes.starts_with("\xFF\xFE")) {
        units = platform::utf16FromLeBytes(bytes.substr(2));
    } else if (bytes.starts_with("\xEF\xBB\xBF")) {
        units = platform::utf8ToUtf16(bytes.substr(3));
    } else if (bytes.find('\0') == std::string_view::npos && platform::isValidUtf8(bytes)) {
        // UTF-16 of any text the client saves has zero bytes (its keys are ASCII).
        units = platform::utf8ToUtf16(bytes);
    } else {
        units = platform::utf16FromLeBytes(bytes);
    }

    // What the converter would not make a single "?" of is settled here first.
    std::u16string clean;
    clean.reserve(units.size());
    for (std::size_t k = 0; k < units.size(); ++k) {
        char16_t c = units[k];
        if (isHighSurrogate(c) && k + 1 < units.size() && isLowSurrogate(units[k + 1])) {
            clean.push_back(u'?');
            ++k;
        } else if (c == 0 || isHighSurrogate(c) || isLowSurrogate(c)) {
            clean.push_back(u'?');
        } else {
            clean.push_back(c);
        }
    }
    return platform::fromUtf16(clean);
}

SavedSettings parseSavedSettings(std::string_view text) {
    const std::string_view addressPrefix = kFullAddressPrefix;
    const std::string_view userPrefix = kUserNamePrefix;
    SavedSettings found;
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = {};
        } else {
            std::size_t next = end + 1;
            if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
            text.remove_prefix(next);
        }

        if (line.starts_with(addressPrefix)) {
            line.remove_prefix(addressPrefix.size());
            found.summary = messages().addressCaption + Text(line) + "\r\n";
            const Address address = readAddress(line);
            if (!line.empty()) found.host = address.host;
            found.port = address.port.value_or(kDefaultPort);
        }
        // Judged on the line as it now stands: an address that itself starts with the user-name
        // prefix counts as a user name too.
        if (line.starts_with(userPrefix)) {
            line.remove_prefix(userPrefix.size());
            found.account = Text(line);
            found.summary += messages().accountCaption + Text(line);
        }
    }
    return found;
}

}  // namespace rdp
