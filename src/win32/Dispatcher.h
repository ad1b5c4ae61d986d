// The Win32 side of Dispatcher: a hidden message window of its own, woken by one posted
// message while work waits in its queue.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

#include "base/FrontEnd.h"

class WindowDispatcher : public Dispatcher {
public:
    // On the GUI thread, whose message loop runs the work.
    WindowDispatcher();
    // Work still queued is dropped; nothing runs after this.
    ~WindowDispatcher() override;
    WindowDispatcher(const WindowDispatcher&) = delete;
    WindowDispatcher& operator=(const WindowDispatcher&) = delete;

    void post(std::function<void()> work) override;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void runQueued();
    void wakeUp();

    HWND window_ = nullptr;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    bool wakeUpPosted_ = false;
};
