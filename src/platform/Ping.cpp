#include "platform/Ping.h"

namespace platform {

// Placeholder until the ICMP adapter lands: every host reads as unreachable.
int ping(const Text&, int)
{
    return -1;
}

}  // namespace platform
