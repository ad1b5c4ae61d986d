// The system's requests that the program close, where they come as signals rather than as a
// message to its window: on Linux SIGTERM (a logout, `kill`), SIGINT (Ctrl+C in a terminal) and
// SIGHUP (the terminal gone). On Windows they reach the window itself (WM_CLOSE, WM_ENDSESSION),
// and nothing comes this way.
#pragma once

namespace platform {

// From the first call on the requests are caught: they no longer end the process, and each one
// makes the returned descriptor readable until takeCloseRequests. The same descriptor on every
// call; -1 where no request comes this way. Called first thing, so that a request made during the
// start-up waits for the window that acts on it.
int catchCloseRequests();
// Takes the requests that came; their descriptor is not readable afterwards until the next one.
void takeCloseRequests();

}  // namespace platform
