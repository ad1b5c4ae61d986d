#include "platform/Ping.h"

namespace platform {

int ping(const Text& host, int timeoutMs) {
    int result = -1;
    pingSweep(
        {{host}},
        [&result](std::size_t, SweepAnswer answer) {
            result = answer.ms;
            return true;
        },
        timeoutMs);
    return result;
}

}  // namespace platform
