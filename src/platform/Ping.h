// ICMP echo, IPv4 and IPv6, to many hosts at once from one thread, with the host's TCP port as a
// second witness for hosts that drop ICMP.
//
// A host text (CP936) is an address or a name for the system resolver; its first IPv4 or IPv6
// address is the one pinged (the resolver puts the addresses this machine cannot reach last), an
// IPv4 address written as IPv6 (::ffff:a.b.c.d) as IPv4. Names are looked up in the background, a
// few at a time, each answer kept for a short lifetime (NameCache.h); a sweep waits for a name at most
// one time-out, and a name without an address by then reads -1 in that sweep. A time runs from a
// send to the answer's arrival and is cut down to whole milliseconds, so a loopback reply reads 0.
// Each host's time-out counts from its own first request. A request still unanswered
// half-way through the time-out is sent again once, which a lost request or reply would otherwise
// cost; a reply to either counts, timed from its own request (Windows's ICMP service sends one).
//
// Requests (and port connects) leave at most kSweepSendsPerSecond, in bursts of at most a
// millisecond's worth: 10,000 hosts take a fifth of a second to send, as fast as a ping tool that
// sends without pause, yet the rate stays bounded however long the list, so that a sweep never
// floods the network it crosses: 50,000 frames of 74 bytes a second are 30 Mbit/s, 3 % of a
// gigabit link, and as much again comes back from the hosts that answer.
//
// Nothing outlives a sweep but a name lookup under way, which ends on its own and is kept for the
// next sweep, so the program may exit while a sweep is waiting. Safe to run from several threads
// at once.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/Text.h"

namespace platform {

inline constexpr int kPingTimeoutMs = 1000;
inline constexpr int kSweepSendsPerSecond = 50000;

struct SweepHost {
    Text host;
    // Where nothing answers the ICMP requests within the time-out: a TCP connect to this port, closed
    // at once with nothing sent, with a time-out of its own. 0: no connect.
    int port = 0;
};

struct SweepAnswer {
    int ms = -1;          // -1: no answer within the time-out, an empty or unknown host text
    bool byPort = false;  // the time is the port's connect, not an echo reply
};

// Called on the sweeping thread as each host's answer comes, once per host; false ends the sweep
// there, every request still open abandoned.
using SweepReport = std::function<bool(std::size_t index, SweepAnswer answer)>;

// Pings every host once and returns when each has its answer (or the report said to stop).
void pingSweep(const std::vector<SweepHost>& hosts, const SweepReport& report, int timeoutMs = kPingTimeoutMs);

// One host, no port: the round-trip time in whole milliseconds, or -1.
int ping(const Text& host, int timeoutMs = kPingTimeoutMs);

// False when the system refuses this program ICMP sockets of both kinds (datagram and raw) for IPv4
// or IPv6: then every ping reads -1 whatever the host, and the user is to be told why. On Linux a
// datagram socket needs one of the user's groups inside net.ipv4.ping_group_range (which governs
// IPv6 too), a raw socket CAP_NET_RAW. Cheap: it only opens sockets and closes them again. Safe to
// call from any thread.
bool pingPermitted();

}  // namespace platform
