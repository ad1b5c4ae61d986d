// Code page 936 and the UTF forms, the same cases on every platform: Linux converts with iconv,
// Windows with the system's code page 936 tables, and both must give the same answers.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/Codepage.h"

using namespace platform;

namespace {

// "乗" is 81 5C in CP936: its second byte is a backslash.
const Text kBackslashTrail = "\x81\x5c";
const Text kChinese = "\xd6\xf7\xbb\xfa";  // 主机

}  // namespace

TEST(Codepage, ValidTextRoundTripsByteForByte) {
    const Text cases[] = {"",
                          "plain ASCII\r\n",
                          "\x80",
                          kChinese,
                          kBackslashTrail + "\\" + kBackslashTrail,
                          "\xa1\xa1\x81\x40",
                          std::string("a\0b", 3)};
    for (const Text& text : cases) {
        std::string utf8;
        std::u16string utf16;
        Text back8, back16;
        ASSERT_TRUE(cp936ToUtf8(text, utf8)) << text;
        ASSERT_TRUE(utf8ToCp936(utf8, back8));
        ASSERT_TRUE(cp936ToUtf16(text, utf16));
        ASSERT_TRUE(utf16ToCp936(utf16, back16));
        EXPECT_EQ(back8, text);
        EXPECT_EQ(back16, text);
        EXPECT_EQ(fromUtf16(toUtf16(text)), text);
        EXPECT_EQ(utf8ToUtf16(utf8), utf16);
    }
    EXPECT_EQ(toUtf16("\x80"), u"\u20ac");
    EXPECT_EQ(toUtf8(kBackslashTrail), "\xe4\xb9\x97");
}

TEST(Codepage, BadInputFailsStrictlyAndIsReplacedLeniently) {
    struct Case {
        const char* what;
        std::string text;
        std::u16string lenient;
    };
    const Case undecodable[] = {
        {"lone 0xFF", "a\xff", u"a\ufffd"},
        {"lead byte cut off at the end", "a\x81", u"a\ufffd"},
        {"lead byte before a space", "\x81 b", u"\ufffd b"},
        {"lead byte before a control", "\x81\x7f", u"\ufffd\x7f"},
    };
    for (const Case& c : undecodable) {
        std::string utf8 = "untouched";
        std::u16string utf16 = u"untouched";
        EXPECT_FALSE(cp936ToUtf8(c.text, utf8)) << c.what;
        EXPECT_FALSE(cp936ToUtf16(c.text, utf16)) << c.what;
        EXPECT_EQ(utf8, "untouched");
        EXPECT_EQ(utf16, u"untouched");
        EXPECT_EQ(toUtf16(c.text), c.lenient) << c.what;
    }
    EXPECT_EQ(toUtf8("a\xff"
                     "b"),
              "a\xef\xbf\xbd"
              "b");

    // Characters CP936 lacks, best-fit candidates included ("À" would become "A").
    Text text = "untouched";
    for (std::u16string_view missing :
         {std::u16string_view(u"\U0001F600"), std::u16string_view(u"\u00c0"), std::u16string_view(u"\u00ae")}) {
        EXPECT_FALSE(utf16ToCp936(missing, text));
        EXPECT_EQ(fromUtf16(missing), std::string(missing.size(), '?'));
    }
    EXPECT_FALSE(utf8ToCp936("\xf0\x9f\x98\x80", text));                    // no emoji in CP936
    EXPECT_FALSE(utf16ToCp936(std::u16string(1, char16_t(0xdc00)), text));  // a lone surrogate
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(fromUtf8("x\xf0\x9f\x98\x80y"), "x?y");  // one mark per character
    EXPECT_EQ(fromUtf16(u"x\U0001F600y"), "x??y");     // a surrogate pair is two units
    EXPECT_EQ(fromUtf8("\xd6\xf7" + std::string("\xe4\xb8\xbb")), "??" + std::string("\xd6\xf7"));

    EXPECT_TRUE(isValidUtf8("\xe4\xb8\xbb\xf0\x9f\x98\x80"));
    EXPECT_EQ(utf8ToUtf16("\xe4\xb8\xbb\xf0\x9f\x98\x80"), u"\u4e3b\U0001F600");
    for (std::string_view bad : {"\xc0\xaf", "\xed\xa0\x80", "a\xe4\xb8", "\xff"})  // overlong, surrogate, cut, stray
        EXPECT_FALSE(isValidUtf8(bad)) << testing::PrintToString(std::string(bad));
    EXPECT_EQ(utf8ToUtf16("a\xe4\xb8"
                          "b\xff"),
              u"a\ufffd"
              "b\ufffd");
}

TEST(Codepage, Utf16LeBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;
    };
    using std::string_literals::operator""s;  // keeps the zero bytes
    const Case cases[] = {
        {"empty", "", u""},
        {"low byte first", "A\0\x3b\x4e"s, u"A\u4e3b"},
        {"zero units kept", "\0\0a\0\0\0"s, std::u16string(u"\0a\0", 3)},
        {"high byte FF", "\xfd\xff\xff\xfe"s, u"\ufffd\ufeff"},  // a mark inside the text stays
        {"surrogate pair", "\x3d\xd8\x00\xde"s, u"\U0001F600"},
        {"lone surrogate", "\x00\xdc"s, std::u16string(1, char16_t(0xdc00))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf16FromLeBytes(c.bytes), c.text) << c.name;
        EXPECT_EQ(utf16ToLeBytes(c.text), c.bytes) << c.name;
        // A trailing odd byte is dropped, whatever its value.
        EXPECT_EQ(utf16FromLeBytes(c.bytes + '\xff'), c.text) << c.name << " + odd byte";
    }

    std::u16string every(0x10000, u'\0');
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<char16_t>(i);
    const std::string bytes = utf16ToLeBytes(every);
    ASSERT_EQ(bytes.size(), 2 * every.size());
    EXPECT_EQ(bytes.substr(2 * 0x1234, 2), "\x34\x12");
    EXPECT_EQ(utf16FromLeBytes(bytes), every);
}

// Windows' wide names to the program's UTF-8 paths: every character, one to four bytes, and back
// through the lenient decoder; a lone surrogate has no UTF-8 and is refused, leaving `out` alone.
TEST(Codepage, Utf16ToUtf8CarriesEveryCharacterAndRefusesLoneSurrogates) {
    const std::u16string every = std::u16string(u"a\0\u00e9\u4e57\U0001F600", 6);
    std::string utf8;
    ASSERT_TRUE(utf16ToUtf8(every, utf8));
    EXPECT_EQ(utf8, std::string("a\0\xc3\xa9\xe4\xb9\x97\xf0\x9f\x98\x80", 11));
    EXPECT_EQ(utf8ToUtf16(utf8), every);
    for (const std::u16string& lone : {std::u16string(1, char16_t(0xd83d)), std::u16string(u"x\xde00y")}) {
        std::string out = "untouched";
        EXPECT_FALSE(utf16ToUtf8(lone, out));
        EXPECT_EQ(out, "untouched");
    }
}
