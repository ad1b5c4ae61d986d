// ICMP echo, IPv4 and IPv6: the round-trip time in whole milliseconds, or -1 when no reply came
// within the time-out, the name did not resolve, or the host text is empty.
//
// The host text (CP936) is an address or a name for the system resolver; the first of its addresses
// that a request can be sent to is pinged. The time runs from the send to the reply's arrival and is
// cut down to whole milliseconds, so a loopback reply reads 0; the time-out also counts from the
// first send, so a slow name lookup comes on top of it. On Linux a request still unanswered half-way
// through the time-out is sent again once; a reply to either counts, timed from its own request
// (Windows's ICMP service needs no second request). Safe to call from several
// threads at once; a call keeps no state behind, so the program may exit while one is still waiting.
#pragma once

#include "platform/Text.h"

namespace platform {

inline constexpr int kPingTimeoutMs = 1000;

int ping(const Text& host, int timeoutMs = kPingTimeoutMs);

// False when the system refuses this program ICMP sockets of both kinds (datagram and raw) for IPv4
// or IPv6: then every ping reads -1 whatever the host, and the user is to be told why. On Linux a
// datagram socket needs one of the user's groups inside net.ipv4.ping_group_range (which governs
// IPv6 too), a raw socket CAP_NET_RAW. Cheap: it only opens sockets and closes them again. Safe to
// call from any thread.
bool pingPermitted();

}  // namespace platform
