// The commands' waits on Win32: the window keeps painting and its timers keep ticking while the
// client runs or the host database is locked by another program, but it takes no input, and the
// input that arrived meanwhile is dropped rather than replayed.
#pragma once

#include <windows.h>

#include <functional>

#include "base/FrontEnd.h"

class BusyWindowWait : public BusyWait {
public:
    explicit BusyWindowWait(HWND window);
    ~BusyWindowWait() override;

    // Whether some wait holds `window` now: its close box is refused meanwhile.
    static bool holds(HWND window);

    // The client's wait, polled from within the command.
    void beginClient() override;
    void pollClient() override;
    void endClient() override;

    // The database's wait: the work runs on a thread of its own while messages other than input
    // are handled here. Past the grace the window is disabled, gets the wait cursor, and is shown
    // when it was not yet (the start-up's read), so that the program is seen to be there.
    void run(const std::function<void()>& work) override;

private:
    void block();
    void unblock();

    HWND window_;
    bool blocked_ = false;
};

// Handles the messages waiting now, except keyboard and mouse input, which stays queued.
void handleMessagesButInput();
