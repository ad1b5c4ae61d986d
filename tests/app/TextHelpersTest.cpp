// concatTexts and compareTexts: bytes only, absent equals empty, case and spaces count.
#include <gtest/gtest.h>

#include <string_view>

#include "app/TextHelpers.h"

namespace {

constexpr std::string_view kAbsent{};

int sign(int v)
{
    return (v > 0) - (v < 0);
}

struct Comparison {
    std::string_view a, b;
    int expected;  // sign of compareTexts(a, b)
};

TEST(TextHelpersTest, CompareTextsByUnsignedBytes)
{
    const Comparison cases[] = {
        {kAbsent, "", 0},
        {"", kAbsent, 0},
        {kAbsent, "a", -1},
        {"1", "1 ", -1},          // nothing is trimmed: a prefix is smaller
        {"1 ", "1", 1},
        {"A", "a", -1},           // letter case counts
        {"\xC4\xE3", "\xC4\xE3", 0},
        {"z", "\x80", -1},        // 0x80 (the euro sign) sorts after ASCII
        {"\xB0\xA1", "\xB0\x5C", 1},
        {std::string_view("a\0b", 3), std::string_view("a\0c", 3), -1},
    };
    for (const Comparison& c : cases) {
        EXPECT_EQ(sign(compareTexts(c.a, c.b)), c.expected) << "'" << c.a << "' vs '" << c.b << "'";
        EXPECT_EQ(sign(compareTexts(c.b, c.a)), -c.expected);
    }
}

TEST(TextHelpersTest, ConcatTextsJoinsBytes)
{
    EXPECT_EQ(concatTexts(kAbsent, "\\Default.rdp"), "\\Default.rdp");
    EXPECT_EQ(concatTexts(kAbsent, kAbsent), "");
    EXPECT_EQ(concatTexts(Text("C:\\prog"), "\\data\\", Text("\xD6\xF7\xBB\xFA"), ".rdp"),
              "C:\\prog\\data\\\xD6\xF7\xBB\xFA.rdp");
    // A CP936 character whose second byte is a backslash is joined untouched.
    EXPECT_EQ(concatTexts("\xC5", "\\x"), "\xC5\\x");
}

}  // namespace
