// The part of the conversions every platform shares: ASCII, the same in every encoding here (most
// host texts never need a converter), and the UTF-16LE byte form. The rest goes to the platform's
// converter (linux/Codepage.cpp, windows/Codepage.cpp).
#include "platform/Codepage.h"

#include <algorithm>

#include "platform/CodepageConvert.h"

namespace platform {
namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAscii(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

std::u16string widenAscii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

std::string narrowAscii(std::u16string_view text) {
    std::string out(text.size(), '\0');
    std::transform(text.begin(), text.end(), out.begin(), [](char16_t c) { return static_cast<char>(c); });
    return out;
}

}  // namespace

std::size_t convert::badUtf8Length(std::string_view rest) {
    if (rest.empty()) return 0;
    const unsigned char lead = static_cast<unsigned char>(rest[0]);
    std::size_t step = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    for (std::size_t i = 1; i < step && i < rest.size(); ++i)
        if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) step = i;
    return std::min(step, rest.size());
}

std::u16string utf16FromLeBytes(std::string_view bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return units;
}

std::string utf16ToLeBytes(std::u16string_view text) {
    std::string bytes(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return bytes;
}

bool cp936ToUtf8(std::string_view text, std::string& out) {
    if (isAscii(text)) {
        out.assign(text);
        return true;
    }
    return convert::cp936ToUtf8(text, out, true);
}

bool utf8ToCp936(std::string_view utf8, Text& out) {
    if (isAscii(utf8)) {
        out.assign(utf8);
        return true;
    }
    return convert::utf8ToCp936(utf8, out, true);
}

bool cp936ToUtf16(std::string_view text, std::u16string& out) {
    if (isAscii(text)) {
        out = widenAscii(text);
        return true;
    }
    return convert::cp936ToUtf16(text, out, true);
}

bool utf16ToCp936(std::u16string_view utf16, Text& out) {
    if (isAscii(utf16)) {
        out = narrowAscii(utf16);
        return true;
    }
    return convert::utf16ToCp936(utf16, out, true);
}

std::string toUtf8(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    std::string out;
    convert::cp936ToUtf8(text, out, false);
    return out;
}

Text fromUtf8(std::string_view utf8) {
    if (isAscii(utf8)) return Text(utf8);
    Text out;
    convert::utf8ToCp936(utf8, out, false);
    return out;
}

std::u16string toUtf16(std::string_view text) {
    if (isAscii(text)) return widenAscii(text);
    std::u16string out;
    convert::cp936ToUtf16(text, out, false);
    return out;
}

Text fromUtf16(std::u16string_view utf16) {
    if (isAscii(utf16)) return narrowAscii(utf16);
    Text out;
    convert::utf16ToCp936(utf16, out, false);
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    if (isAscii(bytes)) return true;
    std::u16string ignored;
    return convert::utf8ToUtf16(bytes, ignored, true);
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    if (isAscii(utf8)) return widenAscii(utf8);
    std::u16string out;
    convert::utf8ToUtf16(utf8, out, false);
    return out;
}

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool utf16ToUtf8(std::u16string_view utf16, std::string& out) {
    std::string utf8;
    utf8.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            const bool paired = c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF;
            if (!paired) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        }
        appendUtf8(utf8, c);
    }
    out = std::move(utf8);
    return true;
}

}  // namespace platform
