// RC4, used to unmask the header block of page 0 (and, in files we refuse, to encrypt pages).
#include <array>

#include "Header.h"

namespace jet {

void rc4(const std::uint8_t* key, std::size_t keyLength, std::uint8_t* data, std::size_t length) {
    if (keyLength == 0) return;
    std::array<std::uint8_t, 256> s;
    for (unsigned i = 0; i < 256; ++i) s[i] = std::uint8_t(i);
    std::uint8_t j = 0;
    for (unsigned i = 0; i < 256; ++i) {
        j = std::uint8_t(j + s[i] + key[i % keyLength]);
        std::swap(s[i], s[j]);
    }
    std::uint8_t a = 0, b = 0;
    for (std::size_t n = 0; n < length; ++n) {
        a = std::uint8_t(a + 1);
        b = std::uint8_t(b + s[a]);
        std::swap(s[a], s[b]);
        data[n] ^= s[std::uint8_t(s[a] + s[b])];
    }
}

}  // namespace jet
