#include "platform/Codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// The conversions the program uses, each with one iconv descriptor per thread, opened on first use
// and reset before every conversion: opening one costs far more than converting a short text.
enum class Direction { Cp936ToUtf8, Utf8ToCp936, Cp936ToUtf16, Utf16ToCp936, Utf8ToUtf16, Count };

iconv_t descriptor(Direction direction) {
    struct Cache {
        std::array<iconv_t, static_cast<std::size_t>(Direction::Count)> open;
        Cache() { open.fill(reinterpret_cast<iconv_t>(-1)); }
        ~Cache() {
            for (iconv_t cd : open)
                if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
        }
    };
    static constexpr const char* kNames[][2] = {
        {"UTF-8", "CP936"}, {"CP936", "UTF-8"}, {"UTF-16LE", "CP936"}, {"CP936", "UTF-16LE"}, {"UTF-16LE", "UTF-8"}};
    thread_local Cache cache;
    iconv_t& cd = cache.open[static_cast<std::size_t>(direction)];
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        const auto names = kNames[static_cast<std::size_t>(direction)];
        cd = iconv_open(names[0], names[1]);
    } else {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return cd;
}

// One conversion. Strict mode gives up on the first bad sequence; lenient mode writes
// `replacement` (already in the target encoding) and steps over `skip` input bytes (0: one UTF-8
// character).
bool convert(Direction direction, std::string_view in, std::string& out, bool strict, std::string_view replacement,
             std::size_t skip) {
    iconv_t cd = descriptor(direction);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string result;
    result.reserve(in.size() * 2 + 8);
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char buffer[4096];
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        result.append(buffer, sizeof buffer - outLeft);
        if (rc != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (a sequence cut short at the end)
        if (strict) {
            ok = false;
            break;
        }
        result.append(replacement);
        std::size_t step = skip;
        if (skip == 0) {  // UTF-8 input: step over the whole character
            unsigned char lead = static_cast<unsigned char>(*inPtr);
            step = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            for (std::size_t i = 1; i < step && i < inLeft; ++i)
                if ((static_cast<unsigned char>(inPtr[i]) & 0xC0) != 0x80) step = i;
        }
        step = std::min(step, inLeft);
        inPtr += step;
        inLeft -= step;
    }
    if (ok) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        result.append(buffer, sizeof buffer - outLeft);
        out = std::move(result);
    }
    return ok;
}

// ASCII is the same in every encoding here: most host texts never need the converter.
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

const std::string_view kUtf8Replacement = "\xEF\xBF\xBD";
const std::string_view kUtf16Replacement{"\xFD\xFF", 2};  // U+FFFD little-endian

}  // namespace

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
    return convert(Direction::Cp936ToUtf8, text, out, true, {}, 1);
}

bool utf8ToCp936(std::string_view utf8, Text& out) {
    if (isAscii(utf8)) {
        out.assign(utf8);
        return true;
    }
    return convert(Direction::Utf8ToCp936, utf8, out, true, {}, 1);
}

bool cp936ToUtf16(std::string_view text, std::u16string& out) {
    if (isAscii(text)) {
        out = widenAscii(text);
        return true;
    }
    std::string bytes;
    if (!convert(Direction::Cp936ToUtf16, text, bytes, true, {}, 1)) return false;
    out = utf16FromLeBytes(bytes);
    return true;
}

bool utf16ToCp936(std::u16string_view utf16, Text& out) {
    if (isAscii(utf16)) {
        out = narrowAscii(utf16);
        return true;
    }
    return convert(Direction::Utf16ToCp936, utf16ToLeBytes(utf16), out, true, {}, 2);
}

std::string toUtf8(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    std::string out;
    convert(Direction::Cp936ToUtf8, text, out, false, kUtf8Replacement, 1);
    return out;
}

Text fromUtf8(std::string_view utf8) {
    if (isAscii(utf8)) return Text(utf8);
    Text out;
    convert(Direction::Utf8ToCp936, utf8, out, false, "?", 0);
    return out;
}

std::u16string toUtf16(std::string_view text) {
    if (isAscii(text)) return widenAscii(text);
    std::string bytes;
    convert(Direction::Cp936ToUtf16, text, bytes, false, kUtf16Replacement, 1);
    return utf16FromLeBytes(bytes);
}

Text fromUtf16(std::u16string_view utf16) {
    if (isAscii(utf16)) return narrowAscii(utf16);
    Text out;
    convert(Direction::Utf16ToCp936, utf16ToLeBytes(utf16), out, false, "?", 2);
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    if (isAscii(bytes)) return true;
    std::string ignored;
    return convert(Direction::Utf8ToUtf16, bytes, ignored, true, {}, 0);
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    if (isAscii(utf8)) return widenAscii(utf8);
    std::string bytes;
    convert(Direction::Utf8ToUtf16, utf8, bytes, false, kUtf16Replacement, 0);
    return utf16FromLeBytes(bytes);
}

}  // namespace platform
