// Page 0 of a new database, as Access writes it: the signature, the masked block at 0x18 (RC4,
// key C7 DA 39 6B, 128 bytes) and the constant bytes every Access file carries. Decoding is in
// Header.cpp.
#include <cmath>
#include <cstring>

#include "Bytes.h"
#include "Header.h"

namespace jet {

namespace {
constexpr std::uint8_t kMaskKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
constexpr std::size_t kMaskedStart = 0x18;
constexpr std::size_t kMaskedLength = 128;
constexpr std::size_t kPasswordOffset = 0x42;
constexpr std::size_t kPasswordBytes = 40;
}  // namespace

Page encodeHeader(const Header& header) {
    Page page{};
    std::uint8_t* p = page.data();
    put32(p, 0x00000100);
    std::memcpy(p + 4, "Standard Jet DB", 15);
    p[0x14] = header.version;
    // Decoded 0x18..0x2F hold the same counting pattern in every file seen.
    static constexpr std::uint8_t kCounting[24] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                                   0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                                   0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    std::memcpy(p + kMaskedStart, kCounting, sizeof kCounting);
    put16(p + 0x3C, header.codePage);
    put32(p + 0x3E, header.databaseKey);

    // The password is stored XORed with the creation day; no password leaves the mask itself.
    std::uint8_t mask[4];
    put32(mask, std::uint32_t(std::int32_t(std::floor(header.created))));
    for (std::size_t i = 0; i < kPasswordBytes; ++i) {
        std::uint8_t plain = 0;
        if (i / 2 < header.password.size()) plain = std::uint8_t(header.password[i / 2] >> (8 * (i % 2)));
        p[kPasswordOffset + i] = std::uint8_t(plain ^ mask[i % 4]);
    }
    // Unknown 2 bytes; the value two of the Jet-made files carry.
    p[0x6A] = 0x1C;
    p[0x6B] = 0x26;
    put16(p + 0x6E, header.sortOrder);
    p[0x70] = 0;
    p[0x71] = header.sortVersion;
    putDouble(p + 0x72, header.created);
    rc4(kMaskKey, sizeof kMaskKey, p + kMaskedStart, kMaskedLength);

    // Outside the masked block, unmasked: 0x98 and the block at 0xE00 of a fresh file.
    static constexpr std::uint8_t kVersionTag[8] = {0x54, 0x06, 0x00, 0x00, 0x34, 0x2E, 0x30, 0x00};
    std::memcpy(p + 0x98, kVersionTag, sizeof kVersionTag);
    p[0xE00] = 0x01;
    p[0xE01] = 0x01;
    for (std::size_t i = 0xE03; i < format::kPageSize; i += 2) p[i] = 0x01;
    return page;
}

}  // namespace jet
