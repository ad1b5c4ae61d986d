// The ping sweep behind the main window's ping timer: each tick pings every listed host, many at
// once, and writes "<ms>ms" into the list's status column as each answer (or time-out) comes in.
//
// The workers never touch the list or the timer: every result is posted to the GUI thread through
// the dispatcher, and nothing waits for anything. Once the monitor is destroyed (with its window)
// the workers post nothing more and end with their last ping; nobody waits for them, so a ping in
// progress never holds up the program's end.
//
// Where the system refuses this program ICMP altogether, every host reads "-1ms": the first sweep
// that finds it so has the user told why, once for the monitor's life (the program's run), through
// the message box, shown on the GUI thread like any result.
#pragma once

#include <functional>
#include <memory>

#include "base/FrontEnd.h"
#include "hosts/HostListView.h"
#include "platform/Ping.h"
#include "platform/Text.h"

class PingMonitor {
public:
    // The round-trip time in ms, or the platform's failure value; called on worker threads, several
    // at once.
    using Pinger = std::function<int(const Text& host, int timeoutMs)>;
    // Sets the ping timer's period (0 stops it); only ever called on the GUI thread.
    using TimerPeriodSetter = std::function<void(int milliseconds)>;
    // Whether the system lets the program ping at all; called on a worker thread.
    using PermissionCheck = std::function<bool()>;

    static constexpr int kRearmPeriodMs = 10000;
    // Pings in flight at most. Silent hosts cost a whole time-out each, so a sweep lasts about
    // (silent hosts / kMostInFlight + 1) time-outs.
    static constexpr int kMostInFlight = 128;

    // `list`, `gui` and `dialogs` must outlive the monitor.
    PingMonitor(HostListView& list, TimerPeriodSetter setTimerPeriod, Dispatcher& gui, Dialogs& dialogs);
    ~PingMonitor();
    PingMonitor(const PingMonitor&) = delete;
    PingMonitor& operator=(const PingMonitor&) = delete;

    // The ICMP ping unless replaced; a replacement counts from the next sweep on.
    void setPinger(Pinger pinger);
    // platform::pingPermitted unless replaced; asked at the start of each sweep until the user has
    // been told, from the next sweep on.
    void setPermissionCheck(PermissionCheck permitted);

    // The ping timer's tick, GUI thread: unless a sweep is under way, stops the timer, takes the
    // host texts of the rows listed now (rows added later wait for the next sweep) and starts the
    // workers; returns at once. When the last result is in, the timer gets kRearmPeriodMs.
    void onTick();
    // From the tick that started a sweep until that sweep has re-armed the timer. GUI thread.
    bool sweeping() const { return sweeping_; }

private:
    struct Link;
    struct Sweep;
    static void startWorkers(const std::shared_ptr<Sweep>& sweep);
    static void work(const std::shared_ptr<Sweep>& sweep);
    void sweepEnded();
    void pingsRefused();

    HostListView& list_;
    TimerPeriodSetter setTimerPeriod_;
    Dialogs& dialogs_;
    Pinger pinger_;
    PermissionCheck permitted_;
    bool sweeping_ = false;
    bool refusalTold_ = false;
    std::shared_ptr<Link> link_;
};
