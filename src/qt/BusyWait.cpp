#include "qt/BusyWait.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <thread>

namespace {

class CloseGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && event->spontaneous()) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

class CommandFilter : public QObject {
public:
    CommandFilter(QObject* parent, std::function<void()> command) : QObject(parent), command_(std::move(command)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Filters see events even of a disabled widget, which must stay deaf. The command runs once
        // the widget has handled the click, so a list has selected the row under it by then.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || !widget->isEnabled()) return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::MouseButtonDblClick) QTimer::singleShot(0, this, command_);
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                QTimer::singleShot(0, this, command_);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> command_;
};

}  // namespace

BusyWindowWait::BusyWindowWait(QWidget& window) : window_(window) {}

BusyWindowWait::~BusyWindowWait() { delete closeGuard_; }

void BusyWindowWait::pollClient() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void BusyWindowWait::run(const std::function<void()>& work) {
    QEventLoop loop;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        work();
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    bool busy = false;
    QTimer grace;
    grace.setSingleShot(true);
    QObject::connect(&grace, &QTimer::timeout, &loop, [&] {
        busy = true;
        if (!window_.isVisible()) window_.show();
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        beginClient();
    });
    grace.start(kGraceMs);
    // Input waits in the queue meanwhile: after a short wait it is handled as after any command,
    // after a long one it meets the disabled window and is dropped.
    if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The work's quit ends the loop (so does the application's, and then the join waits out the
    // rest of the work); the join orders the work's writes before our reads.
    worker.join();
    grace.stop();
    if (busy) {
        endClient();
        QApplication::restoreOverrideCursor();
    }
}

void BusyWindowWait::beginClient() {
    closeGuard_ = new CloseGuard;
    window_.installEventFilter(closeGuard_);
    window_.setEnabled(false);
}

void BusyWindowWait::endClient() {
    // Clicks and keys held back during the wait now meet a disabled window, which drops them.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    window_.setEnabled(true);
    window_.removeEventFilter(closeGuard_);
    delete closeGuard_;
    closeGuard_ = nullptr;
}

void onDoubleClickOrEnter(QWidget& widget, std::function<void()> command) {
    widget.installEventFilter(new CommandFilter(&widget, std::move(command)));
}
