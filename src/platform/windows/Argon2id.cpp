// Argon2id through libgcrypt, which computes the raw hash only: the "$argon2id$" string is written
// and parsed here, exactly as libsodium writes it, so that strings travel between the builds.
#include <windows.h>

#include "platform/Argon2id.h"
// After windows.h, whose types it uses.
#include <bcrypt.h>
#include <gcrypt.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::argon2id {
namespace {

// What the program writes: libsodium's interactive limits.
constexpr unsigned long kMemoryKiB = 65536, kPasses = 2, kLanes = 1;
constexpr std::size_t kSaltSize = 16, kHashSize = 32;
// What a string may ask for before it is refused unread: a damaged or hostile value must not make
// the program allocate gigabytes or compute for minutes.
constexpr unsigned long kMostMemoryKiB = 262144, kMostPasses = 16, kMostLanes = 16;
constexpr std::size_t kFewestSaltBytes = 8, kMostSaltBytes = 64, kFewestHashBytes = 16, kMostHashBytes = 64;

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool gcryptReady() {
    static const bool ready = [] {
        if (!gcry_check_version(GCRYPT_VERSION)) return false;
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return ready;
}

std::string base64(const unsigned char* bytes, std::size_t size) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < size; ++i) {
        bits = (bits << 8) | bytes[i];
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

struct Parsed {
    unsigned long memoryKiB = 0, passes = 0, lanes = 0;
    std::vector<unsigned char> salt, hash;
    ~Parsed() {
        wipe(salt.data(), salt.size());
        wipe(hash.data(), hash.size());
    }
};

bool parse(std::string_view text, Parsed& parsed) {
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

bool compute(const Text& password, const unsigned char* salt, std::size_t saltSize, unsigned long memoryKiB,
             unsigned long passes, unsigned long lanes, unsigned char* out, std::size_t outSize) {
    if (!gcryptReady()) return false;
    const unsigned long parameters[4] = {static_cast<unsigned long>(outSize), passes, memoryKiB, lanes};
    const char none = 0;
    gcry_kdf_hd_t handle = nullptr;
    if (gcry_kdf_open(&handle, GCRY_KDF_ARGON2, GCRY_KDF_ARGON2ID, parameters, 4,
                      password.empty() ? &none : password.data(), password.size(), salt, saltSize, nullptr, 0, nullptr,
                      0) != 0)
        return false;
    const bool done = gcry_kdf_compute(handle, nullptr) == 0 && gcry_kdf_final(handle, outSize, out) == 0;
    gcry_kdf_close(handle);
    return done;
}

}  // namespace

Text hash(const Text& password) {
    if (!gcryptReady()) return {};
    std::array<unsigned char, kSaltSize> salt{};
    std::array<unsigned char, kHashSize> hashed{};
    // The system's generator: libgcrypt's own gathers entropy from counters and says so on stderr.
    Text out;
    if (BCryptGenRandom(nullptr, salt.data(), static_cast<ULONG>(salt.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0 &&
        compute(password, salt.data(), salt.size(), kMemoryKiB, kPasses, kLanes, hashed.data(), hashed.size())) {
        out = "$argon2id$v=19$m=" + std::to_string(kMemoryKiB) + ",t=" + std::to_string(kPasses) +
              ",p=" + std::to_string(kLanes) + "$" + base64(salt.data(), salt.size()) + "$" +
              base64(hashed.data(), hashed.size());
    }
    wipe(hashed.data(), hashed.size());
    return out;
}

bool verify(const Text& password, const Text& stored) {
    Parsed parsed;
    if (!parse(stored, parsed)) return false;
    std::vector<unsigned char> computed(parsed.hash.size());
    const bool same = compute(password, parsed.salt.data(), parsed.salt.size(), parsed.memoryKiB, parsed.passes,
                              parsed.lanes, computed.data(), computed.size()) &&
                      sameBytes(computed.data(), parsed.hash.data(), computed.size());
    wipe(computed.data(), computed.size());
    return same;
}

bool isHashString(const Text& stored) {
    Parsed parsed;
    return parse(stored, parsed);
}

bool sameBytes(const void* a, const void* b, std::size_t size) {
    const volatile unsigned char* x = static_cast<const volatile unsigned char*>(a);
    const volatile unsigned char* y = static_cast<const volatile unsigned char*>(b);
    unsigned char difference = 0;
    for (std::size_t i = 0; i < size; ++i) difference |= x[i] ^ y[i];
    return difference == 0;
}

void wipe(void* bytes, std::size_t size) {
    if (size > 0) SecureZeroMemory(bytes, size);
}

}  // namespace platform::argon2id
