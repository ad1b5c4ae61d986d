#include "platform/Codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// One conversion with glibc iconv. Strict mode gives up on the first bad sequence; lenient mode
// writes `replacement` (already in the target encoding) and steps over `skip` input bytes.
bool convert(const char* to, const char* from, std::string_view in, std::string& out, bool strict,
             std::string_view replacement, std::size_t skip) {
    iconv_t cd = iconv_open(to, from);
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
    }
    iconv_close(cd);
    if (ok) out = std::move(result);
    return ok;
}

std::string_view bytesOf(std::u16string_view s) {
    return {reinterpret_cast<const char*>(s.data()), s.size() * 2};
}

std::u16string fromBytes(const std::string& bytes) {
    std::u16string out(bytes.size() / 2, u'\0');
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

const std::string_view kUtf8Replacement = "\xEF\xBF\xBD";
const std::string_view kUtf16Replacement{"\xFD\xFF", 2};  // U+FFFD little-endian

}  // namespace

bool cp936ToUtf8(std::string_view text, std::string& out) {
    return convert("UTF-8", "CP936", text, out, true, {}, 1);
}

bool utf8ToCp936(std::string_view utf8, Text& out) {
    return convert("CP936", "UTF-8", utf8, out, true, {}, 1);
}

bool cp936ToUtf16(std::string_view text, std::u16string& out) {
    std::string bytes;
    if (!convert("UTF-16LE", "CP936", text, bytes, true, {}, 1)) return false;
    out = fromBytes(bytes);
    return true;
}

bool utf16ToCp936(std::u16string_view utf16, Text& out) {
    return convert("CP936", "UTF-16LE", bytesOf(utf16), out, true, {}, 2);
}

std::string toUtf8(std::string_view text) {
    std::string out;
    convert("UTF-8", "CP936", text, out, false, kUtf8Replacement, 1);
    return out;
}

Text fromUtf8(std::string_view utf8) {
    Text out;
    convert("CP936", "UTF-8", utf8, out, false, "?", 0);
    return out;
}

std::u16string toUtf16(std::string_view text) {
    std::string bytes;
    convert("UTF-16LE", "CP936", text, bytes, false, kUtf16Replacement, 1);
    return fromBytes(bytes);
}

Text fromUtf16(std::u16string_view utf16) {
    Text out;
    convert("CP936", "UTF-16LE", bytesOf(utf16), out, false, "?", 2);
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    std::string ignored;
    return convert("UTF-16LE", "UTF-8", bytes, ignored, true, {}, 0);
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::string bytes;
    convert("UTF-16LE", "UTF-8", utf8, bytes, false, kUtf16Replacement, 0);
    return fromBytes(bytes);
}

}  // namespace platform
