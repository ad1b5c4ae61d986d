// platform::ping on Windows, through the system's ICMP service. Needs the right to send ICMP
// (under Wine: root). The cases that would send anything beyond loopback (a name for the resolver,
// an address off this machine) run only where loopback is the one interface up, as in a network
// namespace of its own; elsewhere they are skipped.
#include <winsock2.h>
#include <iphlpapi.h>
#include <ws2tcpip.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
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

// Run by silent-name-server.sh, which points the resolver at 127.0.0.1 with time-outs of minutes;
// this test binds that server's port and never answers (elsewhere it is skipped). Each sweep waits
// for the names no longer than its time-out and they read -1, while addresses and the hosts file's
// names answer; a name listed three times is asked for as often as one listed once, and the next
// sweep asks again for no name whose lookup is still under way.
TEST(PingSweep, ASilentNameServerHoldsUpNoSweep) {
    if (!std::getenv("CORVALT_SILENT_NAME_SERVER")) GTEST_SKIP() << "run by silent-name-server.sh";
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    const SOCKET server = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    u_long nonBlocking = 1;
    ioctlsocket(server, FIONBIO, &nonBlocking);
    std::map<std::string, int> queries;
    auto takeQueries = [&] {
        char packet[512];
        int n;
        while ((n = recv(server, packet, sizeof packet, 0)) > 12) {
            std::string name;
            for (int at = 12; at < n && packet[at] > 0 && packet[at] < 64; at += packet[at] + 1) {
                if (!name.empty()) name += '.';
                name.append(packet + at + 1, static_cast<std::size_t>(std::min<int>(packet[at], n - at - 1)));
            }
            ++queries[name];
        }
    };

    constexpr int kTimeoutMs = 1000;
    const std::vector<platform::SweepHost> hosts = {{"thrice.corvalt-test"}, {"127.0.0.1"}, {"thrice.corvalt-test"},
                                                    {"once.corvalt-test"},   {"localhost"}, {"thrice.corvalt-test"}};
    std::map<std::string, int> afterFirst;
    const auto start = std::chrono::steady_clock::now();
    for (int sweep = 1; sweep <= 2; ++sweep) {
        std::vector<int> ms(hosts.size(), -2);
        platform::pingSweep(
            hosts,
            [&](std::size_t i, platform::SweepAnswer answer) {
                ms[i] = answer.ms;
                return true;
            },
            kTimeoutMs);
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            if (hosts[i].host.find("corvalt-test") != Text::npos) {
                EXPECT_EQ(ms[i], -1) << hosts[i].host << ", sweep " << sweep;
            } else {
                EXPECT_GE(ms[i], 0) << hosts[i].host << ", sweep " << sweep;
            }
        }
        takeQueries();
        EXPECT_GE(queries["once.corvalt-test"], 1) << "sweep " << sweep << ": the name server was never asked";
        EXPECT_EQ(queries["thrice.corvalt-test"], queries["once.corvalt-test"]) << "sweep " << sweep;
        if (sweep == 1) afterFirst = queries;
    }
    EXPECT_EQ(queries, afterFirst) << "a second lookup began";
    // The lookups last minutes: only a sweep that waited for them takes this long.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    closesocket(server);
    WSACleanup();
}

}  // namespace
