#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/IniFile.h"

using platform::iniDecode;
using platform::iniEncode;
using platform::IniEncoding;
using platform::iniLookup;
using platform::iniStore;

using namespace std::string_literals;

namespace {

// Two-byte CP936 characters whose second byte is '\', '|', ']', 'A' and 'a'.
const std::string kBackslash2 = "\x81\x5C", kBar2 = "\x81\x7C", kBracket2 = "\x81\x5D";
// The second bytes 41 and 61 differ only as 'A' and 'a' do, so a case fold done byte by byte would
// take these two different characters for the same key.
const std::string kUpper2 = "\x81\x41", kLower2 = "\x81\x61";

// An expected nullopt means the key was not found; an expected empty string means it was found
// with nothing after the '='. The two must stay distinct.
struct ReadCase {
    const char* what;
    std::string contents, section, key;
    std::optional<std::string> expected;
};

TEST(IniFile, LookupReadsValuesAsWindowsDoes) {
    const ReadCase cases[] = {
        {"empty file", "", "config", "Console", std::nullopt},
        {"missing section", "[other]\r\nConsole=1\r\n", "config", "Console", std::nullopt},
        {"missing key", "[config]\r\nClear=1\r\n", "config", "Console", std::nullopt},
        {"CR LF", "[config]\r\nConsole=1\r\n", "config", "Console", "1"},
        {"LF", "[config]\nConsole=1\n", "config", "Console", "1"},
        {"no final line end", "[config]\nConsole=1", "config", "Console", "1"},
        {"CR ending the file", "[config]\r\nConsole=1\r", "config", "Console", "1"},
        {"CR alone ends a line", "[config]\rClear=0\rConsole=1\r", "config", "Console", "1"},
        {"mixed line ends", "[config]\r\nClear=0\rA=2\nConsole=1\r2\r\r\n", "config", "Console", "1"},
        {"names in other case", "[CONFIG]\nconsole=1\n", "Config", "CONSOLE", "1"},
        {"blanks around names", " [ config ] \n\t Console \t=1\n", "config", "Console", "1"},
        {"blank before the value", "[config]\nConsole= 1\n", "config", "Console", "1"},
        {"blanks and tabs after the value", "[config]\r\nPassword=x \t\r\n", "config", "Password", "x"},
        {"blanks inside the value kept", "[config]\nPassword = a \t b \n", "config", "Password", "a \t b"},
        {"double quotes dropped", "[config]\nPassword=\"a b\"\n", "config", "Password", "a b"},
        {"single quotes dropped", "[config]\nPassword='a b'\n", "config", "Password", "a b"},
        {"blanks inside quotes kept", "[config]\nPassword =\t\" a \" \n", "config", "Password", " a "},
        {"one pair only", "[config]\nPassword=\"\"a\"\"\n", "config", "Password", "\"a\""},
        {"quotes that do not pair", "[config]\nPassword=\"a'\n", "config", "Password", "\"a'"},
        {"a quote alone", "[config]\nPassword=\"\n", "config", "Password", "\""},
        {"an empty pair", "[config]\nPassword=''\n", "config", "Password", ""},
        {"only blanks", "[config]\nPassword= \t \n", "config", "Password", ""},
        {"split at the first =", "[config]\nPassword==a=b=\n", "config", "Password", "=a=b="},
        {"empty value is present", "[config]\nPassword=\n", "config", "Password", ""},
        {"CP936 value", "[config]\r\nPassword=" + kBackslash2 + kBar2 + "\r\n", "config", "Password",
         kBackslash2 + kBar2},
        {"first duplicate key wins", "[config]\nConsole=1\nConsole=0\n", "config", "Console", "1"},
        {"first duplicate section wins", "[config]\nA=1\n[config]\nConsole=0\n", "config", "Console", std::nullopt},
        {"key of another section", "[config]\nA=1\n[x]\nConsole=0\n", "config", "Console", std::nullopt},
        {"key before any section", "Console=1\n[config]\nA=1\n", "config", "Console", std::nullopt},
        {"comment", "[config]\n;Console=1\n", "config", "Console", std::nullopt},
        {"CP936 ']' in a section name", "[" + kBracket2 + "]\nk=v\n", kBracket2, "k", "v"},
        {"second bytes are not folded", "[config]\n" + kLower2 + "=1\n", "config", kUpper2, std::nullopt},
        {"CP936 key", "[config]\n" + kUpper2 + "=1\n", "CONFIG", kUpper2, "1"},
        // A value ends at a NUL byte, as Windows hands it out; the line goes on to its end.
        {"a NUL ends the value", "[config]\r\nPassword=abc\0junk\r\nConsole=1\r\n"s, "config", "Password", "abc"},
        {"after a NUL, the next line", "[config]\r\nPassword=abc\0junk\r\nConsole=1\r\n"s, "config", "Console",
         "1"},
        {"quotes and blanks before a NUL", "[config]\nPassword = 'a b' \0x'\n"s, "config", "Password", "a b"},
        {"a NUL right after =", "[config]\nPassword=\0abc\n"s, "config", "Password", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(iniLookup(c.contents, c.section, c.key), c.expected) << c.what;
}

// Both texts are whole file contents, compared byte for byte, so a change to spacing, comments or
// line ends elsewhere fails the row as well.
struct StoreCase {
    const char* what;
    std::string before, key, value, after;
};

TEST(IniFile, StoreChangesOnlyTheOneValue) {
    const std::string others = "; kept\r\n[other]\r\nPassword=9\r\n\r\n";
    const StoreCase cases[] = {
        {"replaces the value, keeps the rest", others + "[Config]\r\n  password = old  \r\nClear=1\r\n" + others,
         "Password", "new", others + "[Config]\r\n  password = new  \r\nClear=1\r\n" + others},
        {"keeps the line's quotes", "[config]\nA =\t'old' \n", "A", " x ", "[config]\nA =\t' x ' \n"},
        {"quotes a value with blanks at its ends", "[config]\nA = 1\n", "A", "\t2 ", "[config]\nA = \"\t2 \"\n"},
        {"quotes a value in quotes of its own", "[config]\nA=1\n", "A", "'q'", "[config]\nA=\"'q'\"\n"},
        {"an empty value between blanks", "[config]\nA=  \nB=1\n", "A", "x", "[config]\nA=  x\nB=1\n"},
        {"first of duplicate keys", "[config]\nA=1\nA=2\n", "a", "3", "[config]\nA=3\nA=2\n"},
        {"CP936 bytes kept", "[config]\nA=1\n", "A", kBackslash2 + " \"" + kBar2,
         "[config]\nA=" + kBackslash2 + " \"" + kBar2 + "\n"},
        {"empty value keeps the key", "[config]\r\nA=1\r\n", "A", "", "[config]\r\nA=\r\n"},
        {"key appended at the end of its section", "[config]\nA=1\n\n[x]\nB=1\n", "B", "2",
         "[config]\nA=1\nB=2\n\n[x]\nB=1\n"},
        {"key after a header without line end", "[config]", "A", "1", "[config]\r\nA=1\r\n"},
        {"section appended with the file's line end", "[x]\ny=1", "A", "1", "[x]\ny=1\n[config]\nA=1\n"},
        {"CR ending the file completed by LF", "[config]\r\nA=1\r", "B", "2", "[config]\r\nA=1\r\nB=2\r\n"},
        {"CR ending another section", "[x]\r\ny=1\r", "A", "1", "[x]\r\ny=1\r\n[config]\r\nA=1\r\n"},
        {"CR alone, as the file has it", "[config]\rA=1", "B", "2", "[config]\rA=1\rB=2\r"},
        {"CR alone ending the file", "[x]\ry=1\r", "A", "1", "[x]\ry=1\r[config]\rA=1\r"},
        {"the first line's end wins", "[config]\nA=1\r\n", "B", "2", "[config]\nA=1\r\nB=2\n"},
        {"new file", "", "Console", "1", "[config]\r\nConsole=1\r\n"},
        {"new key quoted", "", "Password", " p ", "[config]\r\nPassword=\" p \"\r\n"},
        {"the value before a NUL", "[config]\nA = old\0junk\n"s, "A", "new", "[config]\nA = new\0junk\n"s},
    };
    for (const auto& c : cases) EXPECT_EQ(iniStore(c.before, "config", c.key, c.value), c.after) << c.what;
}

TEST(IniFile, StoreRefusesTextThatWouldForgeLines) {
    EXPECT_FALSE(iniStore("", "config", "Password", "x\r\nConsole=1"));
    EXPECT_FALSE(iniStore("", "config", "Password", "x\nB"));
    EXPECT_FALSE(iniStore("", "config", "Password", "x\0y"s));  // would read back as "x"
    EXPECT_FALSE(iniStore("", "config", "a=b", "1"));
    EXPECT_FALSE(iniStore("", "con]fig", "a", "1"));
    EXPECT_FALSE(iniStore("", "", "a", "1"));
    EXPECT_FALSE(iniStore("", "x\x81", "a", "1"));  // the lead byte would swallow the ']'
    EXPECT_EQ(iniLookup("[x\x81]\na=1\n", "x\x81", "a"), std::nullopt);
    EXPECT_TRUE(iniStore("", kBracket2, kBackslash2, "1"));
}

// Crosses 6 files with 8 values, 48 pairs in all, and checks properties instead of exact bytes, so
// it also covers mixtures that the tables above do not spell out.
TEST(IniFile, StoredValueReadsBackAndOthersStay) {
    // The starting points are an empty file, a header with no line end, a key outside any section,
    // one section name in two spellings, a commented-out key, and a value already in quotes.
    const std::string files[] = {"",
                                 "[config]",
                                 "Password=x\n",
                                 "[CONFIG]\r\nconsole=0\r\n[Config]\r\nClear=5\r\n",
                                 "[other]\nPassword=o\n[config]\n;Password=c\n\n",
                                 "[config]\n Password = ' x ' \n"};
    // These values are easily damaged by trimming, unquoting or splitting. A bare "\"\"", for
    // example, would read back as empty unless it were wrapped in another pair.
    const std::string values[] = {"", " 1 ", "\t", "a=b", "\"q\"", "'", "\"\"", kBackslash2 + kBar2 + kBracket2};
    for (const auto& file : files)
        for (const auto& value : values) {
            auto stored = iniStore(file, "config", "Password", value);
            // The lookups below dereference the result, so a refused store has to end the test
            // here.
            ASSERT_TRUE(stored) << file;
            // The names are looked up in a different case from the one they were stored with, so
            // matching without regard to case is tested along with the value.
            EXPECT_EQ(iniLookup(*stored, "Config", "password"), value) << file;
            // The expected answer comes from the file before the store, so a missing key must stay
            // missing too. In the fourth file, Clear sits in the second section of that name and
            // is nullopt both before and after.
            EXPECT_EQ(iniLookup(*stored, "config", "Clear"), iniLookup(file, "config", "Clear")) << file;
            EXPECT_EQ(iniLookup(*stored, "other", "Password"), iniLookup(file, "other", "Password")) << file;
        }
}

// The marked encodings give CP936 text, and the same text gives the same bytes back.
TEST(IniFile, DecodesByTheByteOrderMarkAndEncodesBack) {
    // In rows without an encoding the text is left empty and is not compared.
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<IniEncoding> encoding;  // nullopt: cannot be decoded
        std::string text;
    };
    const std::string zhu = "\xd6\xf7";  // 主: U+4E3B, E4 B8 BB in UTF-8
    // Strings holding zero bytes are given an explicit length, since a plain literal would be cut
    // at the first zero. The UTF-16LE row has 2 bytes of mark and 7 units of 2 bytes, hence 16.
    // Unmarked bytes pass through unchecked, even a stray FF, whereas marked ones must be well
    // formed and have a CP936 equivalent.
    const Case cases[] = {
        {"no mark: CP936 byte for byte", "[c]\r\na=" + zhu + "\xff\r\n", IniEncoding::Cp936,
         "[c]\r\na=" + zhu + "\xff\r\n"},
        {"UTF-8", "\xEF\xBB\xBF[c]\ra=\xE4\xB8\xBB\r", IniEncoding::Utf8, "[c]\ra=" + zhu + "\r"},
        {"UTF-16LE", std::string("\xFF\xFE[\0c\0]\0\n\0a\0=\0\x3B\x4E", 16), IniEncoding::Utf16Le, "[c]\na=" + zhu},
        {"UTF-16BE", std::string("\xFE\xFF\0[\0c\0]\0\n\0a\0=\x4E\x3B", 16), IniEncoding::Utf16Be, "[c]\na=" + zhu},
        {"mark alone", "\xFF\xFE", IniEncoding::Utf16Le, ""},
        {"UTF-8 that is not", "\xEF\xBB\xBF[c]\na=\xE4\xB8\n", std::nullopt, ""},
        {"UTF-8 outside CP936", "\xEF\xBB\xBF[c]\na=\xF0\x9F\x98\x80\n", std::nullopt, ""},
        {"UTF-16 of an odd length", std::string("\xFF\xFE[\0c\0]", 7), std::nullopt, ""},
        {"UTF-16 broken surrogate",
         std::string("\xFF\xFE"
                     "a\0\x00\xD8",
                     6),
         std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoded = iniDecode(c.bytes);
        // Once both sides agree on whether there is a result, the encoding can be dereferenced
        // below the next line without a check of its own.
        ASSERT_EQ(decoded.has_value(), c.encoding.has_value());
        if (!decoded) continue;
        EXPECT_EQ(decoded->encoding, *c.encoding);
        EXPECT_EQ(decoded->text, c.text);
        // The decoded text carries no mark, so encoding has to put it back from the encoding
        // field. Even a file that is only a mark returns as the same two bytes.
        EXPECT_EQ(iniEncode(*decoded), c.bytes);
    }
    // Text that is not CP936 has no marked form, but stays as it is without one.
    EXPECT_EQ(iniEncode({IniEncoding::Utf8, "a=\xff"}), std::nullopt);
    EXPECT_EQ(iniEncode({IniEncoding::Cp936, "a=\xff"}), "a=\xff");
}

}  // namespace
