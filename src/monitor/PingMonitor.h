// The ping sweep behind the main window's ping timer: each tick starts one worker thread that pings
// the listed hosts one after another and writes "<ms>ms" into the status column.
//
// The worker never touches the list or the timer itself: each access is posted to the GUI thread
// and the worker waits for it. Once the monitor is destroyed (with its window) the worker's next
// access finds it gone and the worker ends without touching anything; nobody waits for it, so a
// ping in progress never holds up the program's end.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

#include "platform/Text.h"

class HostList;

class PingMonitor : public QObject {
    Q_OBJECT
public:
    // The round-trip time in ms, or the platform's failure value; called on the worker thread.
    using Pinger = std::function<int(const Text& host, int timeoutMs)>;
    // Sets the ping timer's period (0 stops it); only ever called on the GUI thread.
    using TimerPeriodSetter = std::function<void(int milliseconds)>;

    static constexpr int kTimeoutMs = 1000;
    static constexpr int kRearmPeriodMs = 10000;
    static constexpr int kHostColumn = 0;
    static constexpr int kStatusColumn = 4;

    // The list may be destroyed before the monitor (siblings in one window): an access that finds
    // it gone reads the empty text and writes nothing.
    PingMonitor(HostList& list, TimerPeriodSetter setTimerPeriod, QObject* parent = nullptr);
    ~PingMonitor() override;

    // The ICMP ping unless replaced; a replacement counts from the next sweep on.
    void setPinger(Pinger pinger);

    // The ping timer's tick: starts a sweep on a new thread unless one is under way, and returns
    // at once. GUI thread.
    void onTick();
    // From the tick that started a sweep until that sweep has re-armed the timer. GUI thread.
    bool sweeping() const { return sweeping_; }

protected:
    bool event(QEvent* event) override;

private:
    struct Link;
    class Call;
    using Work = std::function<void(PingMonitor&)>;
    static void sweep(const std::shared_ptr<Link>& link, const Pinger& pinger);
    static bool onGuiThread(const std::shared_ptr<Link>& link, const Work& work);

    QPointer<HostList> list_;
    TimerPeriodSetter setTimerPeriod_;
    Pinger pinger_;
    bool sweeping_ = false;
    std::shared_ptr<Link> link_;
};
