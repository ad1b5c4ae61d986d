// The program's start-up window: banner with the advertisement frame, the "远程主机" group with the
// host list and the six command buttons, an empty status bar, and the ping timer.
#pragma once

#include <windows.h>

#include <memory>

#include "platform/Dialogs.h"

class HostList;
class PingMonitor;
class WindowDispatcher;

class MainWindow {
public:
    static constexpr wchar_t kClassName[] = L"CorvaltMainWindow";

    // Builds the window, not shown yet, and runs its created event, the start-up sequence.
    // Messages go through `dialogs`, which must outlive the window.
    explicit MainWindow(platform::Dialogs& dialogs);
    // Destroys the window unless it is gone already.
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND handle() const { return window_; }
    // The password gate refused the user: the start-up stopped there and the program is to end
    // (exit code 0) without showing the window or running its message loop.
    bool refusedAtStartup() const { return refusedAtStartup_; }

    // The ping timer's period in milliseconds; 0 stops it.
    void setPingPeriod(int milliseconds);
    int pingPeriod() const { return pingPeriod_; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void build();
    void onCreated();
    void onDestroying();
    void onCommand(int id);
    void normalLogin();  // the button and the list's double-click

    platform::Dialogs& dialogs_;
    HWND window_ = nullptr;
    HWND banner_ = nullptr;
    HWND statusBar_ = nullptr;
    std::unique_ptr<HostList> hostList_;
    std::unique_ptr<WindowDispatcher> dispatcher_;
    std::unique_ptr<PingMonitor> pingMonitor_;
    int pingPeriod_ = 0;
    bool refusedAtStartup_ = false;
    bool destroyed_ = false;
};
