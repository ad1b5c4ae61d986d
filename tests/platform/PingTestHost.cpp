// A host that never answers a ping, for trying the program by hand: prints the IPv4 and the IPv6
// address of host 2 of a fresh PingTestNet, one a line, and keeps them until stdin closes or a
// SIGINT/SIGTERM comes; then everything it set up is removed. Needs root.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "PingTestNet.h"

int main() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);  // taken below as an event, so the clean-up runs
    PingTestNet net;
    if (!net.error().empty()) {
        std::fprintf(stderr, "%s\n", net.error().c_str());
        return 1;
    }
    std::printf("%s\n%s\n", net.v4(2).c_str(), net.v6(2).c_str());
    std::fflush(stdout);
    const timespec step{0, 100 * 1000 * 1000};
    for (;;) {
        if (sigtimedwait(&stopSignals, nullptr, &step) > 0) break;
        pollfd input{0, POLLIN, 0};
        if (poll(&input, 1, 0) > 0) {
            char byte;
            if (read(0, &byte, 1) <= 0) break;
        }
    }
    return 0;
}
