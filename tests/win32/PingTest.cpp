// platform::ping on Windows, through the system's ICMP service. Needs the right to send ICMP
// (under Wine: root). The cases that would send anything beyond loopback (a name for the resolver,
// an address off this machine) run only where loopback is the one interface up, as in a network
// namespace of its own; elsewhere they are skipped.
#include <winsock2.h>
#include <iphlpapi.h>
#include <ws2tcpip.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Ping.h"

namespace {

bool onlyLoopbackIsUp() {
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer(size);
    auto* adapters = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
    if (GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                             nullptr, adapters, &size) != NO_ERROR)
        return false;
    for (auto* adapter = adapters; adapter; adapter = adapter->Next)
        if (adapter->IfType != IF_TYPE_SOFTWARE_LOOPBACK && adapter->OperStatus == IfOperStatusUp) return false;
    return true;
}

TEST(Ping, LoopbackAnswersFromSeveralThreadsAtOnce) {
    EXPECT_GE(platform::ping("127.0.0.1"), 0);
    EXPECT_GE(platform::ping("localhost"), 0);  // from the hosts file; its IPv6 entry, if first, cannot be pinged
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&answered, i] {
            if (platform::ping("127.0.0." + std::to_string(1 + i)) >= 0) ++answered;
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(answered.load(), 8);
}

TEST(Ping, WhatCannotBePingedIsMinusOne) {
    for (const Text& host : {Text{},
                             Text("\0"
                                  "127.0.0.1",
                                  10),
                             Text("\x81"), Text("127.0.0.1\xff")})
        EXPECT_EQ(platform::ping(host), -1) << host;
}

TEST(Ping, SilentOrUnknownHostsAreMinusOne) {
    if (!onlyLoopbackIsUp()) GTEST_SKIP() << "sends beyond loopback: run in a network namespace of its own";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::ping("192.0.2.1"), -1);  // no route
    EXPECT_EQ(platform::ping("no-such-host.corvalt-test"), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// A sweep: every host from the calling thread, each reported once, names among them.
TEST(PingSweep, ManyHostsFromOneThreadEachReportedOnce) {
    std::vector<platform::SweepHost> hosts;
    for (int i = 0; i < 300; ++i)
        hosts.push_back({"127.0." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250)});
    hosts.push_back({"localhost"});
    hosts.push_back({""});
    std::vector<int> ms(hosts.size(), -2);
    std::set<std::thread::id> threads;
    platform::pingSweep(hosts, [&](std::size_t i, platform::SweepAnswer answer) {
        ms[i] = ms[i] == -2 ? answer.ms : -3;
        threads.insert(std::this_thread::get_id());
        return true;
    });
    for (std::size_t i = 0; i + 1 < hosts.size(); ++i) EXPECT_GE(ms[i], 0) << hosts[i].host;
    EXPECT_EQ(ms.back(), -1);
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

// A report that says stop ends the sweep there: nothing more is reported.
TEST(PingSweep, AReportThatSaysStopEndsTheSweep) {
    std::vector<platform::SweepHost> hosts(50, platform::SweepHost{"127.0.0.1"});
    int reports = 0;
    platform::pingSweep(hosts, [&](std::size_t, platform::SweepAnswer) { return ++reports < 3; });
    EXPECT_EQ(reports, 3);
}

// Where ICMP gets no answer, the port: a listening one answers by its connect, a closed one
// refuses ("-1ms"), a host without a port stays at -1. IPv6 loopback is such a host where the ICMP
// service has no IPv6 (Wine's has none); elsewhere the case is skipped.
TEST(PingSweep, ThePortAsASecondWitness) {
    if (platform::ping("::1") >= 0) GTEST_SKIP() << "ICMP answers ::1 here: no host that only its port can answer";
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    auto boundPort = [](SOCKET s) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        int size = sizeof address;
        if (bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return 0;
        return static_cast<int>(ntohs(address.sin6_port));
    };
    const SOCKET listening = socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    const int listeningPort = boundPort(listening);
    ASSERT_EQ(listen(listening, 4), 0);
    const SOCKET closed = socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    const int closedPort = boundPort(closed);
    closesocket(closed);
    ASSERT_NE(listeningPort, 0);
    ASSERT_NE(closedPort, 0);
    std::vector<platform::SweepAnswer> answers(3, platform::SweepAnswer{-2});
    platform::pingSweep({{"::1", listeningPort}, {"::1", closedPort}, {"::1", 0}},
                        [&](std::size_t i, platform::SweepAnswer answer) {
                            answers[i] = answer;
                            return true;
                        });
    closesocket(listening);
    WSACleanup();
    EXPECT_GE(answers[0].ms, 0) << "listening port";
    EXPECT_TRUE(answers[0].byPort) << "listening port";
    EXPECT_EQ(answers[1].ms, -1) << "closed port";
    EXPECT_EQ(answers[2].ms, -1) << "no port";
}

}  // namespace
