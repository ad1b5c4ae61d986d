// Text as Jet 4 stores it: UCS-2LE, or "compressed": marker FF FE, then runs of one-byte
// characters (0x00nn) and two-byte characters, a 0x00 byte switching between them, one-byte first.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Bytes.h"
#include "Result.h"

namespace jet {

// Decodes a stored text value, compressed or not. Damaged for an odd-length plain value.
Result<std::u16string> decodeText(std::span<const std::uint8_t> bytes);

// Encodes text for a column. With `compress` (the column's compression flag) the value is stored
// compressed when that is shorter than plain UCS-2, not longer than 1024 characters, and every
// reader decodes it the same way (no NUL characters, no two-byte character with a zero low byte);
// otherwise plain UCS-2. Text starting with U+FEFF always gets the marker, or it would not read back.
Bytes encodeText(std::u16string_view text, bool compress);

// UTF-8 for error messages and reports (unpaired surrogates become U+FFFD).
std::string toUtf8(std::u16string_view text);

// True when `bytes` starts with the compression marker.
bool isCompressedText(std::span<const std::uint8_t> bytes);

}  // namespace jet
