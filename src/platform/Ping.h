// ICMP echo, IPv4 and IPv6: the round-trip time in whole milliseconds, or -1 when no reply came
// within the time-out, the name did not resolve, or the host text is empty.
#pragma once

#include "platform/Text.h"

namespace platform {

inline constexpr int kPingTimeoutMs = 1000;

int ping(const Text& host, int timeoutMs = kPingTimeoutMs);

}  // namespace platform
