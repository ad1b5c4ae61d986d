// The ping sweep behind the main window's ping timer: each tick pings every listed host, all at
// once from one thread of the sweep's own, and writes "<ms>ms" into the list's status column as
// each answer (or time-out) comes in. With "PortCheck" on, a host that ICMP leaves unanswered gets
// its stored port tried, and an answer there reads "端口 <ms>ms"; "-1ms" is a host that answers
// neither.
//
// The sweep never touches the list or the timer: every result is posted to the GUI thread through
// the dispatcher, and nothing waits for anything. Once the monitor is destroyed (with its window)
// the sweep posts nothing more and ends at its next answer; nobody waits for it, so a sweep in
// progress never holds up the program's end.
//
// Where the system refuses this program ICMP altogether, every host reads "-1ms" (or its port's
// answer): the first sweep that finds it so has the user told why, and what the column shows with
// the port check as that sweep had it, once for the monitor's life (the program's run), through
// the message box, shown on the GUI thread like any result.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/FrontEnd.h"
#include "hosts/HostListState.h"
#include "platform/Ping.h"
#include "platform/Text.h"

class PingMonitor {
public:
    // Pings every host and reports each answer as it comes, as platform::pingSweep does; called on
    // the sweep's thread.
    using Sweeper = std::function<void(const std::vector<platform::SweepHost>& hosts,
                                       const platform::SweepReport& report, int timeoutMs)>;
    // Sets the ping timer's period (0 stops it); only ever called on the GUI thread.
    using TimerPeriodSetter = std::function<void(int milliseconds)>;
    // Whether the system lets the program ping at all; called on the sweep's thread.
    using PermissionCheck = std::function<bool()>;
    // Whether hosts that ICMP leaves unanswered get their port tried; asked on each tick.
    using PortCheckSetting = std::function<bool()>;

    static constexpr int kRearmPeriodMs = 10000;
    static constexpr int kDefaultPort = 3389;  // for a host whose stored port is empty or no port

    // `list`, `gui` and `dialogs` must outlive the monitor.
    PingMonitor(HostListState& list, TimerPeriodSetter setTimerPeriod, Dispatcher& gui, Dialogs& dialogs);
    ~PingMonitor();
    PingMonitor(const PingMonitor&) = delete;
    PingMonitor& operator=(const PingMonitor&) = delete;

    // Each of these replaces the real one (platform::pingSweep, platform::pingPermitted, the
    // "PortCheck" setting); an empty function puts it back. They count from the next sweep on.
    void setSweeper(Sweeper sweeper);
    void setPermissionCheck(PermissionCheck permitted);
    void setPortCheckSetting(PortCheckSetting portCheck);

    // The ping timer's tick, GUI thread: unless a sweep is under way, stops the timer, takes the
    // hosts of the rows listed now (rows added later wait for the next sweep), each host text read
    // as the client reads it (rdp::readAddress: blanks, brackets and a port taken off), and starts
    // the sweep's thread; returns at once. When the last result is in, the timer gets kRearmPeriodMs.
    void onTick();
    // From the tick that started a sweep until that sweep has re-armed the timer. GUI thread.
    bool sweeping() const { return sweeping_; }

    // A status cell's text for an answer.
    static Text statusText(platform::SweepAnswer answer);
    // The port a host's stored "Port" names: a whole number from 1 to 65535, else kDefaultPort.
    static int portOf(const Text& stored);

private:
    struct Link;
    struct Sweep;
    static void run(const std::shared_ptr<Sweep>& sweep);
    void sweepEnded();
    void pingsRefused(bool portsChecked);

    HostListState& list_;
    TimerPeriodSetter setTimerPeriod_;
    Dialogs& dialogs_;
    Sweeper sweeper_;
    PermissionCheck permitted_;
    PortCheckSetting portCheck_;
    bool sweeping_ = false;
    bool refusalTold_ = false;
    std::shared_ptr<Link> link_;
};
