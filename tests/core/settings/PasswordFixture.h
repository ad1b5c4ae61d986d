// What the password tests share: a password whose hash was made once by libsodium outside the
// program, the program's texts spelt independently of it, and a check of "Password" that names
// nothing it compares (no test prints a password).
#pragma once

#include <sodium.h>

#include <string>

#include "Argon2idVectors.h"
#include "platform/Codepage.h"
#include "platform/Text.h"

namespace password_fixture {

// "Old-密码" in code page 936, and its Argon2id string with the interactive limits.
using argon2id_vectors::kOld;
using argon2id_vectors::kOldHash;

inline Text gbk(const char* utf8) { return platform::fromUtf8(utf8); }

// The stored value is an Argon2id string of exactly `password`, and holds no readable copy of it.
inline bool isHashOf(const Text& stored, const Text& password) {
    return sodium_init() >= 0 && stored.rfind("$argon2id$", 0) == 0 && stored.find(password) == Text::npos &&
           crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

}  // namespace password_fixture
