// Page 0, the database definition page, with its RC4-masked block.
#pragma once

#include <cstdint>
#include <string>

#include "Pager.h"
#include "Result.h"

namespace jet {

struct Header {
    std::uint8_t version = 1;  // 1 = Jet 4
    std::uint16_t codePage = format::kCodePageChinese;
    std::uint16_t sortOrder = format::kSortGeneral;  // LCID
    std::uint8_t sortVersion = 0;
    std::uint32_t databaseKey = 0;  // non-zero: pages are encrypted
    double created = 0;             // Access date (days since 1899-12-30)
    std::u16string password;        // decoded and unmasked; empty when none
};

// Checks that page 0 is a plain Jet 4 header and decodes it. Jet 3, ACE and encrypted files are
// refused here with their own error codes.
Result<Header> decodeHeader(const Page& page0);
// The page 0 of a new database, masked as Access masks it.
Page encodeHeader(const Header& header);

void rc4(const std::uint8_t* key, std::size_t keyLength, std::uint8_t* data, std::size_t length);

}  // namespace jet
