// The Argon2id hash string, "$argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$<salt>$<hash>" (unpadded
// base64), written and read here for both adapters, so that both accept exactly the same strings
// and refuse the same costs.
#pragma once

#include <string_view>
#include <vector>

#include "platform/Text.h"

namespace platform::argon2id {

// What a string may ask for before it is refused unread: a damaged or hostile value must not make
// the program allocate gigabytes or compute for minutes. Four times the program's own cost in
// memory (64 MiB), eight times its passes (2).
inline constexpr unsigned long kMostMemoryKiB = 262144, kMostPasses = 16, kMostLanes = 16;

struct HashString {
    unsigned long memoryKiB = 0, passes = 0, lanes = 0;
    std::vector<unsigned char> salt, hash;
    HashString() = default;
    HashString(const HashString&) = delete;
    HashString& operator=(const HashString&) = delete;
    ~HashString();  // wipes salt and hash
};

// False unless `text` is a hash string in the one spelling each has (decimals without sign or
// leading zero, strict base64), with a cost within the bounds above, at least 8 KiB per lane, a
// salt of 8 to 64 bytes and a hash of 16 to 64.
bool parseHashString(std::string_view text, HashString& parsed);
Text formatHashString(const HashString& parts);

}  // namespace platform::argon2id
