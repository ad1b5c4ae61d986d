// ping against loopback, against hosts in a network namespace of the test's own, and inside forked
// children that have a network (and a resolver) of their own. Needs root; nothing but loopback and
// the test's own namespaces is ever addressed, and no name query leaves a child's own loopback.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PingTestNet.h"
#include "platform/Ping.h"

using namespace std::chrono_literals;
using platform::ping;

namespace {

using Clock = std::chrono::steady_clock;

// Only a hang misses these.
constexpr auto kHang = 30s;

#define REQUIRE_ROOT() \
    if (geteuid() != 0) GTEST_SKIP() << "raw sockets and namespaces need root"

int openFds() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
    return count - 1;  // the directory's own
}

struct Timed {
    int result;
    Clock::duration took;
};

Timed timedPing(const Text& host, int timeoutMs) {
    const auto start = Clock::now();
    int result = ping(host, timeoutMs);
    return {result, Clock::now() - start};
}

// --- Forked children with a network of their own --------------------------------------------

[[noreturn]] void childFails(const std::string& what) {
    std::fprintf(stderr, "child: %s: %s\n", what.c_str(), std::strerror(errno));
    _exit(3);
}

struct ChildOutcome {
    int exitCode = -1;  // -1: ended by a signal, or killed at the deadline
    std::vector<int> values;
};

// Runs `body` in a forked child and hands back the numbers it returned. A body may also end the
// child itself; a child that outlives kHang is killed.
ChildOutcome inChild(const std::function<std::vector<int>()>& body) {
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) return {};
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        close(channel[0]);
        std::vector<int> values = body();
        const char* bytes = reinterpret_cast<const char*>(values.data());
        std::size_t left = values.size() * sizeof(int);
        while (left > 0) {
            ssize_t n = write(channel[1], bytes, left);
            if (n <= 0) _exit(4);
            bytes += n;
            left -= static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(channel[1]);
    ChildOutcome outcome;
    std::string received;
    const auto deadline = Clock::now() + kHang;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd entry{channel[0], POLLIN, 0};
        if (left <= 0 || (poll(&entry, 1, static_cast<int>(left)) == 0)) {
            kill(pid, SIGKILL);
            break;
        }
        char buffer[256];
        ssize_t n = read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    outcome.values.resize(received.size() / sizeof(int));
    if (!outcome.values.empty())
        std::memcpy(outcome.values.data(), received.data(), outcome.values.size() * sizeof(int));
    return outcome;
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) childFails("write " + path);
}

// The child gets a network namespace with nothing but loopback in it, up. With `resolver` it also
// gets a mount namespace in which /etc/hosts and /etc/resolv.conf are the given texts.
struct Resolver {
    std::string hosts;
    std::string resolvConf;
};

void ownNetwork(const std::optional<Resolver>& resolver) {
    if (unshare(CLONE_NEWNET | (resolver ? CLONE_NEWNS : 0)) != 0) childFails("unshare");
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    if (fd < 0 || ioctl(fd, SIOCGIFFLAGS, &request) != 0) childFails("lo flags");
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) childFails("lo up");
    close(fd);
    if (!resolver) return;
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) childFails("private mounts");
    char folder[] = "/tmp/corvalt-ping-XXXXXX";
    if (!mkdtemp(folder)) childFails("mkdtemp");
    const std::string hosts = std::string(folder) + "/hosts", resolvConf = std::string(folder) + "/resolv.conf";
    writeFile(hosts, resolver->hosts);
    writeFile(resolvConf, resolver->resolvConf);
    if (mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) childFails("bind hosts");
    if (mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) childFails("bind resolv.conf");
    // The files stay mounted while the folder goes: nothing is left in /tmp.
    std::filesystem::remove_all(folder);
}

// A UDP socket on 127.0.0.1:53 of the child's own network.
int dnsSocket() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) childFails("bind port 53");
    return fd;
}

// Counts the queries that reach it and answers each with "no such name".
void answerNoSuchName(int fd, std::atomic<int>& queries) {
    for (;;) {
        unsigned char packet[512];
        sockaddr_storage from{};
        socklen_t fromSize = sizeof from;
        ssize_t n = recvfrom(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (n < 12) continue;
        ++queries;
        packet[2] |= 0x80;                                                      // a response
        packet[3] = static_cast<unsigned char>((packet[3] & 0x70) | 0x80 | 3);  // recursion available, NXDOMAIN
        sendto(fd, packet, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), fromSize);
    }
}

void setProcSys(const std::string& name, const std::string& value) { writeFile("/proc/sys/" + name, value); }

const Text kChineseHost = "\xb2\xe2\xca\xd4\xd6\xf7\xbb\xfa";  // 测试主机 in CP936
const std::string kChineseHostUtf8 = "\xe6\xb5\x8b\xe8\xaf\x95\xe4\xb8\xbb\xe6\x9c\xba";

// --- Loopback ----------------------------------------------------------------------------------

TEST(Ping, LoopbackAnswersOverIPv4AndIPv6) {
    REQUIRE_ROOT();
    const int fds = openFds();
    for (const Text host : {"127.0.0.1", "::1", "localhost"}) {
        int result = ping(host);
        EXPECT_GE(result, 0) << host;
        EXPECT_LE(result, platform::kPingTimeoutMs) << host;
    }
    EXPECT_EQ(openFds(), fds) << "a socket was left open";
}

// ping_group_range is "1 0" on this machine, so the raw socket is what root gets there. Here the
// child drops root for nobody and may not have raw sockets at all: only the datagram kind can answer,
// and only where the range lets its group in; outside it, ping reads -1 and the refusal is reported
// (root, with raw sockets, is never refused whatever the range).
TEST(Ping, DatagramSocketWhereTheGroupRangeAllowsIt) {
    REQUIRE_ROOT();
    struct Case {
        const char* range;
        bool answered;
    };
    for (const Case& c : {Case{"0 2147483647", true}, Case{"1 0", false}}) {
        ChildOutcome outcome = inChild([&] {
            ownNetwork(std::nullopt);
            setProcSys("net/ipv4/ping_group_range", c.range);
            const bool permittedToRoot = platform::pingPermitted();
            if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                setresuid(65534, 65534, 65534) != 0)
                childFails("drop root");
            if (int raw = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP); raw >= 0) childFails("raw socket still allowed");
            const int fds = openFds();
            std::vector<int> values = {ping("127.0.0.1"), ping("::1")};
            values.push_back(platform::pingPermitted());
            values.push_back(openFds() - fds);
            values.push_back(permittedToRoot);
            return values;
        });
        ASSERT_EQ(outcome.exitCode, 0) << c.range;
        ASSERT_EQ(outcome.values.size(), 5u);
        for (int i = 0; i < 2; ++i) {
            if (c.answered) {
                EXPECT_GE(outcome.values[i], 0) << c.range << " host " << i;
            } else {
                EXPECT_EQ(outcome.values[i], -1) << c.range << " host " << i;
            }
        }
        EXPECT_EQ(outcome.values[2], c.answered) << c.range << ": permitted as nobody";
        EXPECT_EQ(outcome.values[3], 0) << "sockets left open";
        EXPECT_EQ(outcome.values[4], 1) << c.range << ": permitted to root";
    }
}

// The system resolver, pointed at a stub on the child's own loopback: names in the hosts file
// resolve without a query, a CP936 name is looked up as UTF-8, an unknown name is asked for and
// fails, and a text that is empty or not CP936 never reaches the resolver.
TEST(Ping, NamesGoThroughTheSystemResolver) {
    REQUIRE_ROOT();
    struct Case {
        Text host;
        bool answered;
        bool queried;
    };
    const std::vector<Case> cases = {
        {"localhost", true, false},  {"corvalt-v6-only", true, false},
        {kChineseHost, true, false}, {"no-such-host.corvalt-test", false, true},
        {"", false, false},          {"\x81", false, false},  // a lead byte with nothing behind it
    };
    ChildOutcome outcome = inChild([&] {
        ownNetwork(Resolver{"127.0.0.1 localhost\n::1 corvalt-v6-only\n127.0.0.1 " + kChineseHostUtf8 + "\n",
                            "nameserver 127.0.0.1\noptions timeout:2 attempts:1\n"});
        std::atomic<int> queries{0};
        std::thread(answerNoSuchName, dnsSocket(), std::ref(queries)).detach();
        const int fds = openFds();
        std::vector<int> values;
        for (const Case& c : cases) {
            const int before = queries.load();
            values.push_back(ping(c.host));
            values.push_back(queries.load() - before);
        }
        values.push_back(openFds() - fds);
        return values;
    });
    ASSERT_EQ(outcome.exitCode, 0);
    ASSERT_EQ(outcome.values.size(), cases.size() * 2 + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int result = outcome.values[2 * i], queries = outcome.values[2 * i + 1];
        if (cases[i].answered) {
            EXPECT_GE(result, 0) << cases[i].host;
        } else {
            EXPECT_EQ(result, -1) << cases[i].host;
        }
        EXPECT_EQ(queries > 0, cases[i].queried) << cases[i].host << ": " << queries << " queries";
    }
    EXPECT_EQ(outcome.values.back(), 0) << "sockets left open";
}

// A program that exits while a worker is still waiting for a reply or for a name: exit code 0 at
// once, nothing crashes on the way out.
TEST(Ping, ExitIsNotHeldUpByAPingInFlight) {
    REQUIRE_ROOT();
    const auto start = Clock::now();
    ChildOutcome outcome = inChild([]() -> std::vector<int> {
        ownNetwork(Resolver{"127.0.0.1 localhost\n", "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n"});
        setProcSys("net/ipv4/icmp_echo_ignore_all", "1");
        int dns = dnsSocket();  // never answers
        int watcher = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (watcher < 0) childFails("raw socket");
        std::thread([] { ping("127.0.0.1", 60000); }).detach();
        std::thread([] { ping("stalled.corvalt-test", 60000); }).detach();
        // Wait until both are under way: the echo request is out and the query has come in.
        bool requestSeen = false, querySeen = false;
        while (!requestSeen || !querySeen) {
            pollfd entries[2] = {{watcher, POLLIN, 0}, {dns, POLLIN, 0}};
            if (poll(entries, 2, 10000) <= 0) childFails("pings never got under way");
            unsigned char packet[1500];
            if (entries[0].revents) {
                ssize_t n = recv(watcher, packet, sizeof packet, 0);
                if (n > 28 && packet[20] == 8) requestSeen = true;
            }
            if (entries[1].revents && recv(dns, packet, sizeof packet, 0) > 0) querySeen = true;
        }
        std::exit(0);
    });
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_LT(Clock::now() - start, kHang);
}

// --- Far hosts, in a namespace of the test's own -------------------------------------------------

constexpr int kDelayMs = 300;
constexpr int kStepMs = 250;

// Host 2 answers nothing; 3 answers after kDelayMs, after a burst of replies that are not the
// request's own; 4 sends only such replies; 5 answers its n-th request after n * kStepMs.
class PingNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_ROOT();
        net.emplace();
        ASSERT_EQ(net->error(), "");
        std::map<std::string, PingResponder::Behaviour> hosts;
        for (int family = 0; family < 2; ++family) {
            hosts[address(family, 3)] = {kDelayMs, 0, true, true};
            hosts[address(family, 4)] = {0, 0, true, false};
            hosts[address(family, 5)] = {kStepMs, kStepMs, false, true};
        }
        responder.emplace(*net, hosts);
        ASSERT_EQ(responder->error(), "");
    }

    std::string address(int family, int host) const { return family == 0 ? net->v4(host) : net->v6(host); }

    std::optional<PingTestNet> net;
    std::optional<PingResponder> responder;
};

TEST_F(PingNetTest, LateStrayAndMissingRepliesOverIPv4AndIPv6) {
    const int fds = openFds();
    for (int family = 0; family < 2; ++family) {
        // No reply at all, and only replies that are not ours: -1, once the whole time-out has passed.
        for (int host : {2, 4}) {
            Timed t = timedPing(address(family, host), platform::kPingTimeoutMs);
            EXPECT_EQ(t.result, -1) << address(family, host);
            EXPECT_GE(t.took, std::chrono::milliseconds(platform::kPingTimeoutMs)) << address(family, host);
            EXPECT_LT(t.took, kHang);
        }
        // The strays come first and must not count; the real reply cannot come before kDelayMs.
        const int late = ping(address(family, 3), 10000);
        EXPECT_GE(late, kDelayMs) << address(family, 3);
        EXPECT_LE(late, 10000) << address(family, 3);
    }
    EXPECT_EQ(openFds(), fds) << "a socket was left open";
}

// Several pings at once, each on its own thread: every raw socket sees every reply, yet each ping
// takes only its own. Host 5 answers its n-th request after n * kStepMs, so the k-th fastest of the
// pings to it cannot be under k * kStepMs unless one of them took another's reply.
TEST_F(PingNetTest, PingsAtOnceTakeOnlyTheirOwnReplies) {
    constexpr int kSame = 3, kTimeoutMs = 10000;
    struct Case {
        std::string host;
        int timeoutMs;
        int result = -2;
    };
    std::vector<Case> cases;
    for (int family = 0; family < 2; ++family) {
        for (int i = 0; i < kSame; ++i) cases.push_back({address(family, 5), kTimeoutMs});
        cases.push_back({address(family, 4), platform::kPingTimeoutMs});
    }
    cases.push_back({"127.0.0.1", kTimeoutMs});
    cases.push_back({"::1", kTimeoutMs});
    std::latch start(static_cast<std::ptrdiff_t>(cases.size()));
    {
        std::vector<std::jthread> threads;
        for (Case& c : cases) {
            threads.emplace_back([&start, &c] {
                start.arrive_and_wait();
                c.result = ping(c.host, c.timeoutMs);
            });
        }
    }
    for (int family = 0; family < 2; ++family) {
        const std::size_t first = static_cast<std::size_t>(family) * (kSame + 1);
        std::vector<int> same;
        for (std::size_t i = first; i < first + kSame; ++i) same.push_back(cases[i].result);
        std::sort(same.begin(), same.end());
        for (int k = 0; k < kSame; ++k) {
            EXPECT_GE(same[k], (k + 1) * kStepMs) << address(family, 5) << ", " << k + 1 << ". fastest";
            EXPECT_LE(same[k], kTimeoutMs);
        }
        EXPECT_EQ(cases[first + kSame].result, -1) << address(family, 4);
    }
    for (std::size_t i = cases.size() - 2; i < cases.size(); ++i) EXPECT_GE(cases[i].result, 0) << cases[i].host;
}

// A reply that never reaches the socket (the kernel loses one now and then while many raw sockets
// come and go) does not make an answering host silent: half-way through the time-out a second
// request goes out, and its reply counts, timed from its own request.
TEST(PingNet, ASecondRequestHalfWayThroughStandsInForALostReply) {
    REQUIRE_ROOT();
    PingTestNet net;
    ASSERT_EQ(net.error(), "");
    std::map<std::string, PingResponder::Behaviour> hosts;
    for (const std::string& host : {net.v4(2), net.v6(2)}) hosts[host] = {.firstDelayMs = 20, .ignoreFirst = 1};
    PingResponder responder(net, hosts);
    ASSERT_EQ(responder.error(), "");
    for (const std::string& host : {net.v4(2), net.v6(2)}) {
        const Timed t = timedPing(host, platform::kPingTimeoutMs);
        EXPECT_GE(t.result, 20) << host;
        EXPECT_LT(t.result, platform::kPingTimeoutMs / 2) << host << ": timed from the second request";
        EXPECT_GE(t.took, std::chrono::milliseconds(platform::kPingTimeoutMs / 2)) << host;
    }
}

void ignoreSignal(int) {}

// Signals keep landing on the waiting thread (a GUI toolkit's, a debugger's): the wait goes on.
TEST_F(PingNetTest, SignalsDoNotCutAWaitShort) {
    struct sigaction quiet {
    }, previous{};
    quiet.sa_handler = ignoreSignal;  // no SA_RESTART: poll() fails with EINTR every time
    sigemptyset(&quiet.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &quiet, &previous), 0);
    struct Case {
        std::string host;
        int timeoutMs;
        Timed outcome{-2, {}};
        std::atomic<bool> done{false};
    };
    Case cases[4] = {{address(0, 3), 10000}, {address(1, 3), 10000}, {address(0, 2), 1000}, {address(1, 2), 1000}};
    {
        std::vector<std::jthread> threads;
        for (Case& c : cases) {
            threads.emplace_back([&c] {
                c.outcome = timedPing(c.host, c.timeoutMs);
                c.done = true;
            });
        }
        const auto deadline = Clock::now() + kHang;
        for (bool all = false; !all && Clock::now() < deadline;) {
            all = true;
            for (std::size_t i = 0; i < threads.size(); ++i) {
                if (cases[i].done) continue;
                all = false;
                pthread_kill(threads[i].native_handle(), SIGUSR1);
            }
            std::this_thread::sleep_for(5ms);
        }
    }
    sigaction(SIGUSR1, &previous, nullptr);
    for (int i = 0; i < 2; ++i) {
        EXPECT_GE(cases[i].outcome.result, kDelayMs) << cases[i].host;
        EXPECT_LE(cases[i].outcome.result, cases[i].timeoutMs) << cases[i].host;
    }
    for (int i = 2; i < 4; ++i) {
        EXPECT_EQ(cases[i].outcome.result, -1) << cases[i].host;
        EXPECT_GE(cases[i].outcome.took, std::chrono::milliseconds(cases[i].timeoutMs)) << cases[i].host;
    }
}

}  // namespace
