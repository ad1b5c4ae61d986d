// The ping sweep's transport on Linux: one unconnected, non-blocking ICMP socket per address family
// (the datagram kind where ping_group_range lets us have one, raw otherwise), non-blocking TCP
// connects for the port check, and one epoll set over all of them.
//
// A request's payload carries a token drawn for the sweep and the request's number (host index * 2
// + attempt), its sequence number the number's low 16 bits. A reply counts only when its token,
// number, sequence, source address (and on a raw socket, which sees every echo reply on the
// machine, the sweep's identifier) are all those of an open request: a late, repeated or stray reply
// or one from an address never pinged changes nothing.
#include "platform/Ping.h"

#include <netdb.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/PingTransport.h"

namespace platform {
namespace {

using Clock = SweepClock;

constexpr std::uint8_t kEchoRequest4 = 8, kEchoReply4 = 0;
constexpr std::uint8_t kEchoRequest6 = 128, kEchoReply6 = 129;
constexpr std::size_t kHeader = 8;    // type, code, checksum, identifier, sequence
constexpr std::size_t kPayload = 32;  // the sweep's token, the request's number, a fixed fill
constexpr std::size_t kToken = 16;
constexpr int kRawIcmpFilter = 1;  // ICMP_FILTER of <linux/icmp.h>, which clashes with glibc's headers
// Replies to a burst arrive together: room for thousands of them between two reads.
constexpr int kReceiveBuffer = 4 << 20;

static_assert(sizeof(sockaddr_storage) <= sizeof(HostAddress::bytes) && alignof(sockaddr_storage) <= 8);

// Distinct identifiers for sweeps that run at the same time in this process.
std::atomic<std::uint16_t> nextIdentifier{0};

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

int familyOf(const HostAddress& address) {
    sa_family_t family;
    std::memcpy(&family, address.bytes + offsetof(sockaddr, sa_family), sizeof family);
    return family;
}

// Whether a reply's source is the address the request went to (its port and scope aside).
bool sameHost(const HostAddress& to, const sockaddr_storage& from) {
    if (from.ss_family != familyOf(to)) return false;
    if (from.ss_family == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(from).sin6_addr,
                           to.bytes + offsetof(sockaddr_in6, sin6_addr), sizeof(in6_addr)) == 0;
    return std::memcmp(&reinterpret_cast<const sockaddr_in&>(from).sin_addr, to.bytes + offsetof(sockaddr_in, sin_addr),
                       sizeof(in_addr)) == 0;
}

std::uint16_t internetChecksum(const unsigned char* bytes, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    if (size % 2) sum += static_cast<std::uint32_t>(bytes[size - 1] << 8);
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::array<unsigned char, kToken> drawToken() {
    std::array<unsigned char, kToken> token{};
    std::size_t got = 0;
    while (got < token.size()) {
        const ssize_t n = getrandom(token.data() + got, token.size() - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            // Without the kernel's randomness the clock still tells this sweep from the last one.
            const auto ticks = static_cast<std::uint64_t>(Clock::now().time_since_epoch().count());
            for (std::size_t i = got; i < token.size(); ++i)
                token[i] = static_cast<unsigned char>(ticks >> (8 * (i % 8)));
            break;
        }
    }
    return token;
}

struct IcmpSocket {
    Fd fd;
    bool raw = false;
};

// An ICMP socket for the family, or none when neither kind may be opened.
IcmpSocket openIcmp(int family) {
    const bool v6 = family == AF_INET6;
    const int protocol = v6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP};
    IcmpSocket s;
    s.fd = Fd(socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol));
    if (s.fd.get() < 0) {
        s.fd = Fd(socket(family, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol));
        s.raw = true;
        if (s.fd.get() < 0) return s;
        // A raw socket only needs to wake up for echo replies.
        if (v6) {
            icmp6_filter filter;
            ICMP6_FILTER_SETBLOCKALL(&filter);
            ICMP6_FILTER_SETPASS(kEchoReply6, &filter);
            setsockopt(s.fd.get(), IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
        } else {
            std::uint32_t blocked = ~(1u << kEchoReply4);
            setsockopt(s.fd.get(), SOL_RAW, kRawIcmpFilter, &blocked, sizeof blocked);
        }
    }
    // Past the system's limit where we may (CAP_NET_ADMIN), else up to it.
    if (setsockopt(s.fd.get(), SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveBuffer, sizeof kReceiveBuffer) != 0)
        setsockopt(s.fd.get(), SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
    return s;
}

// Port connects under way at most: each holds a file descriptor, and the program needs some too.
std::size_t connectLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
    return std::clamp<std::size_t>(limit.rlim_cur / 2, 16, 4096);
}

// The name lookups' wake-up: an eventfd in the sweep's epoll set, held by the lookups, so that it
// stays open while their thread may still write to it.
class EventFdWaker final : public SweepWaker {
public:
    void wake() override {
        const std::uint64_t one = 1;
        (void)!::write(fd.get(), &one, sizeof one);
    }
    Fd fd{eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)};
};

class LinuxTransport final : public PingTransport {
public:
    LinuxTransport(SweepEvents& events, Fd poller)
        : PingTransport(true, connectLimit()),
          events_(events),
          poller_(std::move(poller)),
          token_(drawToken()),
          identifier_(static_cast<std::uint16_t>(static_cast<std::uint16_t>(getpid()) + nextIdentifier.fetch_add(1))) {}

    SendOutcome echo(std::size_t i, unsigned attempt, const HostAddress& to) override {
        const bool v6 = familyOf(to) == AF_INET6;
        IcmpSocket* icmp = socketFor(v6);
        if (icmp == nullptr) return SendOutcome::Failed;  // ICMP refused to this program
        const std::uint32_t number = static_cast<std::uint32_t>(i * 2 + attempt);
        std::array<unsigned char, kHeader + kPayload> packet{};
        packet[0] = v6 ? kEchoRequest6 : kEchoRequest4;
        packet[4] = static_cast<unsigned char>(identifier_ >> 8);
        packet[5] = static_cast<unsigned char>(identifier_);
        packet[6] = static_cast<unsigned char>(number >> 8);
        packet[7] = static_cast<unsigned char>(number);
        const auto body = payload(number);
        std::memcpy(packet.data() + kHeader, body.data(), kPayload);
        if (!v6) {  // the kernel fills in the ICMPv6 checksum, which covers a pseudo-header we never see
            const std::uint16_t sum = internetChecksum(packet.data(), packet.size());
            packet[2] = static_cast<unsigned char>(sum >> 8);
            packet[3] = static_cast<unsigned char>(sum);
        }
        ssize_t n;
        do {
            n = sendto(icmp->fd.get(), packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(to.bytes),
                       static_cast<socklen_t>(to.size));
        } while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)) return SendOutcome::NoRoom;
        // No route, no such address family here and the like: no request went out.
        return n == static_cast<ssize_t>(packet.size()) ? SendOutcome::Sent : SendOutcome::Failed;
    }

    ConnectOutcome connect(std::size_t i, const HostAddress& to, int port) override {
        sockaddr_storage target{};
        std::memcpy(&target, to.bytes, sizeof target);
        const auto networkPort = htons(static_cast<std::uint16_t>(port));
        if (target.ss_family == AF_INET6)
            reinterpret_cast<sockaddr_in6&>(target).sin6_port = networkPort;
        else
            reinterpret_cast<sockaddr_in&>(target).sin_port = networkPort;
        Fd fd(socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        int rc = -1;
        if (fd.get() >= 0) {
            do {
                rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&target), static_cast<socklen_t>(to.size));
            } while (rc < 0 && errno == EINTR);
        }
        if (rc == 0) return ConnectOutcome::Connected;
        if (errno != EINPROGRESS) return ConnectOutcome::Failed;
        epoll_event watch{EPOLLOUT, {.u64 = i}};
        if (epoll_ctl(poller_.get(), EPOLL_CTL_ADD, fd.get(), &watch) != 0) return ConnectOutcome::Failed;
        connects_.insert_or_assign(i, std::move(fd));
        return ConnectOutcome::Pending;
    }

    void drop(std::size_t i) override { connects_.erase(i); }  // closing it leaves the epoll set too

    std::shared_ptr<SweepWaker> makeWaker() override {
        auto waker = std::make_shared<EventFdWaker>();
        epoll_event watch{EPOLLIN, {.u64 = kWakeKey}};
        if (epoll_ctl(poller_.get(), EPOLL_CTL_ADD, waker->fd.get(), &watch) != 0) return nullptr;
        waker_ = waker;
        return waker;
    }

    void wait(Clock::time_point until) override {
        int waitMs = -1;
        if (until != Clock::time_point::max()) {
            // Rounded up, so that a wait never ends just short of its moment and spins.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            waitMs = static_cast<int>(std::clamp<long long>(left, 0, 60000));
        }
        std::array<epoll_event, 256> events;
        const int n = epoll_wait(poller_.get(), events.data(), static_cast<int>(events.size()), waitMs);
        for (int e = 0; e < n; ++e) {
            const std::uint64_t key = events[e].data.u64;
            if (key == kWakeKey) {
                std::uint64_t count;
                (void)!::read(waker_->fd.get(), &count, sizeof count);
            } else if (auto connect = connects_.find(key); connect != connects_.end()) {
                int error = 0;
                socklen_t size = sizeof error;
                getsockopt(connect->second.get(), SOL_SOCKET, SO_ERROR, &error, &size);
                connects_.erase(connect);
                if (!events_.takeConnect(key, error == 0)) return;
            }
        }
        receive();
    }

private:
    static constexpr std::uint64_t kWakeKey = ~std::uint64_t{0};
    static constexpr std::uint64_t kIcmpKey = kWakeKey - 2;  // + 0 for IPv4, + 1 for IPv6

    IcmpSocket* socketFor(bool v6) {
        if (!icmpTried_[v6]) {
            icmpTried_[v6] = true;
            icmp_[v6] = openIcmp(v6 ? AF_INET6 : AF_INET);
            epoll_event watch{EPOLLIN, {.u64 = kIcmpKey + v6}};
            if (icmp_[v6].fd.get() >= 0) epoll_ctl(poller_.get(), EPOLL_CTL_ADD, icmp_[v6].fd.get(), &watch);
        }
        return icmp_[v6].fd.get() >= 0 ? &icmp_[v6] : nullptr;
    }

    std::array<unsigned char, kPayload> payload(std::uint32_t number) const {
        std::array<unsigned char, kPayload> body{};
        std::memcpy(body.data(), token_.data(), kToken);
        for (std::size_t b = 0; b < 4; ++b) body[kToken + b] = static_cast<unsigned char>(number >> (24 - 8 * b));
        for (std::size_t b = kToken + 4; b < kPayload; ++b) body[b] = static_cast<unsigned char>('a' + b % 26);
        return body;
    }

    // Every reply that has arrived; on a raw socket most are other people's.
    void receive() {
        for (int k = 0; k < 2; ++k) {
            if (icmp_[k].fd.get() < 0) continue;
            unsigned char buffer[1500];
            for (;;) {
                sockaddr_storage from{};
                socklen_t fromSize = sizeof from;
                const ssize_t n = recvfrom(icmp_[k].fd.get(), buffer, sizeof buffer, MSG_DONTWAIT,
                                           reinterpret_cast<sockaddr*>(&from), &fromSize);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    break;  // nothing more (or an error report, which no reply follows)
                }
                if (!take(buffer, static_cast<std::size_t>(n), from, icmp_[k].raw, k == 1)) return;
            }
        }
    }

    // False once the sweep has ended.
    bool take(const unsigned char* data, std::size_t size, const sockaddr_storage& from, bool raw, bool v6) {
        const auto received = Clock::now();
        if (raw && !v6) {  // a raw IPv4 socket hands over the IP header as well
            if (size < sizeof(ip)) return true;
            const std::size_t headerSize = static_cast<std::size_t>(data[0] & 0x0f) * 4;
            if ((data[0] >> 4) != 4 || headerSize < sizeof(ip) || headerSize > size || data[9] != IPPROTO_ICMP)
                return true;
            data += headerSize;
            size -= headerSize;
        }
        if (size != kHeader + kPayload) return true;
        if (data[0] != (v6 ? kEchoReply6 : kEchoReply4) || data[1] != 0) return true;
        // A datagram socket has put its own identifier into our requests and passes only replies with it.
        if (raw && (data[4] << 8 | data[5]) != identifier_) return true;
        std::uint32_t number = 0;
        for (std::size_t b = 0; b < 4; ++b) number = number << 8 | data[kHeader + kToken + b];
        if (static_cast<std::uint32_t>(data[6] << 8 | data[7]) != (number & 0xffff)) return true;
        if (std::memcmp(data + kHeader, payload(number).data(), kPayload) != 0) return true;
        const HostAddress* to = events_.findRequest(number / 2, number % 2);
        if (to == nullptr || !sameHost(*to, from)) return true;
        return events_.takeReply(number / 2, number % 2, received);
    }

    SweepEvents& events_;
    const Fd poller_;
    const std::array<unsigned char, kToken> token_;
    const std::uint16_t identifier_;
    IcmpSocket icmp_[2];
    bool icmpTried_[2] = {false, false};
    std::unordered_map<std::size_t, Fd> connects_;  // under way
    std::shared_ptr<EventFdWaker> waker_;
};

}  // namespace

std::optional<HostAddress> resolveHost(const std::string& utf8, bool numericOnly) {
    // SOCK_DGRAM: one entry per address.
    const addrinfo hints{
        .ai_flags = numericOnly ? AI_NUMERICHOST : 0, .ai_family = AF_UNSPEC, .ai_socktype = SOCK_DGRAM};
    addrinfo* list = nullptr;
    if (getaddrinfo(utf8.c_str(), nullptr, &hints, &list) != 0) return std::nullopt;
    std::optional<HostAddress> found = firstAddress<sockaddr_in, sockaddr_in6>(list, AF_INET, AF_INET6);
    freeaddrinfo(list);
    return found;
}

std::unique_ptr<PingTransport> openPingTransport(SweepEvents& events, int) {
    Fd poller(epoll_create1(EPOLL_CLOEXEC));
    if (poller.get() < 0) return nullptr;
    return std::make_unique<LinuxTransport>(events, std::move(poller));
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
