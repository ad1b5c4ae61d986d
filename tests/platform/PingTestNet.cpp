/*
 * Builds a private network by running `ip` and `sysctl` commands, then answers ICMP echo requests
 * inside it from a raw-socket thread. The `PingTestNet` constructor clears dead leftovers, claims
 * a free range through a blackhole route, and only then creates the namespace, veth pair and
 * addresses derived from that range. Failures land in `error_` and the object still exists, so its
 * destructor undoes whatever part was done. `PingResponder` takes the namespace name from a
 * `PingTestNet`, enters it on its own thread and reports readiness or an error through a promise.
 * After that a pipe is the only link between the two threads: one byte ends the poll loop.
 */
#include "PingTestNet.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char kPrefix[] = "corvalt-ping-";
// Ranges run from 20 to 239, so the number fits as the third part of an IPv4 address.
constexpr int kFirstRange = 20, kRanges = 220;

// Runs a command without a shell; its exit status, or -1. `quiet` hides what it prints.
int run(const std::vector<std::string>& args, bool quiet = false) {
    // The pointers borrow the strings in `args`, which outlive the spawn; the closing null pointer
    // marks the end of the list for the child.
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    // `posix_spawnp` searches PATH and returns its error number directly instead of setting errno,
    // hence the test of `rc`.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child ended by a signal has no exit status and counts as -1, so callers comparing with 0
    // see a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string range4(int range) { return "10.200." + std::to_string(range) + ".0/24"; }

std::string prefix6(int range) {
    char text[32];
    std::snprintf(text, sizeof text, "fd00:c0:7a1:%x::", static_cast<unsigned>(range));
    return text;
}

std::string range6(int range) { return prefix6(range) + "/64"; }

std::string vethName(int range, char end) { return "cvp" + std::to_string(range) + end; }

void removeRoutes(int range) {
    // The metric has to match the one used when adding, so that a different route to the same
    // range is not the one removed. A route that is already gone just makes the quiet command
    // fail.
    run({"ip", "route", "del", "blackhole", range4(range), "metric", "4000"}, true);
    run({"ip", "-6", "route", "del", "blackhole", range6(range), "metric", "4000"}, true);
}

// Namespaces named corvalt-ping-RANGE-PID whose process is gone, and their routes.
void removeLeftovers() {
    DIR* dir = opendir("/run/netns");
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
    for (const std::string& name : names) {
        int range = 0, pid = 0;
        if (name.rfind(kPrefix, 0) != 0) continue;
        // The text after the prefix is parsed, so `20-1234` gives range 20 and pid 1234; names of
        // another shape are left alone.
        if (std::sscanf(name.c_str() + sizeof kPrefix - 1, "%d-%d", &range, &pid) != 2) continue;
        // Signal 0 only probes for the process. Just ESRCH proves it is gone; a refusal such as
        // EPERM means it still exists, and its namespace stays.
        if (kill(pid, 0) == 0 || errno != ESRCH) continue;
        run({"ip", "netns", "del", name}, true);
        removeRoutes(range);
    }
}

// The Internet checksum: 16-bit big-endian words are added, carries folded back in, and the result
// inverted. Bytes 08 00 00 00 00 01 00 02 add up to 0x0803 and give 0xf7fc.
std::uint16_t checksum(const unsigned char* bytes, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    if (size % 2) sum += static_cast<std::uint32_t>(bytes[size - 1] << 8);
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

}  // namespace

PingTestNet::PingTestNet() {
    if (geteuid() != 0) {
        error_ = "network namespaces need root";
        return;
    }
    // Comes before the search, so that ranges held by dead processes are free again for it.
    removeLeftovers();
    // The blackhole route doubles as the claim on a range: adding it fails where it already exists.
    const int start = static_cast<int>(getpid()) % kRanges;
    for (int i = 0; i < kRanges && range_ < 0; ++i) {
        // The pid spreads concurrent tests over the ranges and the modulo wraps round. Pid 1234
        // starts at 1234 % 220 = 134, so it tries 154 first, and after 239 goes on with 20.
        const int candidate = kFirstRange + (start + i) % kRanges;
        if (run({"ip", "route", "add", "blackhole", range4(candidate), "metric", "4000"}, true) == 0)
            range_ = candidate;
    }
    if (range_ < 0) {
        error_ = "no free 10.200.x.0/24 range";
        return;
    }
    blackhole4_ = true;
    blackhole6_ = run({"ip", "-6", "route", "add", "blackhole", range6(range_), "metric", "4000"}) == 0;
    if (!blackhole6_) {
        error_ = "blackhole route for " + range6(range_);
        return;
    }
    // Set before the namespace exists; from here on the destructor tries to delete it, which fails
    // quietly if the first step never succeeded.
    name_ = kPrefix + std::to_string(range_) + "-" + std::to_string(getpid());
    const std::string near = vethName(range_, 'a'), far = vethName(range_, 'b');
    // The order matters: the namespace must exist before the far end is created in it, and the
    // pair before its addresses. `nodad` skips duplicate address detection, so the IPv6 addresses
    // are usable at once. The sysctl silences the kernel, which would otherwise answer pings
    // beside the responder.
    std::vector<std::vector<std::string>> steps = {
        {"ip", "netns", "add", name_},
        {"ip", "link", "add", near, "type", "veth", "peer", "name", far, "netns", name_},
        {"ip", "addr", "add", v4(1) + "/24", "dev", near},
        {"ip", "-6", "addr", "add", v6(1) + "/64", "dev", near, "nodad"},
        {"ip", "link", "set", near, "up"},
        {"ip", "-n", name_, "link", "set", "lo", "up"},
        {"ip", "-n", name_, "link", "set", far, "up"},
        {"ip", "netns", "exec", name_, "sysctl", "-q", "-w", "net.ipv4.icmp_echo_ignore_all=1",
         "net.ipv6.icmp.echo_ignore_all=1"},
    };
    for (int host = 2; host <= 5; ++host) {
        steps.push_back({"ip", "-n", name_, "addr", "add", v4(host) + "/24", "dev", far});
        steps.push_back({"ip", "-n", name_, "-6", "addr", "add", v6(host) + "/64", "dev", far, "nodad"});
    }
    for (const auto& step : steps) {
        if (run(step) != 0) {
            error_.clear();
            for (const std::string& arg : step) error_ += arg + " ";
            error_ += "failed";
            return;
        }
    }
}

PingTestNet::~PingTestNet() {
    if (!name_.empty()) run({"ip", "netns", "del", name_}, true);  // takes the veth pair with it
    // Covers a near end that outlasts the namespace deletion. The routes go last, so the range
    // stays claimed until the interfaces have been dealt with.
    if (range_ >= 0) run({"ip", "link", "del", vethName(range_, 'a')}, true);
    if (blackhole4_) run({"ip", "route", "del", "blackhole", range4(range_), "metric", "4000"}, true);
    if (blackhole6_) run({"ip", "-6", "route", "del", "blackhole", range6(range_), "metric", "4000"}, true);
}

std::string PingTestNet::v4(int host) const { return "10.200." + std::to_string(range_) + "." + std::to_string(host); }

std::string PingTestNet::v6(int host) const { return prefix6(range_) + std::to_string(host); }

PingResponder::PingResponder(const PingTestNet& net, std::map<std::string, Behaviour> hosts) {
    if (pipe2(stop_, O_CLOEXEC) != 0) {
        error_ = "pipe";
        return;
    }
    std::promise<std::string> ready;
    std::future<std::string> readyResult = ready.get_future();
    // The thread owns its copy of the name and the moved host map and promise, so it holds no
    // reference to `net` or to the constructor's locals. `mutable` lets it move the map on.
    thread_ = std::thread([this, netns = net.name(), hosts = std::move(hosts), ready = std::move(ready)]() mutable {
        // Only this thread moves into the far namespace; the sockets it opens stay there.
        std::string error;
        int nsFd = open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
        // `setns` changes the network namespace of the calling thread only, so the test's own
        // thread stays where it was.
        if (nsFd < 0 || setns(nsFd, CLONE_NEWNET) != 0) error = "cannot enter " + netns;
        if (nsFd >= 0) close(nsFd);
        if (!error.empty()) {
            ready.set_value(error);
            return;
        }
        serve(std::move(hosts), ready);
    });
    // Blocks until the sockets are bound or set-up has failed, so a ping sent after construction
    // finds the responder listening.
    error_ = readyResult.get();
    if (!error_.empty()) {
        // Joining here leaves the thread not joinable, so the destructor skips the stop byte and
        // only closes the pipe.
        thread_.join();
    }
}

PingResponder::~PingResponder() {
    if (thread_.joinable()) {
        char byte = 0;
        while (write(stop_[1], &byte, 1) < 0 && errno == EINTR) {
        }
        // The join precedes the closing of the pipe because the thread polls its read end until it
        // leaves the loop.
        thread_.join();
    }
    for (int fd : stop_) {
        if (fd >= 0) close(fd);
    }
}

void PingResponder::serve(std::map<std::string, Behaviour> hosts, std::promise<std::string>& ready) {
    struct Host {
        int fd = -1;
        bool v6 = false;
        Behaviour behaviour;
        int requests = 0;
    };
    struct Pending {
        Clock::time_point due;
        // Borrowed from a `Host` in `bound`; those sockets are closed only after the loop that
        // sends pending packets.
        int fd;
        sockaddr_storage to;
        socklen_t toSize;
        std::vector<unsigned char> packet;
    };
    std::vector<Host> bound;
    std::string error;
    for (const auto& [address, behaviour] : hosts) {
        Host host;
        host.behaviour = behaviour;
        sockaddr_storage local{};
        socklen_t localSize = 0;
        auto* in4 = reinterpret_cast<sockaddr_in*>(&local);
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&local);
        if (inet_pton(AF_INET, address.c_str(), &in4->sin_addr) == 1) {
            in4->sin_family = AF_INET;
            localSize = sizeof *in4;
        } else if (inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr) == 1) {
            in6->sin6_family = AF_INET6;
            localSize = sizeof *in6;
            host.v6 = true;
        } else {
            error = "not an address: " + address;
            break;
        }
        host.fd = socket(local.ss_family, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC,
                         host.v6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP});
        // Binding a raw socket to one address limits it to packets for that address, which keeps
        // the request counts apart per host, and makes it the source of the replies.
        if (host.fd < 0 || bind(host.fd, reinterpret_cast<sockaddr*>(&local), localSize) != 0) {
            // The errno text is taken before `close`, which could overwrite it.
            error = "raw socket on " + address + ": " + std::strerror(errno);
            if (host.fd >= 0) close(host.fd);
            break;
        }
        bound.push_back(host);
    }
    // Releases the waiting constructor. With an error the loop below is skipped and the sockets
    // bound so far are closed at the end.
    ready.set_value(error);

    std::vector<Pending> pending;
    while (error.empty()) {
        int wait = -1;
        if (!pending.empty()) {
            auto next = std::min_element(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
                            return a.due < b.due;
                        })->due;
            // Rounding up avoids waking early and spinning: 2.3 ms waits 3. An overdue reply is
            // clamped to 0, since a negative timeout would make `poll` wait forever.
            wait = static_cast<int>(
                std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count()));
        }
        std::vector<pollfd> fds{{stop_[0], POLLIN, 0}};
        for (const Host& host : bound) fds.push_back({host.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR) break;
        // Stopping drops replies that are still pending.
        if (fds[0].revents) break;

        for (Host& host : bound) {
            for (;;) {
                unsigned char buffer[1500];
                sockaddr_storage from{};
                socklen_t fromSize = sizeof from;
                ssize_t n = recvfrom(host.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
                if (n <= 0) break;
                const unsigned char* icmp = buffer;
                std::size_t size = static_cast<std::size_t>(n);
                if (!host.v6) {  // a raw IPv4 socket reads the IP header too
                    // The low four bits count 32-bit words: a first byte of 0x45 means 5 * 4 = 20
                    // bytes of header.
                    std::size_t headerSize = static_cast<std::size_t>(buffer[0] & 0x0f) * 4;
                    if (headerSize >= size) continue;
                    icmp += headerSize;
                    size -= headerSize;
                }
                // Only echo requests pass, type 8 or 128 for ICMPv6, with their full 8-byte
                // header; the code below relies on that size when it edits bytes 2 to 7.
                if (size < 8 || icmp[0] != (host.v6 ? 128 : 8)) continue;
                const int count = ++host.requests;
                // The copy keeps the identifier, sequence number and payload, by which a sender
                // matches a reply to its request.
                std::vector<unsigned char> reply(icmp, icmp + size);
                reply[0] = host.v6 ? 129 : 0;
                auto finish = [&](std::vector<unsigned char> packet) {
                    // The checksum field must be zero while the sum is taken. The packet comes in
                    // by value, so `reply` itself stays unchanged.
                    packet[2] = packet[3] = 0;
                    if (!host.v6) {  // the kernel sums ICMPv6 itself
                        std::uint16_t sum = checksum(packet.data(), packet.size());
                        packet[2] = static_cast<unsigned char>(sum >> 8);
                        packet[3] = static_cast<unsigned char>(sum);
                    }
                    return packet;
                };
                if (host.behaviour.strays) {
                    std::vector<std::vector<unsigned char>> strays(4, reply);
                    strays[0][4] ^= 0x55;  // another identifier
                    strays[1][7] ^= 0x01;  // another sequence number
                    if (size > 8) {
                        strays[2].back() ^= 0xff;              // the payload changed
                        // Only the payload is halved: a 64-byte message becomes 8 + 56 / 2 = 36
                        // bytes.
                        strays[3].resize(8 + (size - 8) / 2);  // the payload cut short
                    }
                    for (auto& stray : strays) {
                        auto packet = finish(stray);
                        sendto(host.fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&from), fromSize);
                    }
                }
                if (host.behaviour.answer && count > host.behaviour.ignoreFirst) {
                    // Ignored requests still count. With `ignoreFirst` 1, `firstDelayMs` 100 and
                    // `stepMs` 50, the first request gets nothing and the second is answered after
                    // 100 + 1 * 50 = 150 ms.
                    const auto delay =
                        std::chrono::milliseconds(host.behaviour.firstDelayMs + (count - 1) * host.behaviour.stepMs);
                    pending.push_back({Clock::now() + delay, host.fd, from, fromSize, finish(reply)});
                }
            }
        }

        // Read after the requests are queued, so a reply with no delay leaves in this same round.
        const auto now = Clock::now();
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->due > now) {
                ++it;
                continue;
            }
            sendto(it->fd, it->packet.data(), it->packet.size(), 0, reinterpret_cast<sockaddr*>(&it->to), it->toSize);
            it = pending.erase(it);
        }
    }
    for (const Host& host : bound) close(host.fd);
}
