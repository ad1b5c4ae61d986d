// ICMP echo sweeps on Linux: one unconnected, non-blocking ICMP socket per address family (the
// datagram kind where ping_group_range lets us have one, raw otherwise) and one loop that sends,
// receives and counts the time-outs; a second thread only for host names, which the resolver answers
// slowly and one at a time.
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
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/Codepage.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kEchoRequest4 = 8, kEchoReply4 = 0;
constexpr std::uint8_t kEchoRequest6 = 128, kEchoReply6 = 129;
constexpr std::size_t kHeader = 8;    // type, code, checksum, identifier, sequence
constexpr std::size_t kPayload = 32;  // the sweep's token, the request's number, a fixed fill
constexpr std::size_t kToken = 16;
constexpr int kRawIcmpFilter = 1;  // ICMP_FILTER of <linux/icmp.h>, which clashes with glibc's headers
// Replies to a burst arrive together: room for thousands of them between two reads.
constexpr int kReceiveBuffer = 4 << 20;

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

struct Address {
    sockaddr_storage storage{};
    socklen_t size = 0;
    int family() const { return storage.ss_family; }
    bool operator==(const sockaddr_storage& from) const {
        if (from.ss_family != storage.ss_family) return false;
        if (storage.ss_family == AF_INET6)
            return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(from).sin6_addr,
                               &reinterpret_cast<const sockaddr_in6&>(storage).sin6_addr, sizeof(in6_addr)) == 0;
        return reinterpret_cast<const sockaddr_in&>(from).sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in&>(storage).sin_addr.s_addr;
    }
};

// The first IPv4 or IPv6 address of a host text, through the system resolver unless `numericOnly`;
// nullopt when it has none (or, with `numericOnly`, when it is not an address literal).
std::optional<Address> resolve(const std::string& utf8, bool numericOnly) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;  // one entry per address
    hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
    addrinfo* list = nullptr;
    if (getaddrinfo(utf8.c_str(), nullptr, &hints, &list) != 0) return std::nullopt;
    std::optional<Address> found;
    for (const addrinfo* a = list; a && !found; a = a->ai_next) {
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        found.emplace();
        std::memcpy(&found->storage, a->ai_addr, a->ai_addrlen);
        found->size = a->ai_addrlen;
    }
    freeaddrinfo(list);
    return found;
}

// The lookups of host names, on a thread of their own that ends when there is nothing left to look
// up or the sweep has gone; the sweep's loop hears of each answer through `wake`.
struct Lookups {
    std::mutex mutex;
    std::deque<std::pair<std::size_t, std::string>> asked;
    std::deque<std::pair<std::size_t, std::optional<Address>>> answered;
    bool running = false;  // the thread is serving; once false it only has to end
    bool abandoned = false;
    Fd wake{eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)};

    static void serve(const std::shared_ptr<Lookups>& self) {
        for (;;) {
            std::pair<std::size_t, std::string> next;
            {
                std::lock_guard lock(self->mutex);
                if (self->abandoned || self->asked.empty()) {
                    self->running = false;
                    return;
                }
                next = std::move(self->asked.front());
                self->asked.pop_front();
            }
            std::optional<Address> address = resolve(next.second, false);
            std::lock_guard lock(self->mutex);
            self->answered.emplace_back(next.first, address);
            // Marked before the sweep hears of its last answer, so that it can wait for the end.
            if (self->asked.empty()) self->running = false;
            const std::uint64_t one = 1;
            (void)!::write(self->wake.get(), &one, sizeof one);
            if (!self->running) return;
        }
    }
};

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
std::size_t mostConnects() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
    return std::clamp<std::size_t>(limit.rlim_cur / 2, 16, 4096);
}

class Sweep {
public:
    Sweep(const std::vector<SweepHost>& hosts, const SweepReport& report, int timeoutMs)
        : hosts_(hosts),
          report_(report),
          timeout_(std::chrono::milliseconds(std::max(timeoutMs, 0))),
          state_(hosts.size()),
          left_(hosts.size()),
          token_(drawToken()),
          identifier_(static_cast<std::uint16_t>(static_cast<std::uint16_t>(getpid()) + nextIdentifier.fetch_add(1))),
          mostConnects_(mostConnects()) {}

    ~Sweep() {
        if (!lookupThread_.joinable()) return;
        bool ending;
        {
            std::lock_guard lock(lookups_->mutex);
            lookups_->abandoned = true;
            ending = !lookups_->running;
        }
        // A thread still inside the resolver ends on its own: nobody waits for it.
        if (ending)
            lookupThread_.join();
        else
            lookupThread_.detach();
    }

    void run() {
        poller_ = Fd(epoll_create1(EPOLL_CLOEXEC));
        if (poller_.get() < 0) {
            for (std::size_t i = 0; i < hosts_.size() && !stopped_; ++i) finish(i, {});
            return;
        }
        last_ = Clock::now();
        credit_ = kSweepSendsPerSecond / 1000.0;
        while (left_ > 0 && !stopped_) {
            send();
            if (left_ == 0 || stopped_) break;
            wait();
            receive();
            expire();
        }
    }

private:
    enum class Stage : std::uint8_t { Unsent, Resolving, Resolved, Echo, PortQueued, Port, Done };
    static constexpr std::uint64_t kLookupsKey = ~std::uint64_t{0};
    static constexpr std::uint64_t kIcmpKey = kLookupsKey - 2;  // + 0 for IPv4, + 1 for IPv6

    struct Host {
        Address address;
        Clock::time_point sentAt[2];  // its requests; then the connect
        Fd connect;
        std::uint8_t sent = 0;
        Stage stage = Stage::Unsent;
    };

    void finish(std::size_t i, SweepAnswer answer) {
        Host& host = state_[i];
        if (host.connect.get() >= 0) {
            epoll_ctl(poller_.get(), EPOLL_CTL_DEL, host.connect.get(), nullptr);
            host.connect.reset();
            --connecting_;
        }
        host.stage = Stage::Done;
        --left_;
        if (!report_(i, answer)) stopped_ = true;
    }

    IcmpSocket* socketFor(int family) {
        const int k = family == AF_INET6;
        if (!icmpTried_[k]) {
            icmpTried_[k] = true;
            icmp_[k] = openIcmp(family);
            epoll_event watch{EPOLLIN, {.u64 = kIcmpKey + static_cast<std::uint64_t>(k)}};
            if (icmp_[k].fd.get() >= 0) epoll_ctl(poller_.get(), EPOLL_CTL_ADD, icmp_[k].fd.get(), &watch);
        }
        return icmp_[k].fd.get() >= 0 ? &icmp_[k] : nullptr;
    }

    // Sends within the pace: repeats that are due first, then hosts whose name has been looked
    // up, then the list in order, then the connects of hosts that ICMP left unanswered.
    void send() {
        const auto now = Clock::now();
        const double perMs = kSweepSendsPerSecond / 1000.0;
        credit_ = std::min(perMs, credit_ + std::chrono::duration<double, std::milli>(now - last_).count() * perMs);
        last_ = now;
        while (credit_ >= 1 && !stopped_ && !blocked_) {
            if (!repeats_.empty() && state_[repeats_.front()].stage != Stage::Echo) {
                repeats_.pop_front();
                continue;
            }
            if (!repeats_.empty() && now >= state_[repeats_.front()].sentAt[0] + timeout_ / 2) {
                if (!echo(repeats_.front())) break;
                repeats_.pop_front();
            } else if (!resolved_.empty()) {
                if (!echo(resolved_.front())) break;
                resolved_.pop_front();
            } else if (next_ < hosts_.size()) {
                if (!start(next_)) break;
                ++next_;
                continue;  // a host that needed no request costs nothing
            } else if (!portQueue_.empty() && connecting_ < mostConnects_) {
                connect(portQueue_.front());
                portQueue_.pop_front();
            } else {
                return;
            }
            credit_ -= 1;
        }
    }

    // Takes up the next host of the list; false when its request must wait for the socket.
    bool start(std::size_t i) {
        const Text& text = hosts_[i].host;
        // The name as a C string sees it: what follows a zero byte was never part of it.
        const Text name = text.substr(0, text.find('\0'));
        std::string utf8;
        if (name.empty() || !cp936ToUtf8(name, utf8)) {
            finish(i, {});
            return true;
        }
        if (std::optional<Address> address = resolve(utf8, true)) {
            state_[i].address = *address;
            state_[i].stage = Stage::Resolved;
            if (echo(i)) credit_ -= 1;
            return state_[i].stage != Stage::Resolved;
        }
        state_[i].stage = Stage::Resolving;
        askLookup(i, std::move(utf8));
        return true;
    }

    void askLookup(std::size_t i, std::string name) {
        if (!lookups_) {
            auto lookups = std::make_shared<Lookups>();
            epoll_event watch{EPOLLIN, {.u64 = kLookupsKey}};
            if (epoll_ctl(poller_.get(), EPOLL_CTL_ADD, lookups->wake.get(), &watch) != 0) return finish(i, {});
            lookups_ = std::move(lookups);
        }
        {
            std::lock_guard lock(lookups_->mutex);
            lookups_->asked.emplace_back(i, std::move(name));
            if (lookups_->running) return;
            lookups_->running = true;
        }
        if (lookupThread_.joinable()) lookupThread_.join();  // done with the names it was given
        try {
            lookupThread_ = std::thread([lookups = lookups_] { Lookups::serve(lookups); });
        } catch (const std::system_error&) {
            std::lock_guard lock(lookups_->mutex);
            lookups_->asked.clear();
            lookups_->running = false;
            finish(i, {});
        }
    }

    // One echo request to host i; false when the socket has no room for it now (tried again later).
    bool echo(std::size_t i) {
        Host& host = state_[i];
        IcmpSocket* icmp = socketFor(host.address.family());
        if (icmp == nullptr) {  // ICMP refused to this program: the port may still tell
            fail(i);
            return true;
        }
        const bool v6 = host.address.family() == AF_INET6;
        const std::uint32_t number = static_cast<std::uint32_t>(i * 2 + host.sent);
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
        const auto at = Clock::now();
        ssize_t n;
        do {
            n = sendto(icmp->fd.get(), packet.data(), packet.size(), 0,
                       reinterpret_cast<const sockaddr*>(&host.address.storage), host.address.size);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)) {
            blocked_ = true;  // until the next turn of the loop
            return false;
        }
        if (n != static_cast<ssize_t>(packet.size())) {
            // No route, no such address family here and the like: no request, no reply, unless
            // it was the repeat, which leaves the first request waiting.
            if (host.sent == 0) fail(i);
            return true;
        }
        host.sentAt[host.sent++] = at;
        if (host.sent == 1) {
            host.stage = Stage::Echo;
            waiting_.push_back(i);
            repeats_.push_back(i);
        }
        return true;
    }

    std::array<unsigned char, kPayload> payload(std::uint32_t number) const {
        std::array<unsigned char, kPayload> body{};
        std::memcpy(body.data(), token_.data(), kToken);
        for (std::size_t b = 0; b < 4; ++b) body[kToken + b] = static_cast<unsigned char>(number >> (24 - 8 * b));
        for (std::size_t b = kToken + 4; b < kPayload; ++b) body[b] = static_cast<unsigned char>('a' + b % 26);
        return body;
    }

    // ICMP gave no answer: the port's turn where there is one.
    void fail(std::size_t i) {
        if (hosts_[i].port > 0 && hosts_[i].port < 65536) {
            state_[i].stage = Stage::PortQueued;
            portQueue_.push_back(i);
        } else {
            finish(i, {});
        }
    }

    void connect(std::size_t i) {
        Host& host = state_[i];
        Address target = host.address;
        const auto port = htons(static_cast<std::uint16_t>(hosts_[i].port));
        if (target.family() == AF_INET6)
            reinterpret_cast<sockaddr_in6&>(target.storage).sin6_port = port;
        else
            reinterpret_cast<sockaddr_in&>(target.storage).sin_port = port;
        Fd fd(socket(target.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        host.sentAt[0] = Clock::now();
        int rc = -1;
        if (fd.get() >= 0) {
            do {
                rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&target.storage), target.size);
            } while (rc < 0 && errno == EINTR);
        }
        if (rc == 0) return finish(i, {elapsedMs(host.sentAt[0]), true});
        if (errno != EINPROGRESS) return finish(i, {});  // refused at once, no route: no answer
        epoll_event watch{EPOLLOUT, {.u64 = i}};
        if (epoll_ctl(poller_.get(), EPOLL_CTL_ADD, fd.get(), &watch) != 0) return finish(i, {});
        host.connect = std::move(fd);
        host.stage = Stage::Port;
        ++connecting_;
        connects_.push_back(i);
    }

    static int elapsedMs(Clock::time_point since) {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
    }

    // Until something arrives, the next request may leave, or the next time-out falls due.
    void wait() {
        blocked_ = false;
        auto until = Clock::time_point::max();
        const bool moreToSend =
            !resolved_.empty() || next_ < hosts_.size() || (!portQueue_.empty() && connecting_ < mostConnects_);
        if (moreToSend) until = last_ + std::chrono::milliseconds(1);
        if (!repeats_.empty()) until = std::min(until, state_[repeats_.front()].sentAt[0] + timeout_ / 2);
        if (!waiting_.empty()) until = std::min(until, state_[waiting_.front()].sentAt[0] + timeout_);
        if (!connects_.empty()) until = std::min(until, state_[connects_.front()].sentAt[0] + timeout_);
        int waitMs = -1;
        if (until != Clock::time_point::max()) {
            // Rounded up, so that a wait never ends just short of its moment and spins.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            waitMs = static_cast<int>(std::clamp<long long>(left, 0, 60000));
        }
        std::array<epoll_event, 256> events;
        const int n = epoll_wait(poller_.get(), events.data(), static_cast<int>(events.size()), waitMs);
        for (int e = 0; e < n && !stopped_; ++e) {
            const std::uint64_t key = events[e].data.u64;
            if (key == kLookupsKey) {
                takeLookups();
            } else if (key < hosts_.size() && state_[key].stage == Stage::Port) {
                int error = 0;
                socklen_t size = sizeof error;
                getsockopt(state_[key].connect.get(), SOL_SOCKET, SO_ERROR, &error, &size);
                // Refused means someone is there, but not the program the port is for: no answer.
                finish(key, error == 0 ? SweepAnswer{elapsedMs(state_[key].sentAt[0]), true} : SweepAnswer{});
            }
        }
    }

    void takeLookups() {
        std::uint64_t count;
        (void)!::read(lookups_->wake.get(), &count, sizeof count);
        std::deque<std::pair<std::size_t, std::optional<Address>>> answered;
        {
            std::lock_guard lock(lookups_->mutex);
            answered.swap(lookups_->answered);
        }
        for (auto& [i, address] : answered) {
            if (!address) {
                finish(i, {});
                if (stopped_) return;
                continue;
            }
            state_[i].address = *address;
            state_[i].stage = Stage::Resolved;
            resolved_.push_back(i);
        }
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
                take(buffer, static_cast<std::size_t>(n), from, icmp_[k].raw, k == 1);
                if (stopped_) return;
            }
        }
    }

    void take(const unsigned char* data, std::size_t size, const sockaddr_storage& from, bool raw, bool v6) {
        const auto received = Clock::now();
        if (raw && !v6) {  // a raw IPv4 socket hands over the IP header as well
            if (size < sizeof(ip)) return;
            const std::size_t headerSize = static_cast<std::size_t>(data[0] & 0x0f) * 4;
            if ((data[0] >> 4) != 4 || headerSize < sizeof(ip) || headerSize > size || data[9] != IPPROTO_ICMP) return;
            data += headerSize;
            size -= headerSize;
        }
        if (size != kHeader + kPayload) return;
        if (data[0] != (v6 ? kEchoReply6 : kEchoReply4) || data[1] != 0) return;
        // A datagram socket has put its own identifier into our requests and passes only replies with it.
        if (raw && (data[4] << 8 | data[5]) != identifier_) return;
        std::uint32_t number = 0;
        for (std::size_t b = 0; b < 4; ++b) number = number << 8 | data[kHeader + kToken + b];
        if (static_cast<std::uint32_t>(data[6] << 8 | data[7]) != (number & 0xffff)) return;
        if (std::memcmp(data + kHeader, payload(number).data(), kPayload) != 0) return;
        const std::size_t i = number / 2, attempt = number % 2;
        if (i >= state_.size()) return;
        Host& host = state_[i];
        if (host.stage != Stage::Echo || attempt >= host.sent || !(host.address == from)) return;
        if (received > host.sentAt[0] + timeout_) return;  // too late: its time-out has been counted
        finish(i, {static_cast<int>(
                      std::chrono::duration_cast<std::chrono::milliseconds>(received - host.sentAt[attempt]).count())});
    }

    // Hosts whose time-out has passed; both queues are in the order of their deadlines.
    void expire() {
        const auto now = Clock::now();
        while (!repeats_.empty() && state_[repeats_.front()].stage != Stage::Echo) repeats_.pop_front();
        while (!waiting_.empty() && !stopped_) {
            const std::size_t i = waiting_.front();
            if (state_[i].stage == Stage::Echo && now < state_[i].sentAt[0] + timeout_) break;
            waiting_.pop_front();
            if (state_[i].stage == Stage::Echo) fail(i);
        }
        while (!connects_.empty() && !stopped_) {
            const std::size_t i = connects_.front();
            if (state_[i].stage == Stage::Port && now < state_[i].sentAt[0] + timeout_) break;
            connects_.pop_front();
            if (state_[i].stage == Stage::Port) finish(i, {});
        }
    }

    const std::vector<SweepHost>& hosts_;
    const SweepReport& report_;
    const Clock::duration timeout_;
    std::vector<Host> state_;
    std::size_t left_;
    const std::array<unsigned char, kToken> token_;
    const std::uint16_t identifier_;
    const std::size_t mostConnects_;

    Fd poller_;
    IcmpSocket icmp_[2];
    bool icmpTried_[2] = {false, false};
    std::shared_ptr<Lookups> lookups_;
    std::thread lookupThread_;

    std::size_t next_ = 0;                       // the next host of the list to take up
    std::deque<std::size_t> resolved_;           // names looked up, their request not yet sent
    std::deque<std::size_t> waiting_, repeats_;  // in the order of their first requests
    std::deque<std::size_t> portQueue_;          // ICMP gave up on them, their connect not yet made
    std::deque<std::size_t> connects_;           // connects under way, oldest first
    std::size_t connecting_ = 0;
    double credit_ = 0;  // requests that may leave now
    Clock::time_point last_;
    bool blocked_ = false;
    bool stopped_ = false;
};

}  // namespace

void pingSweep(const std::vector<SweepHost>& hosts, const SweepReport& report, int timeoutMs) {
    Sweep(hosts, report, timeoutMs).run();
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
