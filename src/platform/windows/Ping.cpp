// ICMP echo on Windows through the system's ICMP service (IcmpSendEcho2, Icmp6SendEcho2), which
// matches each reply to its request itself: no identifiers or payload checks of ours, and one
// request waits the whole time-out (the second request of the Linux adapter makes up for replies
// that raw sockets now and then fail to hand over, which cannot happen here).
//
// Nothing outlives a call: each opens its own ICMP handle and its own use of Winsock, so calls
// from several threads never meet, and a worker may still be waiting while the program exits.
#include <winsock2.h>
#include <ws2tcpip.h>
// In this order: the ICMP declarations need the address types of the headers before them.
#include <iphlpapi.h>
#include <icmpapi.h>

#include <cstring>
#include <string>

#include "platform/Ping.h"
#include "platform/windows/WideText.h"

namespace platform {
namespace {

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

class AddressList {
public:
    ~AddressList() {
        if (list_) FreeAddrInfoW(list_);
    }
    ADDRINFOW** out() { return &list_; }
    const ADDRINFOW* first() const { return list_; }

private:
    ADDRINFOW* list_ = nullptr;
};

class IcmpHandle {
public:
    explicit IcmpHandle(HANDLE handle) : handle_(handle) {}
    ~IcmpHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) IcmpCloseHandle(handle_);
    }
    IcmpHandle(const IcmpHandle&) = delete;
    IcmpHandle& operator=(const IcmpHandle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// 0 or more: the round-trip time in whole milliseconds; -1: no reply; -2: the request could not
// be sent (the caller tries the host's next address).
int sentAndAnswered(DWORD replies, bool answered, ULONG roundTrip) {
    if (replies > 0) return answered ? static_cast<int>(roundTrip) : -1;
    return GetLastError() == IP_REQ_TIMED_OUT ? -1 : -2;
}

int echo4(const sockaddr_in& target, DWORD timeoutMs) {
    IcmpHandle icmp(IcmpCreateFile());
    if (icmp.get() == INVALID_HANDLE_VALUE) return -2;
    alignas(8) unsigned char reply[kReplySize] = {};
    const DWORD replies =
        IcmpSendEcho2(icmp.get(), nullptr, nullptr, nullptr, target.sin_addr.S_un.S_addr, const_cast<char*>(kPayload),
                      sizeof kPayload, nullptr, reply, sizeof reply, timeoutMs);
    const auto* first = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply);
    return sentAndAnswered(replies, first->Status == IP_SUCCESS && first->Address == target.sin_addr.S_un.S_addr,
                           first->RoundTripTime);
}

// Wine does not implement Icmp6CreateFile (it fails with ERROR_CALL_NOT_IMPLEMENTED): there an
// IPv6 address gets no request and reads as silent.
int echo6(const sockaddr_in6& target, DWORD timeoutMs) {
    IcmpHandle icmp(Icmp6CreateFile());
    if (icmp.get() == INVALID_HANDLE_VALUE) return -2;
    sockaddr_in6 source{};
    source.sin6_family = AF_INET6;
    alignas(8) unsigned char reply[kReplySize] = {};
    const DWORD replies =
        Icmp6SendEcho2(icmp.get(), nullptr, nullptr, nullptr, &source, const_cast<sockaddr_in6*>(&target),
                       const_cast<char*>(kPayload), sizeof kPayload, nullptr, reply, sizeof reply, timeoutMs);
    // The reply's layout (ICMPV6_ECHO_REPLY, which MinGW's headers lack): the packed 26-byte
    // address, then the status at 28 and the round-trip time at 32.
    ULONG status = 0, roundTrip = 0;
    std::memcpy(&status, reply + 28, sizeof status);
    std::memcpy(&roundTrip, reply + 32, sizeof roundTrip);
    return sentAndAnswered(replies, status == IP_SUCCESS, roundTrip);
}

}  // namespace

int ping(const Text& host, int timeoutMs) {
    // The name as a C string sees it: what follows a zero byte was never part of it.
    const Text name = host.substr(0, host.find('\0'));
    if (name.empty()) return -1;
    std::wstring wideName;
    if (!windows::wideFromCp936(name, wideName)) return -1;
    if (timeoutMs < 0) timeoutMs = 0;

    Winsock winsock;
    if (!winsock.ready()) return -1;
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;  // one entry per address
    AddressList addresses;
    if (GetAddrInfoW(wideName.c_str(), nullptr, &hints, addresses.out()) != 0) return -1;

    // The first address that a request can be sent to is the one that is pinged.
    for (const ADDRINFOW* target = addresses.first(); target; target = target->ai_next) {
        int result = -2;
        if (target->ai_family == AF_INET && target->ai_addrlen >= sizeof(sockaddr_in))
            result = echo4(*reinterpret_cast<const sockaddr_in*>(target->ai_addr), static_cast<DWORD>(timeoutMs));
        else if (target->ai_family == AF_INET6 && target->ai_addrlen >= sizeof(sockaddr_in6))
            result = echo6(*reinterpret_cast<const sockaddr_in6*>(target->ai_addr), static_cast<DWORD>(timeoutMs));
        if (result != -2) return result;
    }
    return -1;
}

// The system's ICMP service serves every user: nothing here is ever refused for lack of rights.
bool pingPermitted() { return true; }

}  // namespace platform
