// What the ping sweep's scheduler (Ping.cpp) needs of the system: sending echo requests and port
// connects, and waiting for what comes of them. The scheduler decides what leaves when, counts the
// time-outs and reports; each system's transport (linux/Ping.cpp, windows/Ping.cpp) only moves
// packets. Internal to the platform library.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace platform {

using SweepClock = std::chrono::steady_clock;

// An IPv4 or IPv6 address in the system's socket address form (port 0), which only the transport
// reads; room for the system's sockaddr_storage.
struct HostAddress {
    alignas(8) unsigned char bytes[128] = {};
    int size = 0;
};

// The first IPv4 or IPv6 address of a host name (UTF-8), through the system resolver unless
// `numericOnly`; nullopt when it has none (or, with `numericOnly`, when it is not an address
// literal). Safe on any thread.
std::optional<HostAddress> resolveHost(const std::string& utf8, bool numericOnly);

// The first IPv4 or IPv6 entry of the resolver's answer, a list in getaddrinfo's form: the resolver
// puts the addresses this machine cannot reach last. An IPv4 address written as IPv6
// (::ffff:a.b.c.d) comes as the IPv4 address it names: an ICMPv6 request never reaches it, while a
// client's connect to it does.
template <class In4, class In6, class AddressInfo>
std::optional<HostAddress> firstAddress(const AddressInfo* list, int inet, int inet6) {
    static constexpr unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    for (const AddressInfo* a = list; a; a = a->ai_next) {
        const auto size = static_cast<std::size_t>(a->ai_addrlen);
        if ((a->ai_family != inet && a->ai_family != inet6) || size > sizeof(HostAddress::bytes)) continue;
        HostAddress found;
        std::memcpy(found.bytes, a->ai_addr, size);
        found.size = static_cast<int>(size);
        In6 in6{};
        if (a->ai_family == inet6 && size >= sizeof in6) {
            std::memcpy(&in6, a->ai_addr, sizeof in6);
            const auto* bytes = reinterpret_cast<const unsigned char*>(&in6.sin6_addr);
            if (std::memcmp(bytes, kMappedPrefix, sizeof kMappedPrefix) == 0) {
                In4 in4{};
                in4.sin_family = static_cast<decltype(in4.sin_family)>(inet);
                std::memcpy(&in4.sin_addr, bytes + sizeof kMappedPrefix, 4);
                found = HostAddress{};
                std::memcpy(found.bytes, &in4, sizeof in4);
                found.size = static_cast<int>(sizeof in4);
            }
        }
        return found;
    }
    return std::nullopt;
}

// What the transport hands to the scheduler from inside PingTransport::wait. Each take* answers
// false once the sweep has ended: nothing more is to be handed over.
class SweepEvents {
public:
    // The address of host's request `attempt` while that request waits for its reply, else null.
    virtual const HostAddress* findRequest(std::size_t host, unsigned attempt) const = 0;
    virtual bool takeReply(std::size_t host, unsigned attempt, SweepClock::time_point arrived) = 0;
    // The system gave up on the host's request before its time-out (only where a service of the
    // system times requests itself).
    virtual bool takeNoReply(std::size_t host) = 0;
    // A connect under way ended: accepted, or refused (someone is there, but not the program the
    // port is for) or failed.
    virtual bool takeConnect(std::size_t host, bool accepted) = 0;

protected:
    ~SweepEvents() = default;
};

// Ends the transport's wait from another thread: the name lookups' (NameCache.h), which let go of
// it when the sweep ends.
class SweepWaker {
public:
    virtual ~SweepWaker() = default;
    virtual void wake() = 0;
};

class PingTransport {
public:
    enum class SendOutcome { Sent, NoRoom, Failed };  // NoRoom: try again after the next wait
    enum class ConnectOutcome { Connected, Failed, Pending };

    PingTransport(bool repeats, std::size_t mostConnects) : repeats(repeats), mostConnects(mostConnects) {}
    virtual ~PingTransport() = default;

    // Whether a request unanswered half-way through its time-out is to be sent once more.
    const bool repeats;
    // Port connects under way at most.
    const std::size_t mostConnects;

    // Request `attempt` (0 or 1) of the host. Failed: none went out (no route, ICMP refused).
    virtual SendOutcome echo(std::size_t host, unsigned attempt, const HostAddress& to) = 0;
    // A TCP connect to the port; Pending ends in SweepEvents::takeConnect unless dropped first.
    virtual ConnectOutcome connect(std::size_t host, const HostAddress& to, int port) = 0;
    // Closes the host's connect under way, whose time-out has passed.
    virtual void drop(std::size_t host) = 0;
    // Null when the system gives none: then there are no lookups.
    virtual std::shared_ptr<SweepWaker> makeWaker() = 0;
    // Until `until` (time_point::max(): no limit), something arrives or the waker wakes it; hands
    // over what has arrived.
    virtual void wait(SweepClock::time_point until) = 0;
};

// The system's transport for one sweep, which hands its events to `events`; null when the system
// gives it none.
std::unique_ptr<PingTransport> openPingTransport(SweepEvents& events, int timeoutMs);

}  // namespace platform
