// The main window's logic: its layout and title, the start-up sequence on its created event, the
// commands behind the six buttons, the list's double-click and its F2, the ping timer's ticks, what
// a request to close does, and the exit cleanup on its about-to-be-destroyed event. A front-end
// draws what the layout says, forwards its events here and implements MainView and HostListDisplay.
#pragma once

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "base/FrontEnd.h"
#include "hosts/HostListState.h"
#include "monitor/PingMonitor.h"
#include "screens/Layout.h"

// The modal windows the main window opens.
enum class ModalWindow { Settings, About };

// The main window as drawn, and the windows it opens.
class MainView {
public:
    virtual ~MainView() = default;
    virtual void setTitle(const Text& title) = 0;
    // The banner takes the window's client width, then `height`.
    virtual void fitBanner(int height) = 0;
    // The ping timer's period in milliseconds; 0 stops it.
    virtual void setPingPeriod(int milliseconds) = 0;
    // Opens a modal window over the main window; returns once it has closed.
    virtual void openModal(ModalWindow window) = 0;
    // Puts `text` (lines ended by "\n") on the clipboard.
    virtual void copyText(const Text& text) = 0;
};

// The six buttons, left to right; then the commands without a button: what only the list's menu
// holds, and F2 on the list (EditHost).
enum class MainCommand { NormalLogin, ForcedLogin, AddHost, DeleteHost, Settings, About, CopyAddresses, EditHost };

class MainScreen {
public:
    static constexpr int kFirstPingPeriodMs = 10;  // the first sweep right after the start-up

    struct Button {
        MainCommand command;
        Control control;
    };
    // An entry of the list's menu (right-click, the Menu key, Shift+F10).
    struct MenuEntry {
        MainCommand command;
        Text caption;
    };
    // The host list and the buttons are placed in the host group, the advertisement view in its
    // frame, the frame in the banner; the rest in the window's client area.
    struct Layout {
        int left, top;                  // where the window opens
        int clientWidth, clientHeight;  // 470 x 379 outside a standard frame
        int statusBarHeight;
        Bounds banner;     // as designed; the start-up gives it the window's width
        int bannerHeight;  // ... and this height
        Bounds advertisementFrame, advertisementView;
        Control hostGroup;
        Bounds hostList;
        // The host list's columns, in the order of HostListState's cells.
        std::array<Column, HostListState::kColumns> hostColumns;
        std::array<Button, 6> buttons;  // one row without gaps, 72 apart
        std::vector<MenuEntry> listMenu;  // the commands that act on the hosts selected, in order
    };
    static const Layout& layout();
    // The window's parts placed in a client area of `clientWidth` x `clientHeight` (design pixels):
    // the host group and its list take what exceeds the designed size, the buttons keep their row
    // under the list. Never smaller than the designed size, which gives layout()'s bounds.
    struct Placed {
        int clientWidth, clientHeight;
        Bounds hostGroup;
        Bounds hostList;  // in the host group, as layout()'s
        std::array<Bounds, 6> buttons;  // likewise
    };
    static Placed layoutFor(int clientWidth, int clientHeight);
    // "Corvalt终端服务管理器" and the version the build gives, as the title bar shows it.
    static const Text& title();

    // Everything given must outlive the screen. The front-end's list view attaches itself to
    // hostList() before onCreated.
    MainScreen(MainView& view, Dispatcher& gui, Dialogs& dialogs);
    ~MainScreen();
    MainScreen(const MainScreen&) = delete;
    MainScreen& operator=(const MainScreen&) = delete;

    // The start-up sequence, strictly in order: the title, the banner, the paths, the password
    // gate, the carried database, the list, the first ping sweep. The database is read through
    // `busy`. Refused at the gate, nothing after it runs and the timer stops.
    void onCreated(BusyWait& busy);
    bool refusedAtStartup() const { return refusedAtStartup_; }
    // Whether the front-end shows the window once onCreated has returned. When not, it ends the
    // program (exit code 0) without a message loop.
    bool shouldShow() const { return !refusedAtStartup_; }
    // The exit cleanup while the list still holds its rows (only once the start-up has passed the
    // gate: whoever did not wipes nothing); then no sweep result reaches the list any more. Once.
    void onDestroying();

    // A request to close: the close box, a close from outside or the session's end, a close request
    // of the platform (platform/CloseRequests.h). From now on no box opens: a message counts as
    // read and a question as cancelled. With nothing under way it returns, and the front-end
    // closes the window, whose about-to-be-destroyed event runs onDestroying. In the middle of the
    // start-up, a command or a box it never returns: going back there would act on a window on its
    // way out (and at the session's end the system never goes back at all). The database work
    // under way ends, so that nothing is left half-written, then the exit cleanup runs and the
    // program ends here, with exit code 0.
    void onCloseRequested();

    // What a double-click or Enter in the host list runs.
    static constexpr MainCommand kListActivation = MainCommand::NormalLogin;
    // What the Delete key in the host list runs.
    static constexpr MainCommand kListDelete = MainCommand::DeleteHost;
    // What F2 in the host list runs.
    static constexpr MainCommand kListEdit = MainCommand::EditHost;
    // A button's or the list menu's command, kListActivation, kListDelete or kListEdit, with the front-end's wait for the database and for
    // the client.
    void run(MainCommand command, BusyWait& busy);
    // The ping timer's tick.
    void onTick();

    // The boxes of the screen and of the windows it opens, under the rule of onCloseRequested.
    Dialogs& dialogs();
    HostListState& hostList() { return list_; }
    const HostListState& hostList() const { return list_; }
    PingMonitor* pingMonitor() { return monitor_.get(); }  // null once destroying

private:
    class GuardedDialogs;
    class CountedWait;
    class UnderWay;
    [[noreturn]] void endNow();
    // The selected hosts' addresses to the clipboard, one a line.
    void copyAddresses();

    MainView& view_;
    std::unique_ptr<GuardedDialogs> dialogs_;
    HostListState list_;
    std::unique_ptr<PingMonitor> monitor_;
    bool refusedAtStartup_ = false;
    bool started_ = false;  // the start-up has run to its end, past the gate
    bool destroyed_ = false;
    bool closing_ = false;
    int underWay_ = 0;  // the start-up, the commands and the boxes open now, each deeper in the stack
    // The database work running now, on the front-end's threads: onCloseRequested waits for it.
    std::mutex workMutex_;
    std::condition_variable workEnded_;
    int working_ = 0;
};
