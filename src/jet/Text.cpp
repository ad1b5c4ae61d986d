#include "Text.h"

namespace jet {

namespace {
constexpr std::uint8_t kMarker0 = 0xFF;
constexpr std::uint8_t kMarker1 = 0xFE;
// Access leaves long memos uncompressed; we follow it so that what we write looks like its files.
constexpr std::size_t kMaxCompressedChars = 1024;
}  // namespace

bool isCompressedText(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == kMarker0 && bytes[1] == kMarker1;
}

Result<std::u16string> decodeText(std::span<const std::uint8_t> bytes) {
    // Written through a pointer into a pre-sized string: exports spend much of their time here.
    std::u16string out;
    if (!isCompressedText(bytes)) {
        if (bytes.size() % 2 != 0)
            return makeError(Errc::Damaged, "text value of odd length " + std::to_string(bytes.size()));
        out.resize(bytes.size() / 2);
        for (std::size_t i = 0, n = out.size(); i < n; ++i) out[i] = char16_t(get16(&bytes[2 * i]));
        return out;
    }
    // A zero byte where a character would start switches mode; readers that test every byte
    // agree, because encoders never put a zero byte inside a two-byte character.
    out.resize(bytes.size());
    char16_t* w = out.data();
    bool oneByte = true;
    std::size_t i = 2;
    const std::size_t n = bytes.size();
    while (i < n) {
        const std::uint8_t b = bytes[i];
        if (b == 0) {
            oneByte = !oneByte;
            ++i;
        } else if (oneByte) {
            *w++ = char16_t(b);
            ++i;
        } else {
            if (i + 1 >= n) return makeError(Errc::Damaged, "compressed text ends inside a character");
            *w++ = char16_t(get16(&bytes[i]));
            i += 2;
        }
    }
    out.resize(std::size_t(w - out.data()));
    return out;
}

Bytes encodeText(std::u16string_view text, bool compress) {
    Bytes plain(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) put16(&plain[2 * i], text[i]);
    // Plain text starting with U+FEFF would read back as compressed (its bytes are the marker),
    // so such a value is always stored with the marker, whatever the column says.
    const bool markerNeeded = !text.empty() && text[0] == 0xFEFF;
    if (!markerNeeded && (!compress || text.empty() || text.size() > kMaxCompressedChars)) return plain;

    Bytes packed{kMarker0, kMarker1};
    bool oneByte = true;
    for (char16_t c : text) {
        // Such characters would hold a zero byte, which decoders take for a mode switch.
        if (c == 0 || (c >= 0x100 && (c & 0xFF) == 0)) return plain;
        bool wantOne = c < 0x100;
        if (wantOne != oneByte) {
            packed.push_back(0);
            oneByte = wantOne;
        }
        packed.push_back(std::uint8_t(c));
        if (!wantOne) packed.push_back(std::uint8_t(c >> 8));
        if (packed.size() >= plain.size() && !markerNeeded) return plain;
    }
    return packed;
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace jet
