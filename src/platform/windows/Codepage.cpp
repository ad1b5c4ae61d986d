// The conversions on Windows: the system's tables for code page 936 and UTF-8, named explicitly
// (never the ANSI code page, which differs from machine to machine). Each whole text is tried at
// once; only a text that fails is walked character by character to place the marks where the
// Linux converter places them.
#include <windows.h>

#include <climits>

#include "platform/CodepageConvert.h"

namespace platform::convert {
namespace {

constexpr UINT kCp936 = 936;
constexpr char16_t kReplacement = u'\uFFFD';

bool isLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool isTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }
bool isSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

bool wide(UINT codePage, std::string_view bytes, std::u16string& out) {
    if (bytes.empty()) {
        out.clear();
        return true;
    }
    if (bytes.size() > INT_MAX / 2) return false;
    const int size = static_cast<int>(bytes.size());
    const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (n <= 0) return false;
    std::u16string units(static_cast<std::size_t>(n), u'\0');
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size,
                            reinterpret_cast<wchar_t*>(units.data()), n) != n)
        return false;
    out = std::move(units);
    return true;
}

// CP936 strictly. The table maps some bytes that start no character (0xFF, a lead byte without
// its trail byte) to private-use characters, so the shape is checked first: 0x80 alone is the euro
// sign, 0x81-0xFE lead a trail byte 0x40-0xFE other than 0x7F.
bool decodeStrict(std::string_view text, std::u16string& out) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b <= 0x80)
            ++i;
        else if (isLead(b) && i + 1 < text.size() && isTrail(static_cast<unsigned char>(text[i + 1])))
            i += 2;
        else
            return false;
    }
    return wide(kCp936, text, out);
}

// A byte that starts no character becomes U+FFFD and the walk goes on at the next byte.
std::u16string decodeLenient(std::string_view text) {
    std::u16string out;
    if (decodeStrict(text, out)) return out;
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        const std::size_t length = isLead(b) && i + 1 < text.size() ? 2 : 1;
        std::u16string one;
        if (decodeStrict(text.substr(i, length), one)) {
            out += one;
            i += length;
        } else {
            out += kReplacement;
            ++i;
        }
    }
    return out;
}

// To CP936 strictly: no default character, no best fit, and the bytes must read back as the same
// characters (a table's best-fit entries are not always switched off by the flag).
bool narrowStrict(std::u16string_view units, Text& out) {
    if (units.empty()) {
        out.clear();
        return true;
    }
    if (units.size() > INT_MAX / 4) return false;
    const auto* data = reinterpret_cast<const wchar_t*>(units.data());
    const int size = static_cast<int>(units.size());
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(kCp936, WC_NO_BEST_FIT_CHARS, data, size, nullptr, 0, nullptr, &usedDefault);
    if (n <= 0 || usedDefault) return false;
    Text bytes(static_cast<std::size_t>(n), '\0');
    if (WideCharToMultiByte(kCp936, WC_NO_BEST_FIT_CHARS, data, size, bytes.data(), n, nullptr, &usedDefault) != n ||
        usedDefault)
        return false;
    std::u16string back;
    if (!decodeStrict(bytes, back) || back != units) return false;
    out = std::move(bytes);
    return true;
}

// One '?' per UTF-16 unit that does not convert: a surrogate pair gets two.
Text narrowLenient(std::u16string_view units) {
    Text out;
    if (narrowStrict(units, out)) return out;
    out.clear();
    for (char16_t unit : units) {
        Text one;
        if (!isSurrogate(unit) && narrowStrict(std::u16string_view(&unit, 1), one))
            out += one;
        else
            out += '?';
    }
    return out;
}

bool toUtf8(std::u16string_view units, std::string& out) {
    if (units.empty()) {
        out.clear();
        return true;
    }
    const auto* data = reinterpret_cast<const wchar_t*>(units.data());
    const int size = static_cast<int>(units.size());
    const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, data, size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return false;
    std::string bytes(static_cast<std::size_t>(n), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, data, size, bytes.data(), n, nullptr, nullptr) != n)
        return false;
    out = std::move(bytes);
    return true;
}

// Walks UTF-8 that did not convert whole: each character converts alone or gets one mark.
template <class Append, class Mark>
void walkUtf8(std::string_view utf8, Append append, Mark mark) {
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = badUtf8Length(utf8.substr(i));
        std::u16string units;
        if (!wide(CP_UTF8, utf8.substr(i, length), units) || !append(units)) mark();
        i += length;
    }
}

}  // namespace

bool cp936ToUtf8(std::string_view text, std::string& out, bool strict) {
    std::u16string units;
    if (strict) return decodeStrict(text, units) && toUtf8(units, out);
    return toUtf8(decodeLenient(text), out);
}

bool utf8ToCp936(std::string_view utf8, Text& out, bool strict) {
    std::u16string units;
    if (wide(CP_UTF8, utf8, units) && narrowStrict(units, out)) return true;
    if (strict) return false;
    Text result;
    walkUtf8(
        utf8,
        [&](const std::u16string& character) {
            Text bytes;
            if (!narrowStrict(character, bytes)) return false;
            result += bytes;
            return true;
        },
        [&] { result += '?'; });
    out = std::move(result);
    return true;
}

bool cp936ToUtf16(std::string_view text, std::u16string& out, bool strict) {
    if (strict) return decodeStrict(text, out);
    out = decodeLenient(text);
    return true;
}

bool utf16ToCp936(std::u16string_view utf16, Text& out, bool strict) {
    if (strict) return narrowStrict(utf16, out);
    out = narrowLenient(utf16);
    return true;
}

bool utf8ToUtf16(std::string_view utf8, std::u16string& out, bool strict) {
    if (wide(CP_UTF8, utf8, out)) return true;
    if (strict) return false;
    std::u16string result;
    walkUtf8(
        utf8,
        [&](const std::u16string& character) {
            result += character;
            return true;
        },
        [&] { result += kReplacement; });
    out = std::move(result);
    return true;
}

}  // namespace platform::convert
