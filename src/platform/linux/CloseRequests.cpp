#include "platform/CloseRequests.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace platform {
namespace {

// Read end, write end; neither reaches a program started from here.
int requestPipe[2] = {-1, -1};

void onRequest(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request: this one is not lost, and the handler never blocks.
    [[maybe_unused]] ssize_t written = ::write(requestPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

int catchCloseRequests() {
    static const int descriptor = [] {
        if (::pipe2(requestPipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
        struct sigaction action {};
        action.sa_handler = onRequest;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
        return requestPipe[0];
    }();
    return descriptor;
}

void takeCloseRequests() {
    if (requestPipe[0] < 0) return;
    char bytes[64];
    while (::read(requestPipe[0], bytes, sizeof bytes) > 0) {
    }
}

}  // namespace platform
