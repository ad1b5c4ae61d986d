// The conversions on Linux: iconv.
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/Codepage.h"
#include "platform/CodepageConvert.h"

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
bool run(Direction direction, std::string_view in, std::string& out, bool strict, std::string_view replacement,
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
        // UTF-8 input (skip 0): step over the whole character
        const std::size_t step = skip == 0 ? convert::badUtf8Length({inPtr, inLeft}) : std::min(skip, inLeft);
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

const std::string_view kUtf8Replacement = "\xEF\xBF\xBD";
const std::string_view kUtf16Replacement{"\xFD\xFF", 2};  // U+FFFD little-endian

}  // namespace

bool convert::cp936ToUtf8(std::string_view text, std::string& out, bool strict) {
    return run(Direction::Cp936ToUtf8, text, out, strict, kUtf8Replacement, 1);
}

bool convert::utf8ToCp936(std::string_view utf8, Text& out, bool strict) {
    return run(Direction::Utf8ToCp936, utf8, out, strict, "?", 0);
}

bool convert::cp936ToUtf16(std::string_view text, std::u16string& out, bool strict) {
    std::string bytes;
    if (!run(Direction::Cp936ToUtf16, text, bytes, strict, kUtf16Replacement, 1)) return false;
    out = utf16FromLeBytes(bytes);
    return true;
}

bool convert::utf16ToCp936(std::u16string_view utf16, Text& out, bool strict) {
    return run(Direction::Utf16ToCp936, utf16ToLeBytes(utf16), out, strict, "?", 2);
}

bool convert::utf8ToUtf16(std::string_view utf8, std::u16string& out, bool strict) {
    std::string bytes;
    if (!run(Direction::Utf8ToUtf16, utf8, bytes, strict, kUtf16Replacement, 0)) return false;
    out = utf16FromLeBytes(bytes);
    return true;
}

}  // namespace platform
