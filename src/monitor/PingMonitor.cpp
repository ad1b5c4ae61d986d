#include "monitor/PingMonitor.h"

#include <QCoreApplication>
#include <QEvent>

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "hosts/HostList.h"
#include "platform/Ping.h"
#include "platform/ThreadHandoff.h"

// What the monitor and its worker share; `monitor` is null once the monitor is gone.
struct PingMonitor::Link {
    std::mutex mutex;
    std::condition_variable answered;
    PingMonitor* monitor = nullptr;
};

namespace {

// Announces a call's hand-off to ThreadSanitizer: released once the call is built, acquired before
// the GUI thread reads anything of it.
char handoff;

}  // namespace

// One access carried to the GUI thread. An event of our own rather than a posted functor, so that
// it is whole before the hand-off is announced: Qt builds a functor's storage inside the call
// that posts it.
class PingMonitor::Call : public QEvent {
public:
    Call(const Work& work, bool& done) : QEvent(type()), work(work), done(done) {}
    static QEvent::Type type()
    {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }
    const Work& work;  // on the worker's stack, which waits until `done`
    bool& done;
};

PingMonitor::PingMonitor(HostList& list, TimerPeriodSetter setTimerPeriod, QObject* parent)
    : QObject(parent), list_(&list), setTimerPeriod_(std::move(setTimerPeriod)), pinger_(&platform::ping),
      link_(std::make_shared<Link>())
{
    link_->monitor = this;
}

PingMonitor::~PingMonitor()
{
    {
        std::lock_guard lock(link_->mutex);
        link_->monitor = nullptr;
    }
    link_->answered.notify_all();
}

void PingMonitor::setPinger(Pinger pinger)
{
    pinger_ = pinger ? std::move(pinger) : Pinger(&platform::ping);
}

void PingMonitor::onTick()
{
    // Also covers the ticks that come before the new sweep has stopped the timer.
    if (sweeping_)
        return;
    sweeping_ = true;
    try {
        std::thread([link = link_, pinger = pinger_] { sweep(link, pinger); }).detach();
    } catch (const std::system_error&) {
        // No thread: the timer keeps its period and the next tick tries again.
        sweeping_ = false;
    }
}

bool PingMonitor::event(QEvent* event)
{
    HANDOFF_ACQUIRE(&handoff);
    if (event->type() != Call::type())
        return QObject::event(event);
    auto* call = static_cast<Call*>(event);
    call->work(*this);
    {
        std::lock_guard lock(link_->mutex);
        call->done = true;
    }
    link_->answered.notify_all();
    return true;
}

// Runs `work(monitor)` on the GUI thread and waits for it. False when the monitor is gone: `work`
// has not run and will not, and the worker must touch nothing more. The call is posted under the
// mutex that the monitor's destructor takes, so it is never posted to a monitor on its way out;
// a call still queued then is deleted with the monitor, unrun.
bool PingMonitor::onGuiThread(const std::shared_ptr<Link>& link, const Work& work)
{
    std::unique_lock lock(link->mutex);
    PingMonitor* monitor = link->monitor;
    if (monitor == nullptr)
        return false;
    bool done = false;
    auto* call = new Call(work, done);
    HANDOFF_RELEASE(&handoff);
    QCoreApplication::postEvent(monitor, call);
    link->answered.wait(lock, [&] { return done || link->monitor == nullptr; });
    return done;
}

void PingMonitor::sweep(const std::shared_ptr<Link>& link, const Pinger& pinger)
{
    ::pthread_setname_np(::pthread_self(), "ping sweep");

    // The timer stops, then N is read once: rows added later wait for the next sweep.
    int count = 0;
    if (!onGuiThread(link, [&count](PingMonitor& m) {
            m.setTimerPeriod_(0);
            count = m.list_ ? m.list_->rowCount() : 0;
        }))
        return;

    // One host at a time, each result in the list before the next ping. Rows keep their indices
    // whatever happens to the list meanwhile; HostList reads a missing row as empty and ignores
    // writes to it.
    for (int row = 0; row < count; ++row) {
        Text host;
        if (!onGuiThread(link, [&host, row](PingMonitor& m) {
                host = m.list_ ? m.list_->cellText(row, kHostColumn) : Text();
            }))
            return;
        const Text status = std::to_string(pinger(host, kTimeoutMs)) + "ms";
        if (!onGuiThread(link, [&status, row](PingMonitor& m) {
                if (m.list_)
                    m.list_->setCellText(row, kStatusColumn, status);
            }))
            return;
    }

    onGuiThread(link, [](PingMonitor& m) {
        m.setTimerPeriod_(kRearmPeriodMs);
        m.sweeping_ = false;
    });
}
