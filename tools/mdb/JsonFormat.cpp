#include "JsonFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "Utf.h"

namespace corvalt::mdb {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

template <class F>
std::string shortest(F value) {
    if (std::isnan(value)) return "\"NaN\"";
    if (std::isinf(value)) return value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

void appendJsonString(std::string& out, std::string_view utf8) {
    out += '"';
    for (char ch : utf8) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHexDigits[c >> 4];
                    out += kHexDigits[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

void appendJsonString(std::string& out, std::u16string_view text) {
    // One pass from UTF-16 to escaped UTF-8, written through a pointer: export spends its time here.
    // Worst case per code unit: six bytes ("\u001f"); a surrogate pair takes two units for four bytes.
    const std::size_t start = out.size();
    out.resize(start + 2 + 6 * text.size());
    char* w = out.data() + start;
    *w++ = '"';
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\') {
                *w++ = char(c);
                continue;
            }
            *w++ = '\\';
            switch (c) {
                case '"':
                    *w++ = '"';
                    break;
                case '\\':
                    *w++ = '\\';
                    break;
                case '\b':
                    *w++ = 'b';
                    break;
                case '\f':
                    *w++ = 'f';
                    break;
                case '\n':
                    *w++ = 'n';
                    break;
                case '\r':
                    *w++ = 'r';
                    break;
                case '\t':
                    *w++ = 't';
                    break;
                default:
                    *w++ = 'u', *w++ = '0', *w++ = '0';
                    *w++ = kHexDigits[c >> 4];
                    *w++ = kHexDigits[c & 0xF];
            }
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[++i]) - 0xDC00);
            } else {
                c = 0xFFFD;  // unpaired surrogate
            }
        }
        if (c < 0x800) {
            *w++ = char(0xC0 | (c >> 6));
            *w++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *w++ = char(0xE0 | (c >> 12));
            *w++ = char(0x80 | ((c >> 6) & 0x3F));
            *w++ = char(0x80 | (c & 0x3F));
        } else {
            *w++ = char(0xF0 | (c >> 18));
            *w++ = char(0x80 | ((c >> 12) & 0x3F));
            *w++ = char(0x80 | ((c >> 6) & 0x3F));
            *w++ = char(0x80 | (c & 0x3F));
        }
    }
    *w++ = '"';
    out.resize(std::size_t(w - out.data()));
}

std::string formatDouble(double value) { return shortest(value); }
std::string formatSingle(float value) { return shortest(value); }

std::string formatCurrency(const jet::Currency& value) {
    // Negate in unsigned arithmetic so that the smallest int64 has a magnitude too.
    std::uint64_t magnitude =
        value.units < 0 ? 0 - static_cast<std::uint64_t>(value.units) : static_cast<std::uint64_t>(value.units);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%llu.%04llu", value.units < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 10000),
                  static_cast<unsigned long long>(magnitude % 10000));
    return buf;
}

std::string formatDecimal(const jet::Decimal& value) {
    // The 128-bit magnitude as four 32-bit words, most significant first, divided by ten in long
    // division (no 128-bit integer type on 32-bit targets).
    std::uint32_t words[4] = {value.magnitude[3], value.magnitude[2], value.magnitude[1], value.magnitude[0]};
    std::string digits;
    do {
        std::uint64_t remainder = 0;
        for (std::uint32_t& word : words) {
            const std::uint64_t current = (remainder << 32) | word;
            word = static_cast<std::uint32_t>(current / 10);
            remainder = current % 10;
        }
        digits.insert(digits.begin(), char('0' + int(remainder)));
    } while ((words[0] | words[1] | words[2] | words[3]) != 0);
    const std::size_t scale = value.scale;
    if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
    if (scale > 0) digits.insert(digits.size() - scale, 1, '.');
    bool zero = digits.find_first_not_of("0.") == std::string::npos;
    return (value.negative && !zero ? "-" : "") + digits;
}

std::string formatDateTime(const jet::DateTime& value) {
    const double days = value.days;
    // Beyond this the day count cannot be a date of years 1-9999 anyway.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6) return shortest(days);
    // Negative dates count whole days backwards but keep the time of day positive.
    double whole = std::trunc(days);
    double fraction = std::fabs(days - whole);
    std::int64_t day = static_cast<std::int64_t>(whole);
    std::int64_t ms = std::llround(fraction * 86400000.0);
    if (ms >= 86400000) {
        day += days < 0 ? -1 : 1;
        ms = 0;
    }
    std::int64_t year;
    unsigned month, dayOfMonth;
    civilFromDays(day - 25569, year, month, dayOfMonth);
    if (year < 1 || year > 9999) return shortest(days);
    std::int64_t seconds = ms / 1000;
    char buf[40];
    std::snprintf(buf, sizeof buf, "\"%04d-%02u-%02u %02d:%02d:%02d\"", int(year), month, dayOfMonth,
                  int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
    return buf;
}

std::string formatGuid(const jet::Guid& value) {
    // The first three groups are stored little-endian, the last two in byte order.
    static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string out = "{";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        std::uint8_t b = value.bytes[kOrder[i]];
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 0xF];
    }
    out += '}';
    return out;
}

std::string formatHex(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 0xF];
    }
    return out;
}

void appendValue(std::string& out, const jet::Value& value) {
    std::visit(Overloaded{
                   [&](jet::Null) { out += "null"; },
                   [&](bool v) { out += v ? "true" : "false"; },
                   [&](std::uint8_t v) { out += std::to_string(v); },
                   [&](std::int16_t v) { out += std::to_string(v); },
                   [&](std::int32_t v) { out += std::to_string(v); },
                   [&](const jet::Currency& v) { appendJsonString(out, formatCurrency(v)); },
                   [&](float v) { out += formatSingle(v); },
                   [&](double v) { out += formatDouble(v); },
                   [&](const jet::DateTime& v) { out += formatDateTime(v); },
                   [&](const std::u16string& v) { appendJsonString(out, std::u16string_view(v)); },
                   [&](const std::vector<std::uint8_t>& v) {
                       out += '"';
                       out += formatHex(v);
                       out += '"';
                   },
                   [&](const jet::Guid& v) { appendJsonString(out, formatGuid(v)); },
                   [&](const jet::Decimal& v) { appendJsonString(out, formatDecimal(v)); },
               },
               value);
}

void appendRow(std::string& out, const std::vector<jet::Column>& columns, const std::vector<jet::Value>& values) {
    out += '{';
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) out += ',';
        appendJsonString(out, std::u16string_view(columns[i].name));
        out += ':';
        if (i < values.size()) {
            appendValue(out, values[i]);
        } else {
            out += "null";
        }
    }
    out += "}\n";
}

}  // namespace corvalt::mdb
