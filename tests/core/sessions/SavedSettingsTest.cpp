// The client's saved settings: decoding UTF-16LE (or UTF-8) into CP936 text, and finding address,
// port and user name in it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sessions/SavedSettings.h"

namespace {

using std::nullopt;
using std::optional;

std::string utf16le(std::u16string_view text, bool mark = true) {
    std::string bytes = mark ? std::string("\xFF\xFE", 2) : std::string();
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

const Text kZhangSan = "\xd5\xc5\xc8\xfd";  // 张三
const Text kAddressCaption = "\xd6\xf7\xbb\xfa\xb5\xd8\xd6\xb7\xa3\xba";
const Text kAccountCaption = "\xb5\xc7\xc2\xbc\xd5\xca\xba\xc5\xa3\xba";

struct DecodeCase {
    const char* what;
    std::string bytes;
    Text text;
};

TEST(SavedSettingsDecode, UnitsBecomeCp936Characters) {
    const DecodeCase cases[] = {
        {"empty file", "", ""},
        {"one byte", "\xFF", ""},
        {"mark only", "\xFF\xFE", ""},
        {"no mark: the first unit is text", utf16le(u"ab", false), "ab"},
        {"two bytes, no mark", std::string("A\0", 2), "A"},
        {"odd length drops the last byte", utf16le(u"ab") + "c", "ab"},
        {"line ends kept", utf16le(u"a:s:1\r\nb:s:2\r\n"), "a:s:1\r\nb:s:2\r\n"},
        {"Chinese user name", utf16le(u"username:s:张三"), "username:s:" + kZhangSan},
        {"second byte 0x5C stays one character", utf16le(u"乗"), "\x81\x5c"},
        {"euro sign", utf16le(u"€"), "\x80"},
        {"U+0000 never ends the text", utf16le(std::u16string(u"a\0b", 3)), "a?b"},
        {"character the code page lacks", utf16le(u"aกb"), "a?b"},
        {"outside the BMP: one ?", utf16le(u"a😀b"), "a?b"},
        {"lone high surrogate",
         utf16le(u"a\xD800"
                 u"b"),
         "a?b"},
        {"lone low surrogate",
         utf16le(u"a\xDC00"
                 u"b"),
         "a?b"},
        {"high surrogate at the end", utf16le(u"a\xD800"), "a?"},
        {"big-endian mark is no mark", std::string("\xFE\xFF", 2) + utf16le(u"a", false), "?a"},
        // Saved by an editor as UTF-8: without a zero byte, and valid, it is taken as such.
        {"UTF-8 without a mark", "full address:s:127.0.0.1\r\nusername:s:\xE5\xBC\xA0\xE4\xB8\x89",
         "full address:s:127.0.0.1\r\nusername:s:" + kZhangSan},
        {"UTF-8, odd length", "abc", "abc"},
        {"UTF-8 mark", "\xEF\xBB\xBF" "a\r\n", "a\r\n"},
        {"UTF-8 mark, bytes that do not decode", "\xEF\xBB\xBF" "a\xFF" "b", "a?b"},
        {"UTF-8, a character the code page lacks", "a\xE0\xB8\x81" "b", "a?b"},
        {"not valid UTF-8 without a mark: UTF-16LE", "\xC3(", "?"},  // U+28C3, not "?("
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(rdp::decodeSavedSettings(c.bytes), c.text) << c.what;
}

struct ParseCase {
    const char* what;
    Text text;
    optional<Text> host, port, account;
    Text summary;
};

TEST(SavedSettingsParse, AddressPortAndUserName) {
    const ParseCase cases[] = {
        {"address and user", "screen mode id:i:2\r\nfull address:s:127.0.0.1\r\nusername:s:root\r\n", "127.0.0.1",
         "3389", "root", kAddressCaption + "127.0.0.1\r\n" + kAccountCaption + "root"},
        {"one colon: the port", "full address:s:127.0.0.1:3390\r\n", "127.0.0.1", "3390", nullopt,
         kAddressCaption + "127.0.0.1:3390\r\n"},
        {"two colons: the rest dropped", "full address:s:localhost:3390:9\r\n", "localhost", "3390", nullopt,
         kAddressCaption + "localhost:3390:9\r\n"},
        {"empty host piece kept", "full address:s::3390\r\n", "", "3390", nullopt, kAddressCaption + ":3390\r\n"},
        {"empty port piece kept", "full address:s:127.0.0.1:\r\n", "127.0.0.1", "", nullopt,
         kAddressCaption + "127.0.0.1:\r\n"},
        {"empty address: no host", "full address:s:\r\n", nullopt, "3389", nullopt, kAddressCaption + "\r\n"},
        {"IPv6 in brackets with a port", "full address:s:[2001:db8::1]:3390\r\n", "2001:db8::1", "3390", nullopt,
         kAddressCaption + "[2001:db8::1]:3390\r\n"},
        {"IPv6 alone has no port", "full address:s:2001:db8::1\r\n", "2001:db8::1", "3389", nullopt,
         kAddressCaption + "2001:db8::1\r\n"},
        {"blanks around the address", "full address:s: 127.0.0.1 \r\n", "127.0.0.1", "3389", nullopt,
         kAddressCaption + " 127.0.0.1 \r\n"},
        {"no address line", "username:s:root\r\n", nullopt, nullopt, "root", kAccountCaption + "root"},
        {"nothing", "", nullopt, nullopt, nullopt, ""},
        {"the last address wins and restarts the summary",
         "username:s:a\r\nfull address:s:127.0.0.1:1\r\nfull address:s:127.0.0.2\r\nusername:s:b\r\n", "127.0.0.2",
         "3389", "b", kAddressCaption + "127.0.0.2\r\n" + kAccountCaption + "b"},
        {"several users: the last, every one in the summary", "username:s:a\r\nusername:s:b\r\n", nullopt, nullopt, "b",
         kAccountCaption + "a" + kAccountCaption + "b"},
        {"prefixes only at the start and in their case",
         "Full Address:s:127.0.0.9\r\n full address:s:127.0.0.9\r\nUSERNAME:s:x\r\n\tusername:s:x\r\n", nullopt,
         nullopt, nullopt, ""},
        {"shorter than the prefix", "full address:s\r\nusername:s", nullopt, nullopt, nullopt, ""},
        {"LF and lone CR end lines too, no end on the last", "full address:s:127.0.0.1\nusername:s:u\rusername:s:v",
         "127.0.0.1", "3389", "v", kAddressCaption + "127.0.0.1\r\n" + kAccountCaption + "u" + kAccountCaption + "v"},
        {"an address that starts like a user name is one too", "full address:s:username:s:x\r\n", "username", "s", "x",
         kAddressCaption + "username:s:x\r\n" + kAccountCaption + "x"},
        {"Chinese user name", "username:s:" + kZhangSan + "\r\n", nullopt, nullopt, kZhangSan,
         kAccountCaption + kZhangSan},
        {"value is the rest of the line, spaces kept", "username:s: a b \r\n", nullopt, nullopt, " a b ",
         kAccountCaption + " a b "},
    };
    for (const ParseCase& c : cases) {
        const rdp::SavedSettings found = rdp::parseSavedSettings(c.text);
        EXPECT_EQ(found.host, c.host) << c.what;
        EXPECT_EQ(found.port, c.port) << c.what;
        EXPECT_EQ(found.account, c.account) << c.what;
        EXPECT_EQ(found.summary, c.summary) << c.what;
    }
}

}  // namespace
