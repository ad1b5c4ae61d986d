// ICMP echo sweeps on Windows through the system's ICMP service (IcmpSendEcho2, Icmp6SendEcho2):
// every request outstanding at once from the sweeping thread, each completing by an APC that runs
// while the thread waits alertably. The service matches each reply to its request and ends a request
// at its time-out itself: no identifiers or payload checks of ours, no timers, and one request per
// host. Port connects are non-blocking sockets, checked with WSAPoll between the waits. Host names
// are looked up on a thread of their own, which hands each answer back by an APC too.
#include <winsock2.h>
#include <ws2tcpip.h>
// In this order: the ICMP declarations need the address types of the headers before them, and
// winternl.h has the APC routine's argument types.
#include <iphlpapi.h>
#include <icmpapi.h>
#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/Ping.h"
#include "platform/windows/WideText.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kPayload[32] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p',
                               'q', 'r', 's', 't', 'u', 'v', 'w', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'};
// A reply, its echoed payload, room for an ICMP error's 8 bytes and the status block the
// asynchronous form needs, with space to spare.
constexpr DWORD kReplySize = 512;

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

struct Address {
    sockaddr_storage storage{};
    int size = 0;
    int family() const { return storage.ss_family; }
};

// The first IPv4 or IPv6 address of a host text, through the system resolver unless `numericOnly`.
std::optional<Address> resolve(const std::wstring& name, bool numericOnly) {
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;  // one entry per address
    hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
    ADDRINFOW* list = nullptr;
    if (GetAddrInfoW(name.c_str(), nullptr, &hints, &list) != 0) return std::nullopt;
    std::optional<Address> found;
    for (const ADDRINFOW* a = list; a && !found; a = a->ai_next) {
        const bool v4 = a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in);
        const bool v6 = a->ai_family == AF_INET6 && a->ai_addrlen >= sizeof(sockaddr_in6);
        if (!v4 && !v6) continue;
        found.emplace();
        found->size = static_cast<int>(v4 ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
        std::memcpy(&found->storage, a->ai_addr, static_cast<std::size_t>(found->size));
    }
    FreeAddrInfoW(list);
    return found;
}

class Sweep;

// The headers declare the APC parameter of IcmpSendEcho2 as PIO_APC_ROUTINE or as FARPROC, as
// their version decides; the routine is called as a PIO_APC_ROUTINE either way.
template <class>
struct ApcParameter;
template <class R, class... A>
struct ApcParameter<R(WINAPI*)(A...)> {
    using type = std::tuple_element_t<2, std::tuple<A...>>;
};
using Apc = ApcParameter<decltype(&IcmpSendEcho2)>::type;

// One outstanding echo request: its reply lands here, and the APC finds its sweep and host by it.
struct Request {
    Sweep* sweep;
    std::size_t index;
    alignas(8) unsigned char reply[kReplySize];
};

// The lookups of host names, on a thread that ends when there is nothing left to look up; each
// answer reaches the sweep's thread as an APC, which finds the sweep gone once it has ended.
struct Lookups {
    std::mutex mutex;
    std::deque<std::pair<std::size_t, std::wstring>> asked;
    Sweep* sweep = nullptr;  // null once the sweep has gone
    HANDLE sweepThread = nullptr;
    bool running = false;

    struct Answer {
        std::shared_ptr<Lookups> lookups;
        std::size_t index;
        std::optional<Address> address;
    };
    static void serve(const std::shared_ptr<Lookups>& self);
    static void CALLBACK deliver(ULONG_PTR answer);
};

class Sweep {
public:
    Sweep(const std::vector<SweepHost>& hosts, const SweepReport& report, int timeoutMs)
        : hosts_(hosts),
          report_(report),
          timeoutMs_(static_cast<DWORD>(std::max(timeoutMs, 0))),
          addresses_(hosts.size()),
          left_(hosts.size()) {}

    ~Sweep() {
        if (lookups_) {
            std::lock_guard lock(lookups_->mutex);
            lookups_->sweep = nullptr;
            lookups_->asked.clear();
        }
        for (Connect& c : connects_) closesocket(c.socket);
        if (thread_) CloseHandle(thread_);
    }

    void run() {
        Winsock winsock;
        if (!winsock.ready()) {
            for (std::size_t i = 0; i < hosts_.size() && !stopped_; ++i) finish(i, {});
            return;
        }
        last_ = Clock::now();
        credit_ = kSweepSendsPerSecond / 1000.0;
        // Requests under way hold this sweep's memory: their APCs must have run before it goes.
        while ((left_ > 0 && !stopped_) || outstanding_ > 0) {
            if (!stopped_) send();
            if (left_ == 0 && outstanding_ == 0) break;
            const bool polling = !connects_.empty() && !stopped_;
            const bool moreToSend = !stopped_ && (next_ < hosts_.size() || !resolved_.empty() || !portQueue_.empty());
            // APCs run here. While requests are still to leave the wait is none at all: the system's
            // sleeps last a clock tick (often 15.6 ms), far longer than the pace allows.
            SleepEx(moreToSend ? 0 : polling ? 1 : INFINITE, TRUE);
            if (!stopped_) pollConnects();
        }
        if (stopped_) {
            for (Connect& c : connects_) closesocket(c.socket);
            connects_.clear();
        }
    }

    static void NTAPI onReply(PVOID context, PIO_STATUS_BLOCK, ULONG) {
        std::unique_ptr<Request> request(static_cast<Request*>(context));
        Sweep& sweep = *request->sweep;
        --sweep.outstanding_;
        if (sweep.stopped_) return;
        const bool v6 = sweep.addresses_[request->index].family() == AF_INET6;
        ULONG status = IP_REQ_TIMED_OUT, roundTrip = 0;
        if (v6 ? Icmp6ParseReplies(request->reply, kReplySize) > 0 : IcmpParseReplies(request->reply, kReplySize) > 0) {
            if (v6) {
                // The reply's layout (ICMPV6_ECHO_REPLY, which MinGW's headers lack): the packed
                // 26-byte address, then the status at 28 and the round-trip time at 32.
                std::memcpy(&status, request->reply + 28, sizeof status);
                std::memcpy(&roundTrip, request->reply + 32, sizeof roundTrip);
            } else {
                const auto* reply = reinterpret_cast<const ICMP_ECHO_REPLY*>(request->reply);
                const auto& target = reinterpret_cast<const sockaddr_in&>(sweep.addresses_[request->index].storage);
                status = reply->Address == target.sin_addr.S_un.S_addr ? reply->Status : IP_REQ_TIMED_OUT;
                roundTrip = reply->RoundTripTime;
            }
        }
        if (status == IP_SUCCESS)
            sweep.finish(request->index, {static_cast<int>(roundTrip)});
        else
            sweep.fail(request->index);
    }

    // Through void(*)(), the one function type that converts to any other without a warning.
    static Apc replyApc() { return reinterpret_cast<Apc>(reinterpret_cast<void (*)()>(&Sweep::onReply)); }

    void looked(std::size_t i, const std::optional<Address>& address) {
        if (stopped_) return;
        if (!address) return finish(i, {});
        addresses_[i] = *address;
        resolved_.push_back(i);
    }

private:
    struct Connect {
        SOCKET socket;
        std::size_t index;
        Clock::time_point at;
    };

    void finish(std::size_t i, SweepAnswer answer) {
        --left_;
        if (!report_(i, answer)) stopped_ = true;
    }

    // ICMP gave no answer: the port's turn where there is one.
    void fail(std::size_t i) {
        if (hosts_[i].port > 0 && hosts_[i].port < 65536)
            portQueue_.push_back(i);
        else
            finish(i, {});
    }

    HANDLE icmpFor(int family) {
        const int k = family == AF_INET6;
        if (!icmpTried_[k]) {
            icmpTried_[k] = true;
            // Wine does not implement Icmp6CreateFile (ERROR_CALL_NOT_IMPLEMENTED): there IPv6
            // addresses get no request and only their port can answer.
            icmp_[k].reset(k ? Icmp6CreateFile() : IcmpCreateFile());
        }
        return icmp_[k].get();
    }

    // Sends within the pace: hosts whose name has been looked up, the list in order, then the
    // connects of hosts that ICMP left unanswered.
    void send() {
        const auto now = Clock::now();
        const double perMs = kSweepSendsPerSecond / 1000.0;
        credit_ = std::min(perMs, credit_ + std::chrono::duration<double, std::milli>(now - last_).count() * perMs);
        last_ = now;
        while (credit_ >= 1 && !stopped_) {
            if (!resolved_.empty()) {
                echo(resolved_.front());
                resolved_.pop_front();
            } else if (next_ < hosts_.size()) {
                if (!start(next_++)) continue;  // a host that needed no request costs nothing
            } else if (!portQueue_.empty()) {
                connect(portQueue_.front());
                portQueue_.pop_front();
            } else {
                return;
            }
            credit_ -= 1;
        }
    }

    // Takes up a host of the list; true when a request went out for it.
    bool start(std::size_t i) {
        const Text& text = hosts_[i].host;
        // The name as a C string sees it: what follows a zero byte was never part of it.
        const Text name = text.substr(0, text.find('\0'));
        std::wstring wide;
        if (name.empty() || !windows::wideFromCp936(name, wide)) {
            finish(i, {});
            return false;
        }
        if (std::optional<Address> address = resolve(wide, true)) {
            addresses_[i] = *address;
            echo(i);
            return true;
        }
        askLookup(i, std::move(wide));
        return false;
    }

    void askLookup(std::size_t i, std::wstring name) {
        if (!lookups_) {
            lookups_ = std::make_shared<Lookups>();
            lookups_->sweep = this;
            if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread_, 0, FALSE,
                                 DUPLICATE_SAME_ACCESS))
                thread_ = nullptr;
            lookups_->sweepThread = thread_;
        }
        if (thread_ == nullptr) return finish(i, {});
        std::lock_guard lock(lookups_->mutex);
        lookups_->asked.emplace_back(i, std::move(name));
        if (lookups_->running) return;
        try {
            std::thread([lookups = lookups_] { Lookups::serve(lookups); }).detach();
            lookups_->running = true;
        } catch (const std::system_error&) {
            lookups_->asked.pop_back();
            finish(i, {});
        }
    }

    void echo(std::size_t i) {
        const Address& address = addresses_[i];
        const bool v6 = address.family() == AF_INET6;
        HANDLE icmp = icmpFor(address.family());
        if (icmp == INVALID_HANDLE_VALUE) return fail(i);
        auto request = std::make_unique<Request>();
        request->sweep = this;
        request->index = i;
        DWORD sent;
        if (v6) {
            sockaddr_in6 source{};
            source.sin6_family = AF_INET6;
            sent = Icmp6SendEcho2(icmp, nullptr, replyApc(), request.get(), &source,
                                  reinterpret_cast<sockaddr_in6*>(const_cast<sockaddr_storage*>(&address.storage)),
                                  const_cast<char*>(kPayload), sizeof kPayload, nullptr, request->reply, kReplySize,
                                  timeoutMs_);
        } else {
            sent = IcmpSendEcho2(icmp, nullptr, replyApc(), request.get(),
                                 reinterpret_cast<const sockaddr_in&>(address.storage).sin_addr.S_un.S_addr,
                                 const_cast<char*>(kPayload), sizeof kPayload, nullptr, request->reply, kReplySize,
                                 timeoutMs_);
        }
        if (sent == 0 && GetLastError() == ERROR_IO_PENDING) {
            request.release();  // the APC owns it now
            ++outstanding_;
            return;
        }
        fail(i);  // no request went out: no route, no such address family here
    }

    void connect(std::size_t i) {
        Address target = addresses_[i];
        const auto port = htons(static_cast<u_short>(hosts_[i].port));
        if (target.family() == AF_INET6)
            reinterpret_cast<sockaddr_in6&>(target.storage).sin6_port = port;
        else
            reinterpret_cast<sockaddr_in&>(target.storage).sin_port = port;
        SOCKET s = socket(target.family(), SOCK_STREAM, IPPROTO_TCP);
        u_long nonBlocking = 1;
        const auto at = Clock::now();
        if (s == INVALID_SOCKET || ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
            if (s != INVALID_SOCKET) closesocket(s);
            return finish(i, {});
        }
        if (::connect(s, reinterpret_cast<const sockaddr*>(&target.storage), target.size) == 0) {
            closesocket(s);
            return finish(i, {elapsedMs(at), true});
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK) {
            closesocket(s);
            return finish(i, {});
        }
        connects_.push_back({s, i, at});
    }

    static int elapsedMs(Clock::time_point since) {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
    }

    // The connects under way: answered, refused (someone is there, but not the program the port is
    // for: no answer) or past their time-out.
    void pollConnects() {
        if (connects_.empty()) return;
        std::vector<WSAPOLLFD> entries;
        entries.reserve(connects_.size());
        for (const Connect& c : connects_) entries.push_back({c.socket, POLLWRNORM, 0});
        WSAPoll(entries.data(), static_cast<ULONG>(entries.size()), 0);
        const auto now = Clock::now();
        std::vector<Connect> still;
        std::vector<std::pair<std::size_t, SweepAnswer>> done;
        for (std::size_t k = 0; k < connects_.size(); ++k) {
            const Connect& c = connects_[k];
            const SHORT seen = entries[k].revents;
            if (seen & POLLWRNORM)
                done.push_back({c.index, {elapsedMs(c.at), true}});
            else if ((seen & (POLLERR | POLLHUP)) || now >= c.at + std::chrono::milliseconds(timeoutMs_))
                done.push_back({c.index, {}});
            else {
                still.push_back(c);
                continue;
            }
            closesocket(c.socket);
        }
        connects_ = std::move(still);
        for (const auto& [i, answer] : done) {
            if (stopped_) break;
            finish(i, answer);
        }
    }

    const std::vector<SweepHost>& hosts_;
    const SweepReport& report_;
    const DWORD timeoutMs_;
    std::vector<Address> addresses_;
    std::size_t left_;
    std::size_t outstanding_ = 0;  // requests whose APC has not run yet

    IcmpHandle icmp_[2];
    bool icmpTried_[2] = {false, false};
    std::shared_ptr<Lookups> lookups_;
    HANDLE thread_ = nullptr;  // this thread, for the lookups' APCs

    std::size_t next_ = 0;
    std::deque<std::size_t> resolved_;
    std::deque<std::size_t> portQueue_;
    std::vector<Connect> connects_;
    double credit_ = 0;
    Clock::time_point last_;
    bool stopped_ = false;
};

void Lookups::serve(const std::shared_ptr<Lookups>& self) {
    for (;;) {
        std::pair<std::size_t, std::wstring> next;
        {
            std::lock_guard lock(self->mutex);
            if (self->sweep == nullptr || self->asked.empty()) {
                self->running = false;
                return;
            }
            next = std::move(self->asked.front());
            self->asked.pop_front();
        }
        auto* answer = new Answer{self, next.first, resolve(next.second, false)};
        std::lock_guard lock(self->mutex);
        if (self->sweep == nullptr ||
            !QueueUserAPC(&Lookups::deliver, self->sweepThread, reinterpret_cast<ULONG_PTR>(answer)))
            delete answer;
    }
}

void CALLBACK Lookups::deliver(ULONG_PTR pointer) {
    std::unique_ptr<Answer> answer(reinterpret_cast<Answer*>(pointer));
    Sweep* sweep;
    {
        std::lock_guard lock(answer->lookups->mutex);
        sweep = answer->lookups->sweep;
    }
    if (sweep != nullptr) sweep->looked(answer->index, answer->address);
}

}  // namespace

void pingSweep(const std::vector<SweepHost>& hosts, const SweepReport& report, int timeoutMs) {
    Sweep(hosts, report, timeoutMs).run();
}

// The system's ICMP service serves every user: nothing here is ever refused for lack of rights.
bool pingPermitted() { return true; }

}  // namespace platform
