// The password hash: Argon2id in its standard string form,
// "$argon2id$v=19$m=65536,t=2,p=1$<salt>$<hash>" (base64 without padding, a 16-byte salt and a
// 32-byte hash, 64 MiB and two passes), so that a string made by either build verifies on the
// other. libsodium underneath on Linux, libgcrypt on Windows.
#pragma once

#include <cstddef>

#include "platform/Text.h"

namespace platform::argon2id {

// The string for `password` with a fresh random salt; empty when hashing failed (out of memory).
Text hash(const Text& password);
// Whether `stored` is an Argon2id string that `password` hashes to. A string that does not parse,
// or asks for more memory or passes than a sane bound (Argon2idString.h, the same on both systems),
// verifies nothing, and costs nothing to refuse.
bool verify(const Text& password, const Text& stored);
// Whether `stored` parses as a hash string within those bounds (whatever password it stands for).
bool isHashString(const Text& stored);

// Comparing secrets in a time that depends on `size` only, and wiping them where the compiler
// cannot leave the stores out.
bool sameBytes(const void* a, const void* b, std::size_t size);
void wipe(void* bytes, std::size_t size);

}  // namespace platform::argon2id
