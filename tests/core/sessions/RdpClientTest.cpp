// How the program reads a host text or a "full address" value, and the per-host file name it makes
// of a host text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sessions/RdpClient.h"

namespace {

using std::nullopt;

struct AddressCase {
    Text text;
    Text host;
    std::optional<Text> port;
};

TEST(RdpClientAddress, HostAndPortAsTheClientReadsThem) {
    const AddressCase cases[] = {
        // Names and IPv4 addresses: the host up to the first ":", the port up to the next.
        {"127.0.0.1", "127.0.0.1", nullopt},
        {"127.0.0.1:3390", "127.0.0.1", "3390"},
        {"rdp.example:3390", "rdp.example", "3390"},
        {"localhost:3390:9", "localhost", "3390"},
        {"a:b:c", "a", "b"},
        {"username:s:x", "username", "s"},
        {":3390", "", "3390"},
        {"127.0.0.1:", "127.0.0.1", ""},
        {"", "", nullopt},
        {"\xd6\xf7\xbb\xfa:3390", "\xd6\xf7\xbb\xfa", "3390"},  // 主机 in CP936
        // Blanks around the text and around each piece.
        {" 127.0.0.1 ", "127.0.0.1", nullopt},
        {"\t127.0.0.1 : 3390 ", "127.0.0.1", "3390"},
        {"   ", "", nullopt},
        {" 127.0.0.1 -admin", "127.0.0.1 -admin", nullopt},
        // IPv6 in brackets, with or without a port.
        {"[2001:db8::1]:3390", "2001:db8::1", "3390"},
        {"[2001:db8::1]", "2001:db8::1", nullopt},
        {" [::1] ", "::1", nullopt},
        {"[::1]:3390:9", "::1", "3390"},
        {"[::1]:", "::1", ""},
        {"[fe80::1%eth0]:3389", "fe80::1%eth0", "3389"},
        {"[rdp.example]:3390", "rdp.example", "3390"},
        // Brackets that do not enclose the host: read as any other text.
        {"[2001:db8::1", "[2001", "db8"},
        {"[::1]x", "[", ""},
        // IPv6 alone: no port.
        {"2001:db8::1", "2001:db8::1", nullopt},
        {"::1", "::1", nullopt},
        {"::", "::", nullopt},
        {"::ffff:127.0.0.1", "::ffff:127.0.0.1", nullopt},
        {"2001:db8:0:0:0:0:2:1", "2001:db8:0:0:0:0:2:1", nullopt},
        {"2001:DB8::A:1", "2001:DB8::A:1", nullopt},
        {"1::", "1::", nullopt},
        {"fe80::1%eth0", "fe80::1%eth0", nullopt},
        {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:1.2.3.4", nullopt},
    };
    for (const AddressCase& c : cases) {
        const rdp::Address address = rdp::readAddress(c.text);
        EXPECT_EQ(address.host, c.host) << '"' << c.text << '"';
        EXPECT_EQ(address.port, c.port) << '"' << c.text << '"';
    }
}

TEST(RdpClientAddress, OnlyAWellFormedIPv6AddressIsOne) {
    for (const char* text : {"::1", "::", "1::", "::ffff:1.2.3.4", "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7::", "::2:3:4:5:6:7:8",
                             "1:2:3:4:5:6:1.2.3.4", "abcd:EF01::", "fe80::1%eth0", "fe80::1%1"})
        EXPECT_TRUE(rdp::isIPv6Address(text)) << text;
    for (const char* text : {"", ":", ":::", "1:::2", "1::2::3", "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9",
                             "1:2:3:4:5:6:7::8", "12345::", "g::1", ":1::", "1::2:", "::1.2.3", "::1.2.3.4.5",
                             "::256.1.1.1", "::1.2.3.4:5", "1.2.3.4::", "fe80::1%", "127.0.0.1", "a:b:c", "[::1]",
                             " ::1", "::1 "})
        EXPECT_FALSE(rdp::isIPv6Address(text)) << text;
}

// An IPv6 host's file has "-" for each ":" (Windows reads a ":" as a stream's name); any other
// ":" still forms no file name.
TEST(RdpClientAddress, AnIPv6HostHasAFileOfItsOwn) {
    EXPECT_EQ(rdp::hostRdpFileName("2001:db8::1"), Path("2001-db8--1.rdp"));
    EXPECT_EQ(rdp::hostRdpFileName("::ffff:127.0.0.1"), Path("--ffff-127.0.0.1.rdp"));
    EXPECT_EQ(rdp::hostRdpFileName("fe80::1%eth0"), Path("fe80--1%eth0.rdp"));
    EXPECT_EQ(rdp::hostRdpFileName("127.0.0.1"), Path("127.0.0.1.rdp"));
    for (const char* text : {"c:x", "a:b:c", "[::1]", "127.0.0.1:3390"})
        EXPECT_EQ(rdp::hostRdpFileName(text), Path()) << text;
}

}  // namespace
