#include "platform/Argon2idString.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "platform/Argon2id.h"

namespace platform::argon2id {
namespace {

constexpr std::size_t kFewestSaltBytes = 8, kMostSaltBytes = 64, kFewestHashBytes = 16, kMostHashBytes = 64;

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::vector<unsigned char>& bytes) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (unsigned char byte : bytes) {
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += kAlphabet[(bits >> count) & 0x3f];
        }
    }
    if (count > 0) out += kAlphabet[(bits << (6 - count)) & 0x3f];
    return out;
}

// Unpadded base64, strictly: no other characters, no length that no byte count gives, and the
// bits left over at the end all zero, so that one byte string has exactly one spelling.
bool fromBase64(std::string_view text, std::vector<unsigned char>& out) {
    out.clear();
    if (text.size() % 4 == 1) return false;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const std::size_t value = kAlphabet.find(c);
        if (value == std::string_view::npos) return false;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<unsigned char>(bits >> count));
        }
    }
    return (bits & ((1u << count) - 1)) == 0;
}

// A decimal without sign or leading zero, from 1 to `most`.
bool number(std::string_view& text, std::string_view name, unsigned long most, unsigned long& value) {
    if (!text.starts_with(name)) return false;
    text.remove_prefix(name.size());
    const char* end = text.data() + text.size();
    if (text.empty() || text[0] == '0') return false;
    auto [next, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || value < 1 || value > most) return false;
    text.remove_prefix(static_cast<std::size_t>(next - text.data()));
    return true;
}

}  // namespace

HashString::~HashString() {
    wipe(salt.data(), salt.size());
    wipe(hash.data(), hash.size());
}

bool parseHashString(std::string_view text, HashString& parsed) {
    if (!text.starts_with("$argon2id$v=19$")) return false;
    text.remove_prefix(15);
    if (!number(text, "m=", kMostMemoryKiB, parsed.memoryKiB) || !number(text, ",t=", kMostPasses, parsed.passes) ||
        !number(text, ",p=", kMostLanes, parsed.lanes) || !text.starts_with('$'))
        return false;
    // Argon2 needs 8 KiB of memory per lane at least.
    if (parsed.memoryKiB < 8 * parsed.lanes) return false;
    text.remove_prefix(1);
    const std::size_t dollar = text.find('$');
    if (dollar == std::string_view::npos) return false;
    if (!fromBase64(text.substr(0, dollar), parsed.salt) || !fromBase64(text.substr(dollar + 1), parsed.hash))
        return false;
    return parsed.salt.size() >= kFewestSaltBytes && parsed.salt.size() <= kMostSaltBytes &&
           parsed.hash.size() >= kFewestHashBytes && parsed.hash.size() <= kMostHashBytes;
}

Text formatHashString(const HashString& parts) {
    return "$argon2id$v=19$m=" + std::to_string(parts.memoryKiB) + ",t=" + std::to_string(parts.passes) +
           ",p=" + std::to_string(parts.lanes) + "$" + base64(parts.salt) + "$" + base64(parts.hash);
}

bool isHashString(const Text& stored) {
    HashString parsed;
    return parseHashString(stored, parsed);
}

}  // namespace platform::argon2id
