#include "app/WindowBindings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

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

class DoubleClickFilter : public QObject {
public:
    DoubleClickFilter(QObject* parent, std::function<void()> command) : QObject(parent), command_(std::move(command)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Filters see events even of a disabled widget, which must stay deaf. The command runs once
        // the widget has handled the click, so a list has selected the row under it by then.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::MouseButtonDblClick && widget && widget->isEnabled())
            QTimer::singleShot(0, this, command_);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> command_;
};

}  // namespace

BusyWindowWait::BusyWindowWait(QWidget& window) : window_(window) {}

BusyWindowWait::~BusyWindowWait() { delete closeGuard_; }

void BusyWindowWait::begin() {
    closeGuard_ = new CloseGuard;
    window_.installEventFilter(closeGuard_);
    window_.setEnabled(false);
}

void BusyWindowWait::poll() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void BusyWindowWait::end() {
    // Clicks and keys held back during the wait now meet a disabled window, which drops them.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    window_.setEnabled(true);
    window_.removeEventFilter(closeGuard_);
    delete closeGuard_;
    closeGuard_ = nullptr;
}

void onDoubleClick(QWidget& widget, std::function<void()> command) {
    widget.installEventFilter(new DoubleClickFilter(&widget, std::move(command)));
}
