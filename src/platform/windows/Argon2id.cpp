// Argon2id through libgcrypt, which computes the raw hash only: the "$argon2id$" string is written
// and parsed by the portable code, exactly as libsodium writes it, so that strings travel between
// the builds.
#include <windows.h>

#include "platform/Argon2id.h"
#include "platform/Argon2idString.h"
// After windows.h, whose types it uses.
#include <bcrypt.h>
#include <gcrypt.h>

#include <vector>

namespace platform::argon2id {
namespace {

// What the program writes: libsodium's interactive limits.
constexpr unsigned long kMemoryKiB = 65536, kPasses = 2, kLanes = 1;
constexpr std::size_t kSaltSize = 16, kHashSize = 32;

bool gcryptReady() {
    static const bool ready = [] {
        if (!gcry_check_version(GCRYPT_VERSION)) return false;
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return ready;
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
    HashString made;
    made.memoryKiB = kMemoryKiB;
    made.passes = kPasses;
    made.lanes = kLanes;
    made.salt.resize(kSaltSize);
    made.hash.resize(kHashSize);
    // The system's generator: libgcrypt's own gathers entropy from counters and says so on stderr.
    if (BCryptGenRandom(nullptr, made.salt.data(), static_cast<ULONG>(made.salt.size()),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0 ||
        !compute(password, made.salt.data(), made.salt.size(), kMemoryKiB, kPasses, kLanes, made.hash.data(),
                 made.hash.size()))
        return {};
    return formatHashString(made);
}

bool verify(const Text& password, const Text& stored) {
    HashString parsed;
    if (!parseHashString(stored, parsed)) return false;
    std::vector<unsigned char> computed(parsed.hash.size());
    const bool same = compute(password, parsed.salt.data(), parsed.salt.size(), parsed.memoryKiB, parsed.passes,
                              parsed.lanes, computed.data(), computed.size()) &&
                      sameBytes(computed.data(), parsed.hash.data(), computed.size());
    wipe(computed.data(), computed.size());
    return same;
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
