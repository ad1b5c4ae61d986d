#include "qt/Dispatcher.h"

#include <QCoreApplication>
#include <QEvent>

#include "platform/ThreadHandoff.h"

namespace {

// An event of our own rather than a posted functor, so that it is whole before its hand-off is
// announced: Qt builds a functor's storage inside the (uninstrumented) call that posts it.
class Work : public QEvent {
public:
    explicit Work(std::function<void()> work) : QEvent(type()), run(std::move(work)) {}
    static QEvent::Type type() {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }
    std::function<void()> run;
};

}  // namespace

void QtDispatcher::post(std::function<void()> work) {
    auto* event = new Work(std::move(work));
    HANDOFF_RELEASE(event);
    QCoreApplication::postEvent(this, event);
}

bool QtDispatcher::event(QEvent* event) {
    if (event->type() != Work::type()) return QObject::event(event);
    HANDOFF_ACQUIRE(event);
    static_cast<Work*>(event)->run();
    return true;
}
