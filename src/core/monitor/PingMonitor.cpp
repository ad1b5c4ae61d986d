#include "monitor/PingMonitor.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/Messages.h"
#include "platform/Thread.h"

// What the monitor and the workers share. `gui` is null once the monitor is gone; posts happen
// under the mutex, so none is made to a dispatcher on its way out. `monitor` is read and written on
// the GUI thread only.
struct PingMonitor::Link {
    std::mutex mutex;
    Dispatcher* gui = nullptr;
    PingMonitor* monitor = nullptr;

    // Runs `work(monitor)` later on the GUI thread, unless the monitor is gone by then.
    void post(std::function<void(PingMonitor&)> work, const std::shared_ptr<Link>& self) {
        std::lock_guard lock(mutex);
        if (gui == nullptr) return;
        gui->post([self, work = std::move(work)] {
            if (self->monitor != nullptr) work(*self->monitor);
        });
    }
};

// One sweep: the host texts taken at its start, the next row to ping, the workers still running;
// the permission check while the user has not been told of a refusal.
struct PingMonitor::Sweep {
    std::shared_ptr<Link> link;
    Pinger pinger;
    PermissionCheck permitted;
    std::vector<Text> hosts;
    std::atomic<std::size_t> next{0};
    std::atomic<int> running{0};
};

PingMonitor::PingMonitor(HostListView& list, TimerPeriodSetter setTimerPeriod, Dispatcher& gui, Dialogs& dialogs)
    : list_(list),
      setTimerPeriod_(std::move(setTimerPeriod)),
      dialogs_(dialogs),
      pinger_(&platform::ping),
      permitted_(&platform::pingPermitted),
      link_(std::make_shared<Link>()) {
    link_->gui = &gui;
    link_->monitor = this;
}

PingMonitor::~PingMonitor() {
    std::lock_guard lock(link_->mutex);
    link_->gui = nullptr;
    link_->monitor = nullptr;
}

void PingMonitor::setPinger(Pinger pinger) { pinger_ = pinger ? std::move(pinger) : Pinger(&platform::ping); }

void PingMonitor::setPermissionCheck(PermissionCheck permitted) {
    permitted_ = permitted ? std::move(permitted) : PermissionCheck(&platform::pingPermitted);
}

void PingMonitor::onTick() {
    // Also covers the ticks that come before the new sweep has stopped the timer.
    if (sweeping_) return;

    auto sweep = std::make_shared<Sweep>();
    sweep->link = link_;
    sweep->pinger = pinger_;
    if (!refusalTold_) sweep->permitted = permitted_;
    sweep->hosts.reserve(list_.rows().size());
    for (const HostRow& row : list_.rows()) sweep->hosts.push_back(row.host);

    if (sweep->hosts.empty()) {
        setTimerPeriod_(0);
        sweepEnded();
        return;
    }
    // Starting a hundred threads takes a while on a busy machine: the first worker starts the
    // others, so the GUI thread only ever starts one.
    try {
        std::thread([sweep] { startWorkers(sweep); }).detach();
    } catch (const std::system_error&) {
        return;  // no thread: the timer keeps its period and the next tick tries again
    }
    sweeping_ = true;
    setTimerPeriod_(0);
}

void PingMonitor::startWorkers(const std::shared_ptr<Sweep>& sweep) {
    // Ahead of the results, so that the reason comes before the first "-1ms".
    if (sweep->permitted && !sweep->permitted())
        sweep->link->post([](PingMonitor& m) { m.pingsRefused(); }, sweep->link);
    const int workers = static_cast<int>(std::min<std::size_t>(sweep->hosts.size(), kMostInFlight));
    sweep->running = workers;
    int started = 1;  // this one
    for (; started < workers; ++started) {
        try {
            std::thread([sweep] { work(sweep); }).detach();
        } catch (const std::system_error&) {
            break;  // the workers that did start share the rows
        }
    }
    // Workers that never started count as finished; this one's own share keeps the count above zero
    // until it ends, so the end is announced once, by whichever worker ends last.
    sweep->running -= workers - started;
    work(sweep);
}

void PingMonitor::work(const std::shared_ptr<Sweep>& sweep) {
    platform::nameThisThread("ping sweep");
    for (;;) {
        const std::size_t row = sweep->next++;
        if (row >= sweep->hosts.size()) break;
        Text status = std::to_string(sweep->pinger(sweep->hosts[row], platform::kPingTimeoutMs)) + "ms";
        // Written to whichever row holds this index when it arrives; a row that is gone takes nothing.
        sweep->link->post([row = static_cast<int>(row),
                           status = std::move(status)](PingMonitor& m) { m.list_.setStatus(row, status); },
                          sweep->link);
    }
    if (--sweep->running == 0) sweep->link->post([](PingMonitor& m) { m.sweepEnded(); }, sweep->link);
}

void PingMonitor::sweepEnded() {
    setTimerPeriod_(kRearmPeriodMs);
    sweeping_ = false;
}

void PingMonitor::pingsRefused() {
    // Marked before the box opens: its event loop runs later sweeps, which may report it again.
    if (refusalTold_) return;
    refusalTold_ = true;
    dialogs_.message(messages().pingsRefused);
}
