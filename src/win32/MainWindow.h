// The program's start-up window: banner with the advertisement frame, the "远程主机" group with the
// host list and the six command buttons, a status bar (empty unless the list's filter is open), and
// the ping timer.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "screens/MainScreen.h"

class HostList;
class WindowDispatcher;

// What it holds and does is MainScreen's; this draws it and forwards its events.
class MainWindow : public MainView {
public:
    static constexpr wchar_t kClassName[] = L"CorvaltMainWindow";

    // Builds the window, not shown yet, and runs its created event, the start-up sequence.
    // Messages go through `dialogs`, which must outlive the window.
    explicit MainWindow(Dialogs& dialogs);
    // Destroys the window unless it is gone already.
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND handle() const { return window_; }
    // Shows the window with the list taking the keys.
    void show();
    const MainScreen& screen() const { return *screen_; }
    int pingPeriod() const { return pingPeriod_; }

    void setTitle(const Text& title) override;
    void fitBanner(int height) override;
    void setPingPeriod(int milliseconds) override;
    void openModal(ModalWindow window) override;
    void copyText(const Text& text) override;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void build();
    void fitStatusBar();
    void place();
    // Everything placed again at the DPI the window has moved to.
    void followDpi(LPARAM suggested);
    // Every command that reaches the database waits for it with the window painting and blocked.
    void run(MainCommand command);
    // The list's filter field: opened from the list with what was typed there, and closed.
    static LRESULT CALLBACK keysOf(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self);
    void openFilter(const std::wstring& typed);
    void closeFilter();
    // WM_CONTEXTMENU from the list: the menu at `at` (screen pixels; -1, -1 from the keyboard).
    void openListMenu(POINT at);

    HWND window_ = nullptr;
    HWND banner_ = nullptr;
    HWND statusBar_ = nullptr;
    HWND filterField_ = nullptr;
    std::unique_ptr<WindowDispatcher> dispatcher_;
    std::unique_ptr<MainScreen> screen_;
    std::unique_ptr<HostList> hostList_;
    HWND focus_ = nullptr;  // the control that had the focus when the window was last deactivated
    int bannerHeight_ = 0;  // as the start-up asked, at 96 DPI
    int pingPeriod_ = 0;
    bool destroyed_ = false;
};
