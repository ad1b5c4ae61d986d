// Password hash strings that one build made and the other must verify: libsodium's (Linux) and
// libgcrypt's (Windows), with the passwords they stand for, in code page 936.
#pragma once

#include <vector>

#include "platform/Text.h"

namespace argon2id_vectors {

// "Old-密码", hashed by libsodium with the interactive limits.
inline const Text kOld = "Old-\xc3\xdc\xc2\xeb";
inline const Text kOldHash =
    "$argon2id$v=19$m=65536,t=2,p=1$FvwBYimyDOAwW96sPZgDMQ$KdZN60hNLfUC21NyFMPDIPYZDrmBp0x/j4AzvHa5voY";

struct Vector {
    Text password;
    Text hash;
};

inline const std::vector<Vector> kMadeByLibsodium = {
    {kOld, kOldHash},
    // "中文密码 \乗": a backslash byte of its own and one inside a character.
    {"\xd6\xd0\xce\xc4\xc3\xdc\xc2\xeb \\\x81\x5c",
     "$argon2id$v=19$m=65536,t=2,p=1$qAGw6vNjHWE1c157AgaS4A$nqzOvnTm6JaaH8kGa1x9fCx8S/gSdEq9CmwNDWIXskE"},
    {"a-password-of-sixty-four-bytes-or-so-to-go-past-one-block-.....!",
     "$argon2id$v=19$m=65536,t=2,p=1$1yProtJs0I2BVJzMS0YBeA$3Dgk2LOoYYGKXhIP7gwiRbJt8QG9fSko7Kr2ab9t5lI"},
    // Other limits than the program's own: they are read from the string.
    {"x", "$argon2id$v=19$m=8,t=2,p=1$tp5iS0KORgMVJhdwsEOQgw$D5BFwx517WXKY6tyNV4j+oKKwicnzhtgpvwVMpR6v4A"},
};

inline const std::vector<Vector> kMadeByLibgcrypt = {
    {kOld, "$argon2id$v=19$m=65536,t=2,p=1$ZEH2MDBy6U2UV/jy5N5twQ$XpezNwUzVT3/aIiHtvceJ5E/9bfmsK15GNFrHlAlV4Q"},
    {"\xd6\xd0\xce\xc4 \\\x81\x5c",  // "中文 \乗"
     "$argon2id$v=19$m=65536,t=2,p=1$AO57LwCrHQz8wzhM94zfow$LaZhqjgzT7wtNaUPzVHoZKF/xlrl/RzgkD7GC4M4+L0"},
};

}  // namespace argon2id_vectors
