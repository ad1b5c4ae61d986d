// ICMP echo on Linux. An ICMP datagram socket where ping_group_range lets us have one, a raw socket
// otherwise. A raw socket is handed a copy of every echo reply that reaches the machine, so a reply
// counts only when its source, identifier, sequence number and payload are all ours; the payload
// carries 16 random bytes per call, which also keeps apart two pings that picked the same identifier.
//
// Nothing here outlives a call or is shared between calls but one trivially destructible counter:
// a worker thread may still be blocked in poll() or getaddrinfo() while the program exits.
#include "platform/Ping.h"

#include <netdb.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Codepage.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kEchoRequest4 = 8, kEchoReply4 = 0;
constexpr std::uint8_t kEchoRequest6 = 128, kEchoReply6 = 129;
constexpr std::size_t kHeader = 8;    // type, code, checksum, identifier, sequence
constexpr std::size_t kPayload = 32;  // the random token followed by a fixed fill
constexpr std::size_t kToken = 16;
constexpr int kRawIcmpFilter = 1;  // ICMP_FILTER of <linux/icmp.h>, which clashes with glibc's headers

// Distinct identifiers for pings that run at the same time in this process.
std::atomic<std::uint16_t> nextIdentifier{0};

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

class AddressList {
public:
    ~AddressList() {
        if (list_) freeaddrinfo(list_);
    }
    addrinfo** out() { return &list_; }
    const addrinfo* first() const { return list_; }

private:
    addrinfo* list_ = nullptr;
};

struct Probe {
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    std::array<unsigned char, kPayload> payload{};
};

Probe makeProbe() {
    Probe probe;
    unsigned char random[kToken + 2] = {};
    std::size_t got = 0;
    while (got < sizeof random) {
        ssize_t n = getrandom(random + got, sizeof random - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            // Without the kernel's randomness the clock still tells this call from the last one.
            auto ticks = static_cast<std::uint64_t>(Clock::now().time_since_epoch().count());
            for (std::size_t i = got; i < sizeof random; ++i)
                random[i] = static_cast<unsigned char>(ticks >> (8 * (i % 8)));
            break;
        }
    }
    probe.identifier = static_cast<std::uint16_t>(static_cast<std::uint16_t>(getpid()) + nextIdentifier.fetch_add(1));
    probe.sequence = static_cast<std::uint16_t>(random[0] << 8 | random[1]);
    std::memcpy(probe.payload.data(), random + 2, kToken);
    for (std::size_t i = kToken; i < kPayload; ++i) probe.payload[i] = static_cast<unsigned char>('a' + i % 26);
    return probe;
}

std::uint16_t internetChecksum(const unsigned char* bytes, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    if (size % 2) sum += static_cast<std::uint32_t>(bytes[size - 1] << 8);
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::array<unsigned char, kHeader + kPayload> echoRequest(const Probe& probe, bool v6) {
    std::array<unsigned char, kHeader + kPayload> packet{};
    packet[0] = v6 ? kEchoRequest6 : kEchoRequest4;
    packet[4] = static_cast<unsigned char>(probe.identifier >> 8);
    packet[5] = static_cast<unsigned char>(probe.identifier);
    packet[6] = static_cast<unsigned char>(probe.sequence >> 8);
    packet[7] = static_cast<unsigned char>(probe.sequence);
    std::memcpy(packet.data() + kHeader, probe.payload.data(), kPayload);
    if (!v6) {  // the kernel fills in the ICMPv6 checksum, which covers a pseudo-header we never see
        std::uint16_t sum = internetChecksum(packet.data(), packet.size());
        packet[2] = static_cast<unsigned char>(sum >> 8);
        packet[3] = static_cast<unsigned char>(sum);
    }
    return packet;
}

// A raw socket only needs to wake up for echo replies.
void filterEchoReplies(int fd, bool v6) {
    if (v6) {
        icmp6_filter filter;
        ICMP6_FILTER_SETBLOCKALL(&filter);
        ICMP6_FILTER_SETPASS(kEchoReply6, &filter);
        setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
    } else {
        std::uint32_t blocked = ~(1u << kEchoReply4);
        setsockopt(fd, SOL_RAW, kRawIcmpFilter, &blocked, sizeof blocked);
    }
}

// An ICMP socket for the family, connected to the target so that the kernel already drops replies
// from elsewhere; -1 in `fd` when neither kind may be opened or the target cannot be reached.
struct Opened {
    int fd = -1;
    bool raw = false;
};

Opened openConnected(const addrinfo& target) {
    const bool v6 = target.ai_family == AF_INET6;
    const int protocol = v6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP};
    Opened opened;
    opened.fd = socket(target.ai_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (opened.fd < 0) {
        opened.fd = socket(target.ai_family, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
        opened.raw = true;
        if (opened.fd < 0) return opened;
        filterEchoReplies(opened.fd, v6);
    }
    int rc;
    do {
        rc = connect(opened.fd, target.ai_addr, target.ai_addrlen);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        ::close(opened.fd);
        opened.fd = -1;
    }
    return opened;
}

bool sameHost(const sockaddr_storage& from, const addrinfo& target) {
    if (from.ss_family != target.ai_family) return false;
    if (target.ai_family == AF_INET6) {
        return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(from).sin6_addr,
                           &reinterpret_cast<const sockaddr_in6*>(target.ai_addr)->sin6_addr, sizeof(in6_addr)) == 0;
    }
    return reinterpret_cast<const sockaddr_in&>(from).sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in*>(target.ai_addr)->sin_addr.s_addr;
}

// Whether a received datagram is the answer to our probe. A raw IPv4 socket hands over the IP header
// as well; the other three kinds start at the ICMP header. On a datagram socket the kernel has put
// its own identifier into the request and passes us only replies that carry it.
bool isOurReply(const unsigned char* data, std::size_t size, const Opened& socket, bool v6, const Probe& probe) {
    if (socket.raw && !v6) {
        if (size < sizeof(ip)) return false;
        std::size_t headerSize = static_cast<std::size_t>(data[0] & 0x0f) * 4;
        if ((data[0] >> 4) != 4 || headerSize < sizeof(ip) || headerSize > size || data[9] != IPPROTO_ICMP)
            return false;
        data += headerSize;
        size -= headerSize;
    }
    if (size != kHeader + kPayload) return false;
    if (data[0] != (v6 ? kEchoReply6 : kEchoReply4) || data[1] != 0) return false;
    if (socket.raw && (data[4] << 8 | data[5]) != probe.identifier) return false;
    if ((data[6] << 8 | data[7]) != probe.sequence) return false;
    return std::memcmp(data + kHeader, probe.payload.data(), kPayload) == 0;
}

// Sends an echo request to `target` and waits for its reply until the time-out has passed since the
// send. Half-way through without a reply, a second request goes out on the same socket: with many
// raw sockets opened and closed at once, the kernel now and then fails to hand a reply to the socket
// it belongs to, and a host that did answer must not read as silent. A reply to either request
// counts, timed from its own request. 0 or more: the round-trip time, cut down to whole
// milliseconds; -1: no reply; -2: the request could not be sent (the caller may try the host's next
// address).
int echo(const addrinfo& target, int timeoutMs) {
    const bool v6 = target.ai_family == AF_INET6;
    Opened opened = openConnected(target);
    if (opened.fd < 0) return -2;
    Socket socket(opened.fd);

    struct Sent {
        Probe probe;
        Clock::time_point at;
    };
    Sent sent[2];
    int sentCount = 0;
    auto sendProbe = [&]() {
        Sent& next = sent[sentCount];
        next.probe = makeProbe();
        const auto request = echoRequest(next.probe, v6);
        next.at = Clock::now();
        ssize_t n;
        do {
            n = send(socket.fd(), request.data(), request.size(), 0);
        } while (n < 0 && errno == EINTR);
        if (n != static_cast<ssize_t>(request.size())) return false;
        ++sentCount;
        return true;
    };
    if (!sendProbe()) return -2;

    const auto timeout = std::chrono::milliseconds(timeoutMs);
    const auto deadline = sent[0].at + timeout;
    const auto resend = sent[0].at + timeout / 2;
    unsigned char buffer[1500];
    for (;;) {
        // Drain what has arrived: on a raw socket most of it is other people's replies.
        for (;;) {
            sockaddr_storage from{};
            socklen_t fromSize = sizeof from;
            const ssize_t n = recvfrom(socket.fd(), buffer, sizeof buffer, MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &fromSize);
            const auto received = Clock::now();
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                return -1;  // an ICMP error for our target (unreachable and the like): no reply will come
            }
            if (!sameHost(from, target) || received > deadline) continue;
            for (int i = 0; i < sentCount; ++i) {
                if (!isOurReply(buffer, static_cast<std::size_t>(n), opened, v6, sent[i].probe)) continue;
                return static_cast<int>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(received - sent[i].at).count());
            }
        }
        const auto now = Clock::now();
        if (now >= deadline) return -1;
        if (sentCount == 1 && now >= resend) {
            (void)sendProbe();  // a failed second send leaves the first one waiting
            continue;
        }
        // Round the wait up, so that a wait never ends just short of its moment and spins.
        const auto until = sentCount == 1 ? std::min(resend, deadline) : deadline;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        pollfd entry{socket.fd(), POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(wait)) < 0 && errno != EINTR) return -1;
    }
}

}  // namespace

int ping(const Text& host, int timeoutMs) {
    // The name as a C string sees it: what follows a zero byte was never part of it.
    const Text name = host.substr(0, host.find('\0'));
    if (name.empty()) return -1;
    std::string utf8;
    if (!cp936ToUtf8(name, utf8)) return -1;
    if (timeoutMs < 0) timeoutMs = 0;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;  // one entry per address
    AddressList addresses;
    if (getaddrinfo(utf8.c_str(), nullptr, &hints, addresses.out()) != 0) return -1;

    // The first address that a request can be sent to is the one that is pinged.
    for (const addrinfo* target = addresses.first(); target; target = target->ai_next) {
        if (target->ai_family != AF_INET && target->ai_family != AF_INET6) continue;
        int result = echo(*target, timeoutMs);
        if (result != -2) return result;
    }
    return -1;
}

bool pingPermitted() {
    for (const int family : {AF_INET, AF_INET6}) {
        const int protocol = family == AF_INET6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP};
        int refusals = 0;
        for (const int type : {SOCK_DGRAM, SOCK_RAW}) {
            const int fd = socket(family, type | SOCK_CLOEXEC, protocol);
            if (fd >= 0) {
                ::close(fd);
                break;
            }
            // Anything else (no IPv6 in this kernel, no file descriptors left) is not the user's rights.
            if (errno == EPERM || errno == EACCES) ++refusals;
        }
        if (refusals == 2) return false;
    }
    return true;
}

}  // namespace platform
