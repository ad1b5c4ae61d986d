// The ping sweep's transport on Windows: the system's ICMP service (IcmpSendEcho2, Icmp6SendEcho2)
// with every request outstanding at once, each completing by an APC that runs while the sweeping
// thread waits alertably. The service matches each reply to its request and times it out itself:
// no identifiers or payload checks of ours, and one request per host. Port connects are
// non-blocking sockets, checked with WSAPoll between the waits; the name lookups end a wait by an
// event.
#include <winsock2.h>
#include <ws2tcpip.h>
// In this order: the ICMP declarations need the address types of the headers before them, and
// winternl.h has the APC routine's argument types.
#include <iphlpapi.h>
#include <icmpapi.h>
#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <deque>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/Ping.h"
#include "platform/PingTransport.h"
#include "platform/windows/WideText.h"

namespace platform {
namespace {

using Clock = SweepClock;

constexpr char kPayload[32] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p',
                               'q', 'r', 's', 't', 'u', 'v', 'w', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'};
// A reply, its echoed payload, room for an ICMP error's 8 bytes and the status block the
// asynchronous form needs, with space to spare.
constexpr DWORD kReplySize = 512;

static_assert(sizeof(sockaddr_storage) <= sizeof(HostAddress::bytes) && alignof(sockaddr_storage) <= 8);

class Winsock {
public:
    Winsock() : ready_(WSAStartup(MAKEWORD(2, 2), &data_) == 0) {}
    ~Winsock() {
        if (ready_) WSACleanup();
    }
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;
    bool ready() const { return ready_; }

private:
    WSADATA data_{};
    bool ready_;
};

class IcmpHandle {
public:
    IcmpHandle() = default;
    ~IcmpHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) IcmpCloseHandle(handle_);
    }
    IcmpHandle(const IcmpHandle&) = delete;
    IcmpHandle& operator=(const IcmpHandle&) = delete;
    HANDLE get() const { return handle_; }
    void reset(HANDLE handle) {
        if (handle_ != INVALID_HANDLE_VALUE) IcmpCloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The headers declare the APC parameter of IcmpSendEcho2 as PIO_APC_ROUTINE or as FARPROC, as
// their version decides; the routine is called as a PIO_APC_ROUTINE either way.
template <class>
struct ApcParameter;
template <class R, class... A>
struct ApcParameter<R(WINAPI*)(A...)> {
    using type = std::tuple_element_t<2, std::tuple<A...>>;
};
using Apc = ApcParameter<decltype(&IcmpSendEcho2)>::type;

class WindowsTransport;

// One outstanding echo request: its reply lands here, and the APC finds its transport and host by it.
struct Request {
    WindowsTransport* transport;
    std::size_t host;
    bool v6;
    IPAddr to;  // IPv4: the address the reply must come from
    Clock::time_point sentAt;
    alignas(8) unsigned char reply[kReplySize];
};

// The name lookups' wake-up: an event that the sweeping thread's alertable wait also ends on.
class EventWaker final : public SweepWaker {
public:
    EventWaker() : event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~EventWaker() override {
        if (event != nullptr) CloseHandle(event);
    }
    void wake() override { SetEvent(event); }
    const HANDLE event;
};

class WindowsTransport final : public PingTransport {
public:
    WindowsTransport(SweepEvents& events, DWORD timeoutMs)
        : PingTransport(false, std::numeric_limits<std::size_t>::max()), events_(events), timeoutMs_(timeoutMs) {}

    ~WindowsTransport() override {
        // Requests under way hold this transport's memory: their APCs must have run before it goes.
        while (outstanding_ > 0) SleepEx(INFINITE, TRUE);
        for (const Connect& c : connects_) closesocket(c.socket);
    }

    bool ready() const { return winsock_.ready(); }

    SendOutcome echo(std::size_t i, unsigned, const HostAddress& to) override {
        sockaddr_storage target{};
        std::memcpy(&target, to.bytes, sizeof target);
        const bool v6 = target.ss_family == AF_INET6;
        HANDLE icmp = icmpFor(v6);
        if (icmp == INVALID_HANDLE_VALUE) return SendOutcome::Failed;
        auto request = std::make_unique<Request>();
        request->transport = this;
        request->host = i;
        request->v6 = v6;
        request->sentAt = Clock::now();
        DWORD sent;
        if (v6) {
            sockaddr_in6 source{};
            source.sin6_family = AF_INET6;
            sent = Icmp6SendEcho2(icmp, nullptr, replyApc(), request.get(), &source,
                                  reinterpret_cast<sockaddr_in6*>(&target), const_cast<char*>(kPayload),
                                  sizeof kPayload, nullptr, request->reply, kReplySize, timeoutMs_);
        } else {
            request->to = reinterpret_cast<const sockaddr_in&>(target).sin_addr.S_un.S_addr;
            sent = IcmpSendEcho2(icmp, nullptr, replyApc(), request.get(), request->to, const_cast<char*>(kPayload),
                                 sizeof kPayload, nullptr, request->reply, kReplySize, timeoutMs_);
        }
        // Anything else: no request went out (no route and the like).
        if (sent != 0 || GetLastError() != ERROR_IO_PENDING) return SendOutcome::Failed;
        request.release();  // the APC owns it now
        ++outstanding_;
        return SendOutcome::Sent;
    }

    ConnectOutcome connect(std::size_t i, const HostAddress& to, int port) override {
        sockaddr_storage target{};
        std::memcpy(&target, to.bytes, sizeof target);
        const auto networkPort = htons(static_cast<u_short>(port));
        if (target.ss_family == AF_INET6)
            reinterpret_cast<sockaddr_in6&>(target).sin6_port = networkPort;
        else
            reinterpret_cast<sockaddr_in&>(target).sin_port = networkPort;
        SOCKET s = socket(target.ss_family, SOCK_STREAM, IPPROTO_TCP);
        u_long nonBlocking = 1;
        if (s == INVALID_SOCKET || ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
            if (s != INVALID_SOCKET) closesocket(s);
            return ConnectOutcome::Failed;
        }
        if (::connect(s, reinterpret_cast<const sockaddr*>(&target), to.size) == 0) {
            closesocket(s);
            return ConnectOutcome::Connected;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK) {
            closesocket(s);
            return ConnectOutcome::Failed;
        }
        connects_.push_back({s, i});
        return ConnectOutcome::Pending;
    }

    void drop(std::size_t i) override {
        // The oldest connect is the one whose time-out passes first: it is nearly always at the front.
        const auto c = std::find_if(connects_.begin(), connects_.end(), [i](const Connect& c) { return c.host == i; });
        if (c == connects_.end()) return;
        closesocket(c->socket);
        connects_.erase(c);
    }

    std::shared_ptr<SweepWaker> makeWaker() override {
        auto waker = std::make_shared<EventWaker>();
        if (waker->event == nullptr) return nullptr;
        waker_ = waker;
        return waker;
    }

    void wait(Clock::time_point until) override {
        DWORD ms = INFINITE;
        if (until != Clock::time_point::max()) {
            // A wait of under a millisecond (requests still to leave) is none at all: the system's
            // sleeps last a clock tick (often 15.6 ms), far longer than the pace allows.
            const auto left = until - Clock::now();
            const auto roundedUp = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            ms = left < std::chrono::milliseconds(1) ? 0 : static_cast<DWORD>(std::min<long long>(roundedUp, 60000));
        }
        // WSAPoll cannot be part of the wait: connects under way are looked at every millisecond.
        if (!connects_.empty()) ms = std::min<DWORD>(ms, 1);
        // APCs run here.
        if (waker_)
            WaitForSingleObjectEx(waker_->event, ms, TRUE);
        else
            SleepEx(ms, TRUE);
        pollConnects();
    }

private:
    struct Connect {
        SOCKET socket;
        std::size_t host;
    };

    HANDLE icmpFor(bool v6) {
        if (!icmpTried_[v6]) {
            icmpTried_[v6] = true;
            // Wine does not implement Icmp6CreateFile (ERROR_CALL_NOT_IMPLEMENTED): there IPv6
            // addresses get no request and only their port can answer.
            icmp_[v6].reset(v6 ? Icmp6CreateFile() : IcmpCreateFile());
        }
        return icmp_[v6].get();
    }

    static void NTAPI onReply(PVOID context, PIO_STATUS_BLOCK, ULONG) {
        std::unique_ptr<Request> request(static_cast<Request*>(context));
        WindowsTransport& transport = *request->transport;
        --transport.outstanding_;
        ULONG status = IP_REQ_TIMED_OUT, roundTrip = 0;
        if (request->v6 ? Icmp6ParseReplies(request->reply, kReplySize) > 0
                        : IcmpParseReplies(request->reply, kReplySize) > 0) {
            if (request->v6) {
                // The reply's layout (ICMPV6_ECHO_REPLY, which MinGW's headers lack): the packed
                // 26-byte address, then the status at 28 and the round-trip time at 32.
                std::memcpy(&status, request->reply + 28, sizeof status);
                std::memcpy(&roundTrip, request->reply + 32, sizeof roundTrip);
            } else {
                const auto* reply = reinterpret_cast<const ICMP_ECHO_REPLY*>(request->reply);
                status = reply->Address == request->to ? reply->Status : IP_REQ_TIMED_OUT;
                roundTrip = reply->RoundTripTime;
            }
        }
        // The service's own round-trip time: the reply arrived that long after the request left.
        if (status == IP_SUCCESS)
            transport.events_.takeReply(request->host, 0, request->sentAt + std::chrono::milliseconds(roundTrip));
        else
            transport.events_.takeNoReply(request->host);
    }

    // Through void(*)(), the one function type that converts to any other without a warning.
    static Apc replyApc() { return reinterpret_cast<Apc>(reinterpret_cast<void (*)()>(&WindowsTransport::onReply)); }

    // The connects under way that have ended: accepted, or refused (someone is there, but not the
    // program the port is for) or failed.
    void pollConnects() {
        if (connects_.empty()) return;
        std::vector<WSAPOLLFD> entries;
        entries.reserve(connects_.size());
        for (const Connect& c : connects_) entries.push_back({c.socket, POLLWRNORM, 0});
        WSAPoll(entries.data(), static_cast<ULONG>(entries.size()), 0);
        std::deque<Connect> still;
        std::vector<std::pair<std::size_t, bool>> ended;
        for (std::size_t k = 0; k < connects_.size(); ++k) {
            const SHORT seen = entries[k].revents;
            if (!(seen & (POLLWRNORM | POLLERR | POLLHUP))) {
                still.push_back(connects_[k]);
                continue;
            }
            closesocket(connects_[k].socket);
            ended.emplace_back(connects_[k].host, (seen & POLLWRNORM) != 0);
        }
        connects_ = std::move(still);
        for (const auto& [i, accepted] : ended)
            if (!events_.takeConnect(i, accepted)) return;
    }

    const Winsock winsock_;
    SweepEvents& events_;
    const DWORD timeoutMs_;
    std::size_t outstanding_ = 0;  // requests whose APC has not run yet
    IcmpHandle icmp_[2];
    bool icmpTried_[2] = {false, false};
    std::deque<Connect> connects_;  // under way, oldest first
    std::shared_ptr<EventWaker> waker_;
};

}  // namespace

std::optional<HostAddress> resolveHost(const std::string& utf8, bool numericOnly) {
    // The lookups' thread may outlive the sweep and its Winsock: it holds one of its own.
    const Winsock winsock;
    std::wstring name;
    if (!winsock.ready() || !windows::wideFromUtf8(utf8, name)) return std::nullopt;
    // SOCK_DGRAM: one entry per address.
    const ADDRINFOW hints{
        .ai_flags = numericOnly ? AI_NUMERICHOST : 0, .ai_family = AF_UNSPEC, .ai_socktype = SOCK_DGRAM};
    ADDRINFOW* list = nullptr;
    if (GetAddrInfoW(name.c_str(), nullptr, &hints, &list) != 0) return std::nullopt;
    std::optional<HostAddress> found = firstAddress<sockaddr_in, sockaddr_in6>(list, AF_INET, AF_INET6);
    FreeAddrInfoW(list);
    return found;
}

std::unique_ptr<PingTransport> openPingTransport(SweepEvents& events, int timeoutMs) {
    auto transport = std::make_unique<WindowsTransport>(events, static_cast<DWORD>(timeoutMs));
    if (!transport->ready()) return nullptr;
    return transport;
}

// The system's ICMP service serves every user: nothing here is ever refused for lack of rights.
bool pingPermitted() { return true; }

}  // namespace platform
