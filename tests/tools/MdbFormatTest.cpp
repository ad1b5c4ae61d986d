// How corvalt-mdb prints values: every stored value must come back exactly from its text.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "JsonFormat.h"
#include "Utf.h"

using namespace corvalt::mdb;

namespace {

TEST(MdbFormat, DoublesReadBackBitForBit) {
    const double cases[] = {0.1,
                            1.0 / 3,
                            1234.567,
                            -1.7976931348623157e308,
                            DBL_MAX,
                            DBL_MIN,
                            std::numeric_limits<double>::denorm_min(),
                            1e-7,
                            9007199254740993.0,
                            -0.0,
                            1e22};
    for (double d : cases) {
        std::string text = formatDouble(d);
        double back = std::strtod(text.c_str(), nullptr);
        EXPECT_EQ(0, std::memcmp(&d, &back, sizeof d)) << text;
    }
    EXPECT_EQ(formatDouble(0.1), "0.1");
    EXPECT_EQ(formatDouble(1234.567), "1234.567");
    EXPECT_EQ(formatDouble(std::nan("")), "\"NaN\"");
    EXPECT_EQ(formatDouble(-INFINITY), "\"-Infinity\"");
}

TEST(MdbFormat, SinglesUseTheShortestFormThatReadsBackAsTheSameSingle) {
    const struct {
        float value;
        const char* text;
    } cases[] = {{1234.123f, "1234.123"}, {0.1f, "0.1"}, {FLT_MAX, "3.4028235e+38"}, {-3.40282e38f, "-3.40282e+38"}};
    for (const auto& c : cases) {
        EXPECT_EQ(formatSingle(c.value), c.text);
        EXPECT_EQ(std::strtof(c.text, nullptr), c.value);
    }
}

TEST(MdbFormat, CurrencyHasFourDecimalsAcrossTheWholeRange) {
    const struct {
        std::int64_t units;
        const char* text;
    } cases[] = {{123456, "12.3456"},
                 {-5000, "-0.5000"},
                 {0, "0.0000"},
                 {std::numeric_limits<std::int64_t>::min(), "-922337203685477.5808"},
                 {std::numeric_limits<std::int64_t>::max(), "922337203685477.5807"}};
    for (const auto& c : cases) EXPECT_EQ(formatCurrency(jet::Currency{c.units}), c.text);
}

jet::Decimal decimal(bool negative, unsigned __int128 magnitude, std::uint8_t scale) {
    jet::Decimal d;
    d.negative = negative;
    for (int i = 0; i < 4; ++i) d.magnitude[i] = std::uint32_t(magnitude >> (32 * i));
    d.precision = 28;
    d.scale = scale;
    return d;
}

TEST(MdbFormat, DecimalsAreExactWithTheirScale) {
    const unsigned __int128 max96 = (unsigned __int128)1 << 96;
    const struct {
        jet::Decimal value;
        const char* text;
    } cases[] = {
        {decimal(false, 123456789012345678ull, 10), "12345678.9012345678"},
        {decimal(true, 999999999999999999ull, 10), "-99999999.9999999999"},
        {decimal(false, 123, 5), "0.00123"},
        {decimal(false, 0, 4), "0.0000"},
        {decimal(true, 0, 2), "0.00"},  // no "-0.00"
        {decimal(false, 42, 0), "42"},
        {decimal(false, max96 - 1, 28), "7.9228162514264337593543950335"},
        {decimal(false, ~(unsigned __int128)0, 0), "340282366920938463463374607431768211455"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDecimal(c.value), c.text);
}

TEST(MdbFormat, DatesPrintToTheSecondAndKeepOutOfRangeDayCounts) {
    const double at211415_167 = 36842 + (21 * 3600 + 14 * 60 + 15.167) / 86400;
    const struct {
        double days;
        const char* text;
    } cases[] = {
        {0, "\"1899-12-30 00:00:00\""},
        {36526.5, "\"2000-01-01 12:00:00\""},
        {at211415_167, "\"2000-11-12 21:14:15\""},  // cut, not rounded
        {1.0 - 1e-10, "\"1899-12-31 00:00:00\""},   // a hair before midnight is midnight
        {-1.25, "\"1899-12-29 06:00:00\""},         // before 1899 the time still counts forwards
        {-657434, "\"0100-01-01 00:00:00\""},
        {2958465 + 86399.0 / 86400, "\"9999-12-31 23:59:59\""},
        {1e7, "1e+07"},
        {-1e9, "-1e+09"},
        {std::nan(""), "\"NaN\""},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDateTime(jet::DateTime{c.days}), c.text) << c.days;
}

TEST(MdbFormat, GuidGroupsAreLittleEndianThenByteOrder) {
    jet::Guid one;
    one.bytes[0] = 1;  // as linq2db_TestData.mdb stores {00000001-0000-0000-0000-000000000000}
    EXPECT_EQ(formatGuid(one), "{00000001-0000-0000-0000-000000000000}");
    jet::Guid seq;
    for (int i = 0; i < 16; ++i) seq.bytes[i] = std::uint8_t(i);
    EXPECT_EQ(formatGuid(seq), "{03020100-0504-0706-0809-0a0b0c0d0e0f}");
}

TEST(MdbFormat, ValuesOfEveryKind) {
    const struct {
        jet::Value value;
        const char* json;
    } cases[] = {
        {jet::Null{}, "null"},
        {true, "true"},
        {false, "false"},
        {std::uint8_t(255), "255"},
        {std::int16_t(-32768), "-32768"},
        {std::int32_t(-2147483647 - 1), "-2147483648"},
        {jet::Currency{123456}, "\"12.3456\""},
        {std::vector<std::uint8_t>{0x00, 0xAB, 0xff}, "\"00abff\""},
        {std::vector<std::uint8_t>{}, "\"\""},
        {std::u16string(u""), "\"\""},
    };
    for (const auto& c : cases) {
        std::string out;
        appendValue(out, c.value);
        EXPECT_EQ(out, c.json);
    }
}

TEST(MdbFormat, TextIsEscapedJsonInUtf8) {
    const struct {
        std::u16string text;
        std::string json;
    } cases[] = {
        {u"a\"b\\c", "\"a\\\"b\\\\c\""},
        {u"\r\n\t\b\f\x01\x1f\x7f", "\"\\r\\n\\t\\b\\f\\u0001\\u001f\x7f\""},
        {std::u16string(1, u'\0') + u"x", "\"\\u0000x\""},
        {u"é漢😀", "\"\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80\""},
        {std::u16string{0xD800, u'x'}, "\"\xEF\xBF\xBDx\""},       // lone high surrogate
        {std::u16string{u'x', 0xDC00}, "\"x\xEF\xBF\xBD\""},       // lone low surrogate
        {std::u16string{0xDBFF, 0xDFFF}, "\"\xF4\x8F\xBF\xBF\""},  // the last code point
    };
    for (const auto& c : cases) {
        std::string out;
        appendJsonString(out, std::u16string_view(c.text));
        EXPECT_EQ(out, c.json);
    }
}

TEST(MdbFormat, RowKeysAreColumnNamesInOrder) {
    std::vector<jet::Column> columns(2);
    columns[0].name = u"ID";
    columns[1].name = u"名\"称";
    std::string out;
    appendRow(out, columns, {std::int32_t(7), std::u16string(u"主机")});
    EXPECT_EQ(out, "{\"ID\":7,\"\xE5\x90\x8D\\\"\xE7\xA7\xB0\":\"\xE4\xB8\xBB\xE6\x9C\xBA\"}\n");
}

TEST(MdbUtf8, DecodingRejectsWhatIsNotUtf8) {
    const char* bad[] = {"\xC0\x80", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE6\xBC", "\x80", "\xFF"};
    for (const char* b : bad) EXPECT_FALSE(fromUtf8(b).has_value()) << b;
    EXPECT_EQ(fromUtf8("a\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80").value(), u"aé漢😀");
    EXPECT_EQ(fromUtf8("").value(), u"");
}

TEST(MdbUtf8, RoundTripOfEveryBmpCharacterAndAPair) {
    std::u16string all;
    for (char32_t c = 1; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF) all += char16_t(c);
    all += u"\U0010FFFF";
    EXPECT_EQ(fromUtf8(toUtf8(all)).value(), all);
}

}  // namespace
