#include "platform/Argon2id.h"

#include <sodium.h>

namespace platform::argon2id {
namespace {

bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

Text hash(const Text& password) {
    char out[crypto_pwhash_STRBYTES];
    if (!sodiumReady() ||
        crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return Text(out);
}

// libsodium would compute whatever cost a string asks for: the portable parser's bounds come first.
bool verify(const Text& password, const Text& stored) {
    return sodiumReady() && isHashString(stored) &&
           crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

bool sameBytes(const void* a, const void* b, std::size_t size) { return sodium_memcmp(a, b, size) == 0; }

void wipe(void* bytes, std::size_t size) { sodium_memzero(bytes, size); }

}  // namespace platform::argon2id
