// The password hash of either build (libsodium on Linux, libgcrypt on Windows): strings either made
// verify on both, strings made here have libsodium's form, and a damaged string, or one that asks
// for more than the bounds, verifies nothing on either.
#include <gtest/gtest.h>

#include "Argon2idVectors.h"
#include "platform/Argon2id.h"
#include "settings/ProgramPassword.h"

namespace {

using argon2id_vectors::kOld;
using argon2id_vectors::kOldHash;

TEST(Password, StringsFromEitherBuildVerify) {
    for (const auto* vectors : {&argon2id_vectors::kMadeByLibsodium, &argon2id_vectors::kMadeByLibgcrypt}) {
        for (const auto& v : *vectors) {
            EXPECT_TRUE(password::isHash(v.hash)) << v.hash;
            EXPECT_TRUE(password::matches(v.password, v.hash)) << v.hash;
            EXPECT_FALSE(password::matches(v.password + "x", v.hash)) << v.hash;
            EXPECT_FALSE(password::matches(v.password.substr(1), v.hash)) << v.hash;
        }
    }
}

TEST(Password, HashThenVerify) {
    const Text first = platform::argon2id::hash(kOld), second = platform::argon2id::hash(kOld);
    ASSERT_EQ(first.substr(0, 31), "$argon2id$v=19$m=65536,t=2,p=1$");
    EXPECT_EQ(first.size(), 31 + 22 + 1 + 43u);  // a 16-byte salt and a 32-byte hash, unpadded
    EXPECT_NE(first, second);
    EXPECT_TRUE(platform::argon2id::verify(kOld, first));
    EXPECT_FALSE(platform::argon2id::verify("Old-", first));
    EXPECT_FALSE(platform::argon2id::verify("", first));
}

TEST(Password, DamagedOrOutsizedStringsVerifyNothing) {
    const Text tail = "$FvwBYimyDOAwW96sPZgDMQ$KdZN60hNLfUC21NyFMPDIPYZDrmBp0x/j4AzvHa5voY";
    auto withLimits = [&](const Text& limits) { return "$argon2id$v=19$" + limits + tail; };
    const std::vector<Text> damaged = {
        "",
        kOldHash.substr(0, 40),
        kOldHash.substr(0, kOldHash.size() - 1),
        kOldHash + "AA",  // no byte count spells that length
        kOldHash + "=",
        kOldHash + "$",
        kOldHash.substr(0, kOldHash.size() - 1) + "Z",  // bits beyond the last byte set
        kOldHash.substr(0, kOldHash.size() - 2) + "*Y",
        Text(kOldHash).replace(kOldHash.find("$Kd"), 1, "."),
        Text(kOldHash).replace(kOldHash.find("id$"), 3, "i$"),  // argon2i
        Text(kOldHash).replace(kOldHash.find("v=19"), 4, "v=16"),
        Text(kOldHash).insert(kOldHash.size() - 3, std::string(1, '\0')),
        withLimits("m=065536,t=2,p=1"),
        withLimits("m=65536,t=2"),
        withLimits("t=2,m=65536,p=1"),
        withLimits("m=65536,t=0,p=1"),
        withLimits("m=65536,t=2,p=0"),
        withLimits("m=4,t=2,p=1"),
        withLimits("m=+65536,t=2,p=1"),
        withLimits("m=4294967295,t=2,p=1"),            // 4 TiB
        withLimits("m=18446744073709551616,t=2,p=1"),  // past any integer
        withLimits("m=65536,t=4000000000,p=1"),
        withLimits("m=65536,t=2,p=255"),
        withLimits("m=262145,t=2,p=1"),  // one KiB past the bound
        withLimits("m=65536,t=17,p=1"),
        withLimits("m=65536,t=2,p=17"),
        "$argon2id$v=19$m=65536,t=2,p=1$$KdZN60hNLfUC21NyFMPDIPYZDrmBp0x/j4AzvHa5voY",
        "$argon2id$v=19$m=65536,t=2,p=1$FvwBYimyDOAwW96sPZgDMQ$",
    };
    for (const Text& stored : damaged) {
        EXPECT_FALSE(platform::argon2id::isHashString(stored)) << stored;
        EXPECT_FALSE(platform::argon2id::verify(kOld, stored)) << stored;
        EXPECT_FALSE(password::matches(kOld, stored)) << stored;
        if (!stored.empty()) {
            EXPECT_FALSE(password::matches(stored, stored)) << stored;
        }
    }
}

// The bounds hold on both systems, for strings made right: 256 MiB and 16 passes still verify, a
// cost past either verifies nothing, however right the password.
TEST(Password, CostsWithinTheBoundsOnly) {
    const struct {
        const char* stored;
        bool verifies;
    } cases[] = {
        {"$argon2id$v=19$m=8,t=16,p=1$FrEmGTOq5REwM57T3kPCvQ$qu6HNrc8KB7Gfoi+c9VW4DdFaHYusoTCIwN0lYFKSB8", true},
        {"$argon2id$v=19$m=8,t=17,p=1$lyWhHWJxYc1rEmBTy8LyYw$FmPJZN5oabpyASe6PzPO+zXWAjU+qZrlnaBQuY+6Fo4", false},
        {"$argon2id$v=19$m=263168,t=1,p=1$0gHAjUyUD7s4f7Zn6YhBsA$Zn+toOx8YyiKNds+vjuVyk4l2Vve5F6nqoGd4fOsSpk", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(platform::argon2id::isHashString(c.stored), c.verifies);
        EXPECT_EQ(platform::argon2id::verify("x", c.stored), c.verifies);
    }
    EXPECT_TRUE(platform::argon2id::isHashString(
        "$argon2id$v=19$m=262144,t=16,p=16$FvwBYimyDOAwW96sPZgDMQ$KdZN60hNLfUC21NyFMPDIPYZDrmBp0x/j4AzvHa5voY"));
}

}  // namespace
