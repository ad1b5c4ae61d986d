#include "monitor/PingMonitor.h"

#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/Messages.h"
#include "platform/Thread.h"
#include "sessions/RdpClient.h"
#include "settings/SettingsFile.h"

// What the monitor and the sweep share. `gui` is null once the monitor is gone; posts happen under
// the mutex, so none is made to a dispatcher on its way out. `monitor` is read and written on the
// GUI thread only.
struct PingMonitor::Link {
    std::mutex mutex;
    Dispatcher* gui = nullptr;
    PingMonitor* monitor = nullptr;

    // Runs `work(monitor)` later on the GUI thread; false, and nothing posted, once the monitor is gone.
    bool post(std::function<void(PingMonitor&)> work, const std::shared_ptr<Link>& self) {
        std::lock_guard lock(mutex);
        if (gui == nullptr) return false;
        gui->post([self, work = std::move(work)] {
            if (self->monitor != nullptr) work(*self->monitor);
        });
        return true;
    }
};

// One sweep: the hosts taken at its start; the permission check while the user has not been told
// of a refusal.
struct PingMonitor::Sweep {
    std::shared_ptr<Link> link;
    Sweeper sweeper;
    PermissionCheck permitted;
    bool portCheck = false;
    std::vector<platform::SweepHost> hosts;
};

namespace {
bool portCheckIsOn() { return settings::isOn(settings::kPortCheck); }
}  // namespace

PingMonitor::PingMonitor(HostListState& list, TimerPeriodSetter setTimerPeriod, Dispatcher& gui, Dialogs& dialogs)
    : list_(list),
      setTimerPeriod_(std::move(setTimerPeriod)),
      dialogs_(dialogs),
      sweeper_(&platform::pingSweep),
      permitted_(&platform::pingPermitted),
      portCheck_(&portCheckIsOn),
      link_(std::make_shared<Link>()) {
    link_->gui = &gui;
    link_->monitor = this;
}

PingMonitor::~PingMonitor() {
    std::lock_guard lock(link_->mutex);
    link_->gui = nullptr;
    link_->monitor = nullptr;
}

void PingMonitor::setSweeper(Sweeper sweeper) {
    sweeper_ = sweeper ? std::move(sweeper) : Sweeper(&platform::pingSweep);
}

void PingMonitor::setPermissionCheck(PermissionCheck permitted) {
    permitted_ = permitted ? std::move(permitted) : PermissionCheck(&platform::pingPermitted);
}

void PingMonitor::setPortCheckSetting(PortCheckSetting portCheck) {
    portCheck_ = portCheck ? std::move(portCheck) : PortCheckSetting(&portCheckIsOn);
}

Text PingMonitor::statusText(platform::SweepAnswer answer) {
    static const Text port = fromSource("端口 ");
    return (answer.byPort ? port : Text()) + std::to_string(answer.ms) + "ms";
}

int PingMonitor::portOf(const Text& stored) {
    if (stored.empty() || stored.size() > 5 || stored.find_first_not_of("0123456789") != Text::npos)
        return kDefaultPort;
    const int port = std::stoi(stored);
    return port >= 1 && port <= 65535 ? port : kDefaultPort;
}

void PingMonitor::onTick() {
    // Also covers the ticks that come before the new sweep has stopped the timer.
    if (sweeping_) return;

    auto sweep = std::make_shared<Sweep>();
    sweep->link = link_;
    sweep->sweeper = sweeper_;
    if (!refusalTold_) sweep->permitted = permitted_;
    const bool portCheck = !list_.rows().empty() && portCheck_();
    sweep->portCheck = portCheck;
    sweep->hosts.reserve(list_.rows().size());
    for (const HostRow& row : list_.rows()) {
        // A port in the host text is the one the client connects to; else the stored one.
        const rdp::Address address = rdp::readAddress(row.host);
        const Text& port = address.port && !address.port->empty() ? *address.port : row.port;
        sweep->hosts.push_back({address.host, portCheck ? portOf(port) : 0});
    }

    if (sweep->hosts.empty()) {
        setTimerPeriod_(0);
        sweepEnded();
        return;
    }
    try {
        std::thread([sweep] { run(sweep); }).detach();
    } catch (const std::system_error&) {
        return;  // no thread: the timer keeps its period and the next tick tries again
    }
    sweeping_ = true;
    setTimerPeriod_(0);
}

void PingMonitor::run(const std::shared_ptr<Sweep>& sweep) {
    platform::nameThisThread("ping sweep");
    // Ahead of the results, so that the reason comes before the first "-1ms".
    if (sweep->permitted && !sweep->permitted())
        sweep->link->post([portCheck = sweep->portCheck](PingMonitor& m) { m.pingsRefused(portCheck); }, sweep->link);
    sweep->sweeper(
        sweep->hosts,
        [&sweep](std::size_t row, platform::SweepAnswer answer) {
            // Written to whichever row holds this index when it arrives; a row that is gone takes nothing.
            return sweep->link->post([row = static_cast<int>(row),
                                      status = statusText(answer)](PingMonitor& m) { m.list_.setStatus(row, status); },
                                     sweep->link);
        },
        platform::kPingTimeoutMs);
    sweep->link->post([](PingMonitor& m) { m.sweepEnded(); }, sweep->link);
}

void PingMonitor::sweepEnded() {
    setTimerPeriod_(kRearmPeriodMs);
    sweeping_ = false;
}

void PingMonitor::pingsRefused(bool portsChecked) {
    // Marked before the box opens: its event loop runs later sweeps, which may report it again.
    if (refusalTold_) return;
    refusalTold_ = true;
    dialogs_.message(portsChecked ? messages().pingsRefusedPortsChecked : messages().pingsRefused);
}
