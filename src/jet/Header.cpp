// Page 0, the database definition page.
//
//   0x00  00 01 00 00, then "Standard Jet DB" (ACE: "Standard ACE DB") and a NUL
//   0x14  version: 0 Jet 3, 1 Jet 4, 2 and up ACE
//   0x18  128 bytes masked with RC4, key C7 DA 39 6B; offsets below are in the unmasked page:
//         0x3C code page, 0x3E database key (non-zero = pages encrypted), 0x42 password (40 bytes
//         UCS-2, XOR-ed again with the whole-day part of the creation date), 0x6E sort order LCID,
//         0x71 sort version, 0x72 creation date (double)
// Both directions live here so that the layout has one home: decodeHeader reads it, encodeHeader
// writes page 0 of a new database as Access lays it out, with the constant bytes every Access file
// carries.
#include "Header.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "Bytes.h"

namespace jet {

namespace {

constexpr std::uint32_t kSignature = 0x00000100;  // 00 01 00 00
constexpr std::uint32_t kMagicOffset = 0x04;
constexpr std::uint32_t kVersionOffset = 0x14;
constexpr std::uint32_t kMaskedOffset = 0x18;
constexpr std::uint32_t kMaskedLength = 128;
constexpr std::uint32_t kCodePageOffset = 0x3C;
constexpr std::uint32_t kDatabaseKeyOffset = 0x3E;
constexpr std::uint32_t kPasswordOffset = 0x42;
constexpr std::uint32_t kPasswordLength = 40;
constexpr std::uint32_t kSortOrderOffset = 0x6E;
constexpr std::uint32_t kSortVersionOffset = 0x71;
constexpr std::uint32_t kCreatedOffset = 0x72;
constexpr std::uint8_t kHeaderKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
constexpr std::string_view kJetMagic = "Standard Jet DB";
constexpr std::string_view kAceMagic = "Standard ACE DB";

// The mask is RC4 and so its own inverse: the same call masks and unmasks.
void toggleMask(std::uint8_t* page) { rc4(kHeaderKey, sizeof kHeaderKey, page + kMaskedOffset, kMaskedLength); }

// The password is masked again with the whole-day part of the creation date, as 4 bytes repeated.
// A date whose day does not fit 32 bits (only a damaged or hostile file has one) masks with 0.
void xorPasswordMask(std::uint8_t* field, double created) {
    double day = std::floor(created);
    std::int32_t whole = (day >= -2147483648.0 && day <= 2147483647.0) ? std::int32_t(day) : 0;
    std::uint8_t mask[4];
    put32(mask, std::uint32_t(whole));
    for (std::uint32_t i = 0; i < kPasswordLength; ++i) field[i] ^= mask[i % 4];
}

bool magicIs(const Page& page, std::string_view magic) {
    return std::memcmp(page.data() + kMagicOffset, magic.data(), magic.size()) == 0;
}

}  // namespace

Result<Header> decodeHeader(const Page& page0) {
    if (page0[0] != format::kPageDatabase || page0[1] != 0x01)
        return makeError(Errc::NotJet4, "not an Access database (page 0 is not a database definition page)");
    if (magicIs(page0, kAceMagic))
        return makeError(Errc::NotJet4,
                         "an Access 2007 or later (ACE) database; only Access 2000-2003 files are supported");
    if (!magicIs(page0, kJetMagic))
        return makeError(Errc::NotJet4, "not an Access database (no \"Standard Jet DB\" signature)");
    std::uint8_t version = page0[kVersionOffset];
    if (version == 0)
        return makeError(Errc::NotJet4, "an Access 97 (Jet 3) database; only Access 2000-2003 files are supported");
    if (version != 1)
        return makeError(Errc::NotJet4, "unknown database version " + std::to_string(version) +
                                            "; only Access 2000-2003 files are supported");

    Page plain = page0;
    toggleMask(plain.data());
    Header h;
    h.version = version;
    h.codePage = get16(&plain[kCodePageOffset]);
    h.databaseKey = get32(&plain[kDatabaseKeyOffset]);
    h.sortOrder = get16(&plain[kSortOrderOffset]);
    h.sortVersion = plain[kSortVersionOffset];
    h.created = getDouble(&plain[kCreatedOffset]);
    if (h.databaseKey != 0) return makeError(Errc::Encrypted, "the database is encrypted");

    std::uint8_t field[kPasswordLength];
    std::memcpy(field, &plain[kPasswordOffset], kPasswordLength);
    xorPasswordMask(field, h.created);
    for (std::uint32_t i = 0; i + 1 < kPasswordLength; i += 2) {
        char16_t c = char16_t(get16(field + i));
        if (c == 0) break;
        h.password.push_back(c);
    }
    return h;
}

Page encodeHeader(const Header& header) {
    Page page{};
    std::uint8_t* p = page.data();
    put32(p, kSignature);
    std::memcpy(p + kMagicOffset, kJetMagic.data(), kJetMagic.size());
    p[kVersionOffset] = header.version;
    // Decoded 0x18..0x2F hold the same counting pattern in every file seen.
    static constexpr std::uint8_t kCounting[24] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                                   0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                                   0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    std::memcpy(p + kMaskedOffset, kCounting, sizeof kCounting);
    put16(p + kCodePageOffset, header.codePage);
    put32(p + kDatabaseKeyOffset, header.databaseKey);

    // No password leaves the date mask itself in the field.
    std::uint8_t* field = p + kPasswordOffset;
    for (std::size_t i = 0; i / 2 < header.password.size() && i < kPasswordLength; ++i)
        field[i] = std::uint8_t(header.password[i / 2] >> (8 * (i % 2)));
    xorPasswordMask(field, header.created);
    // Unknown 2 bytes; the value two of the Jet-made files carry.
    p[0x6A] = 0x1C;
    p[0x6B] = 0x26;
    put16(p + kSortOrderOffset, header.sortOrder);
    p[kSortVersionOffset] = header.sortVersion;
    putDouble(p + kCreatedOffset, header.created);
    toggleMask(p);

    // Outside the masked block, unmasked: 0x98 and the block at 0xE00 of a fresh file.
    static constexpr std::uint8_t kVersionTag[8] = {0x54, 0x06, 0x00, 0x00, 0x34, 0x2E, 0x30, 0x00};
    std::memcpy(p + 0x98, kVersionTag, sizeof kVersionTag);
    p[0xE00] = 0x01;
    p[0xE01] = 0x01;
    for (std::size_t i = 0xE03; i < format::kPageSize; i += 2) p[i] = 0x01;
    return page;
}

}  // namespace jet
