// ping and sweeps against loopback, against hosts in a network namespace of the test's own, and
// inside forked children that have a network (and a resolver) of their own. Needs root; nothing but loopback and
// the test's own namespaces is ever addressed, and no name query leaves a child's own loopback.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/if_ether.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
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
#include <map>
#include <mutex>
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

// --- Sweeps: many hosts at once, in a child's network of its own -----------------------------

// Silent hosts in 198.18.0.0/16 (of the benchmark range): routed over a veth link to a gateway
// whose link address is made up, so that every request is handed to the far end, which has no
// address and drops it.
void silentRange() {
    if (std::system("ip link add silent0 type veth peer name silent1 && ip link set silent0 up && "
                    "ip link set silent1 up && ip addr add 198.19.255.1/30 dev silent0 && "
                    "ip neigh add 198.19.255.2 lladdr 02:00:00:00:00:02 dev silent0 nud permanent && "
                    "ip route add 198.18.0.0/16 via 198.19.255.2") != 0)
        childFails("silent range");
}

std::string silentAddress(int k) { return "198.18." + std::to_string(k / 250) + "." + std::to_string(1 + k % 250); }
std::string loopbackAddress(int k) { return "127.0." + std::to_string(k / 250) + "." + std::to_string(1 + k % 250); }

int msSince(Clock::time_point start) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Each host's answer once, in its place: -2 for none, -3 for a second report.
struct Swept {
    std::vector<int> ms, byPort, atMs;
};

Swept sweepAll(const std::vector<platform::SweepHost>& hosts, int timeoutMs) {
    Swept s{std::vector<int>(hosts.size(), -2), std::vector<int>(hosts.size()), std::vector<int>(hosts.size())};
    const auto start = Clock::now();
    platform::pingSweep(
        hosts,
        [&](std::size_t i, platform::SweepAnswer answer) {
            s.ms[i] = s.ms[i] == -2 ? answer.ms : -3;
            s.byPort[i] = answer.byPort;
            s.atMs[i] = msSince(start);
            return true;
        },
        timeoutMs);
    return s;
}

// A report that says stop ends the sweep there: nothing more is reported, and nothing is left open.
TEST(PingSweep, AReportThatSaysStopEndsTheSweep) {
    REQUIRE_ROOT();
    const int fds = openFds();
    const std::vector<platform::SweepHost> hosts(50, platform::SweepHost{"127.0.0.1"});
    int reports = 0;
    platform::pingSweep(hosts, [&](std::size_t, platform::SweepAnswer) { return ++reports < 3; });
    EXPECT_EQ(reports, 3);
    EXPECT_EQ(openFds(), fds) << "a socket was left open";
}

// Half the hosts silent: the sweep lasts one time-out plus the sending, however many are silent.
// Waiting for them in turns would take at least two time-outs; the time-out is long enough that
// sending 10,000 requests at the documented pace fits well inside it.
TEST(PingSweep, HalfSilentEndsWithinOneTimeOut) {
    REQUIRE_ROOT();
    constexpr int kTimeoutMs = 3000;
    for (const int silent : {10, 100, 5000}) {
        ChildOutcome outcome = inChild([&] {
            ownNetwork(std::nullopt);
            silentRange();
            std::vector<platform::SweepHost> hosts;
            for (int k = 0; k < silent; ++k) {
                hosts.push_back({loopbackAddress(k)});
                hosts.push_back({silentAddress(k)});
            }
            const auto start = Clock::now();
            std::vector<int> values = sweepAll(hosts, kTimeoutMs).ms;
            values.push_back(msSince(start));
            return values;
        });
        ASSERT_EQ(outcome.exitCode, 0) << silent;
        ASSERT_EQ(outcome.values.size(), 2u * silent + 1);
        int answered = 0, timedOut = 0;
        for (int k = 0; k < 2 * silent; ++k) {
            if (k % 2 == 0)
                answered += outcome.values[k] >= 0 && outcome.values[k] < kTimeoutMs;
            else
                timedOut += outcome.values[k] == -1;
        }
        EXPECT_EQ(answered, silent) << silent << " silent";
        EXPECT_EQ(timedOut, silent) << silent << " silent";
        EXPECT_GE(outcome.values.back(), kTimeoutMs) << silent << " silent";
        EXPECT_LT(outcome.values.back(), 2 * kTimeoutMs) << silent << " silent";
    }
}

// Counts the name queries that leave over the silent range's link (which nothing answers), by
// the name they ask for. Its thread runs until the child ends: so must the object.
class QueriesOnTheLink {
public:
    QueriesOnTheLink() {
        fd_ = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
        sockaddr_ll link{};
        link.sll_family = AF_PACKET;
        link.sll_protocol = htons(ETH_P_IP);
        link.sll_ifindex = static_cast<int>(if_nametoindex("silent1"));
        if (fd_ < 0 || link.sll_ifindex == 0 || bind(fd_, reinterpret_cast<sockaddr*>(&link), sizeof link) != 0)
            childFails("packet socket on silent1");
        std::thread([this] { count(); }).detach();
    }

    int queriesFor(const std::string& name) {
        std::lock_guard lock(mutex_);
        return counts_[name];
    }

private:
    void count() {
        for (;;) {
            unsigned char packet[1500];
            const ssize_t n = recv(fd_, packet, sizeof packet, 0);
            if (n < 20) continue;
            const std::size_t udp = static_cast<std::size_t>(packet[0] & 0x0f) * 4, dns = udp + 8;
            const std::size_t size = static_cast<std::size_t>(n);
            if (packet[9] != IPPROTO_UDP || size < dns + 12 || (packet[udp + 2] << 8 | packet[udp + 3]) != 53) continue;
            std::string name;
            for (std::size_t at = dns + 12; at < size && packet[at] != 0 && packet[at] < 64; at += packet[at] + 1) {
                if (!name.empty()) name += '.';
                name.append(reinterpret_cast<const char*>(packet + at + 1),
                            std::min<std::size_t>(packet[at], size - at - 1));
            }
            std::lock_guard lock(mutex_);
            ++counts_[name];
        }
    }

    int fd_ = -1;
    std::mutex mutex_;
    std::map<std::string, int> counts_;
};

// The name server is a silent address of the benchmark range, behind the link to nowhere, and
// each lookup would last minutes: each sweep waits for the names no longer than its time-out and
// they read -1, while addresses and the hosts file's names answer. A name listed three times is
// looked up as often as one listed once, and the next sweep starts no second lookup of a name
// whose lookup is still under way.
TEST(PingSweep, ASilentNameServerHoldsUpNoSweep) {
    REQUIRE_ROOT();
    constexpr int kTimeoutMs = 1000;
    const std::vector<platform::SweepHost> hosts = {{"thrice.corvalt-test"}, {"127.0.0.1"}, {"thrice.corvalt-test"},
                                                    {"once.corvalt-test"},   {"localhost"}, {"thrice.corvalt-test"}};
    ChildOutcome outcome = inChild([&] {
        ownNetwork(Resolver{"127.0.0.1 localhost\n", "nameserver 198.18.255.53\noptions timeout:30 attempts:5\n"});
        silentRange();
        auto* queries = new QueriesOnTheLink;
        std::vector<int> values;
        for (int sweep = 0; sweep < 2; ++sweep) {
            const Swept s = sweepAll(hosts, kTimeoutMs);
            values.insert(values.end(), s.ms.begin(), s.ms.end());
            values.push_back(queries->queriesFor("thrice.corvalt-test"));
            values.push_back(queries->queriesFor("once.corvalt-test"));
        }
        return values;
    });
    ASSERT_EQ(outcome.exitCode, 0) << "the sweeps waited for the name server";
    const std::size_t perSweep = hosts.size() + 2;
    ASSERT_EQ(outcome.values.size(), 2 * perSweep);
    for (std::size_t sweep = 0; sweep < 2; ++sweep) {
        const int* v = outcome.values.data() + sweep * perSweep;
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            if (hosts[i].host.find("corvalt-test") != Text::npos) {
                EXPECT_EQ(v[i], -1) << hosts[i].host << ", sweep " << sweep + 1;
            } else {
                EXPECT_GE(v[i], 0) << hosts[i].host << ", sweep " << sweep + 1;
                EXPECT_LT(v[i], kTimeoutMs) << hosts[i].host << ", sweep " << sweep + 1;
            }
        }
        const int thrice = v[hosts.size()], once = v[hosts.size() + 1];
        EXPECT_GE(once, 1) << "sweep " << sweep + 1 << ": the name server was never asked";
        EXPECT_EQ(thrice, once) << "sweep " << sweep + 1 << ": queries for the name listed three times";
        EXPECT_EQ(once, outcome.values[hosts.size() + 1]) << "sweep " << sweep + 1 << ": a second lookup began";
    }
}

// Answers the echo requests that reach this network's loopback (whose kernel answers none) as a
// test wants: each request is handed to `answer`, which lists the replies to send, from which
// source address and when.
class CraftedReplies {
public:
    struct Reply {
        std::string from;
        std::vector<unsigned char> icmp;
        int afterMs;
    };
    using Answer = std::function<std::vector<Reply>(const std::string& to, const std::vector<unsigned char>& request)>;

    // `answer` is called on the responder's own thread, which ends with the child: the object must
    // live as long.
    explicit CraftedReplies(Answer answer) : answer_(std::move(answer)) {
        setProcSys("net/ipv4/icmp_echo_ignore_all", "1");
        listen_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (listen_ < 0) childFails("raw socket");
        std::thread([this] { serve(); }).detach();
    }

    // The reply that the request asks for.
    static std::vector<unsigned char> replyTo(std::vector<unsigned char> icmp) {
        icmp[0] = 0;
        icmp[2] = icmp[3] = 0;
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i + 1 < icmp.size(); i += 2)
            sum += static_cast<std::uint32_t>(icmp[i] << 8 | icmp[i + 1]);
        while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
        icmp[2] = static_cast<unsigned char>(~sum >> 8);
        icmp[3] = static_cast<unsigned char>(~sum);
        return icmp;
    }

private:
    void serve() {
        struct Due {
            Clock::time_point at;
            Reply reply;
            sockaddr_in to;
        };
        std::vector<Due> due;
        for (;;) {
            pollfd entry{listen_, POLLIN, 0};
            poll(&entry, 1, 5);
            unsigned char packet[1500];
            ssize_t n;
            while ((n = recv(listen_, packet, sizeof packet, MSG_DONTWAIT)) > 20) {
                const std::size_t header = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
                if (static_cast<std::size_t>(n) <= header || packet[header] != 8) continue;
                sockaddr_in back{};
                back.sin_family = AF_INET;
                std::memcpy(&back.sin_addr, packet + 12, 4);
                char to[INET_ADDRSTRLEN];
                inet_ntop(AF_INET, packet + 16, to, sizeof to);
                for (Reply& reply : answer_(to, std::vector<unsigned char>(packet + header, packet + n)))
                    due.push_back({Clock::now() + std::chrono::milliseconds(reply.afterMs), std::move(reply), back});
            }
            for (auto it = due.begin(); it != due.end();) {
                if (it->at > Clock::now()) {
                    ++it;
                    continue;
                }
                sockaddr_in from{};
                from.sin_family = AF_INET;
                inet_pton(AF_INET, it->reply.from.c_str(), &from.sin_addr);
                const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
                if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
                    childFails("reply source");
                sendto(fd, it->reply.icmp.data(), it->reply.icmp.size(), 0, reinterpret_cast<sockaddr*>(&it->to),
                       sizeof it->to);
                close(fd);
                it = due.erase(it);
            }
        }
    }

    Answer answer_;
    int listen_ = -1;
};

// Replies that are not an open request's own change nothing: a repeated reply counts once, one
// from an address never pinged or carrying another host's request counts for nobody, late replies
// in another order count each for its own host, and a reply to an earlier sweep's request (to the
// same address, with the same request number) counts for no later sweep.
TEST(PingSweep, RepliesThatAreNotDueChangeNothing) {
    REQUIRE_ROOT();
    constexpr int kTimeoutMs = 2000;
    ChildOutcome outcome = inChild([&] {
        ownNetwork(std::nullopt);
        // The responder's thread runs until the child ends: so do its state and the responder.
        auto* requests = new std::map<std::string, int>;
        new CraftedReplies([requests](const std::string& to, const std::vector<unsigned char>& request) {
            const int nth = ++(*requests)[to];
            const auto reply = CraftedReplies::replyTo(request);
            using R = std::vector<CraftedReplies::Reply>;
            if (to == "127.0.0.2") return R{{to, reply, 0}, {to, reply, 50}};
            if (to == "127.0.0.3") return R{{"127.0.0.99", reply, 0}};
            if (to == "127.0.0.5") return R{{"127.0.0.4", reply, 0}, {to, reply, 300}};
            if (to == "127.0.0.6") return R{{to, reply, 400}};
            if (to == "127.0.0.7") return R{{to, reply, 100}};
            if (to == "127.0.0.8" && nth == 1) return R{{to, reply, 1000}};  // the first sweep's only
            return R{};
        });
        std::vector<platform::SweepHost> hosts;
        for (int k = 2; k <= 7; ++k) hosts.push_back({"127.0.0." + std::to_string(k)});
        std::vector<int> values = sweepAll(hosts, kTimeoutMs).ms;
        values.push_back(sweepAll({{"127.0.0.8"}}, 500).ms[0]);
        values.push_back(sweepAll({{"127.0.0.8"}}, kTimeoutMs).ms[0]);
        return values;
    });
    ASSERT_EQ(outcome.exitCode, 0);
    ASSERT_EQ(outcome.values.size(), 8u);
    const std::vector<int>& v = outcome.values;
    EXPECT_GE(v[0], 0) << "a repeated reply counts once";
    EXPECT_LT(v[0], kTimeoutMs);
    EXPECT_EQ(v[1], -1) << "a reply from an address never pinged";
    EXPECT_EQ(v[2], -1) << "another host's reply from this host's address";
    EXPECT_GE(v[3], 300) << "its own reply, not the one sent from another address";
    EXPECT_GE(v[4], 400);
    EXPECT_GE(v[5], 100);
    EXPECT_LT(v[5], 400) << "replies in another order, each for its own host";
    EXPECT_EQ(v[6], -1) << "the first sweep's reply came after its time-out";
    EXPECT_EQ(v[7], -1) << "a reply to the earlier sweep's request";
}

// Where ICMP gets no answer, the port: a listening one answers (after the echo's time-out), a
// closed one refuses at once ("-1ms", no second wait), a silent address waits out the connect's
// own time-out, and a host without a port is left at its echo's time-out.
TEST(PingSweep, ThePortAsASecondWitness) {
    REQUIRE_ROOT();
    constexpr int kTimeoutMs = 1500;
    ChildOutcome outcome = inChild([&] {
        ownNetwork(std::nullopt);
        silentRange();
        setProcSys("net/ipv4/icmp_echo_ignore_all", "1");
        auto boundPort = [](int fd) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof address;
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
                getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
                childFails("bind");
            return static_cast<int>(ntohs(address.sin_port));
        };
        const int listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int listeningPort = boundPort(listening);
        if (listen(listening, 16) != 0) childFails("listen");
        const int closed = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int closedPort = boundPort(closed);
        close(closed);
        const Swept s = sweepAll(
            {{"127.0.0.1", listeningPort}, {"127.0.0.1", closedPort}, {silentAddress(0), 3389}, {"127.0.0.1", 0}},
            kTimeoutMs);
        std::vector<int> values;
        for (std::size_t i = 0; i < s.ms.size(); ++i) values.insert(values.end(), {s.ms[i], s.byPort[i], s.atMs[i]});
        return values;
    });
    ASSERT_EQ(outcome.exitCode, 0);
    ASSERT_EQ(outcome.values.size(), 12u);
    struct Expected {
        const char* what;
        bool answered;
        int atLeastMs, underMs;
    };
    const Expected expected[] = {
        {"listening port", true, kTimeoutMs, 2 * kTimeoutMs},
        {"closed port", false, kTimeoutMs, 2 * kTimeoutMs},
        {"silent address", false, 2 * kTimeoutMs, 60000},
        {"no port", false, kTimeoutMs, 2 * kTimeoutMs},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const int ms = outcome.values[3 * i], byPort = outcome.values[3 * i + 1], at = outcome.values[3 * i + 2];
        if (expected[i].answered) {
            EXPECT_GE(ms, 0) << expected[i].what;
            EXPECT_EQ(byPort, 1) << expected[i].what;
        } else {
            EXPECT_EQ(ms, -1) << expected[i].what;
        }
        EXPECT_GE(at, expected[i].atLeastMs) << expected[i].what;
        EXPECT_LT(at, expected[i].underMs) << expected[i].what;
    }
}

}  // namespace
