// The Qt side of the session commands: a window that keeps painting but takes no input while the
// client runs, and a double-click anywhere on a widget (rows or empty space alike).
#pragma once

#include <functional>

#include "sessions/HostImporter.h"

class QObject;
class QWidget;

// Disables the window for the wait, keeps its paint and timer events going, and drops the input
// that arrived meanwhile instead of replaying it afterwards. The window system's close box is
// refused while the client runs; a close the program asks for itself still goes through.
class BusyWindowWait : public ClientWait {
public:
    explicit BusyWindowWait(QWidget& window);
    ~BusyWindowWait() override;
    void begin() override;
    void poll() override;
    void end() override;

private:
    QWidget& window_;
    QObject* closeGuard_ = nullptr;
};

// Runs `command` on every double-click inside an enabled `widget`, wherever it falls, right after
// the widget itself has handled the click.
void onDoubleClick(QWidget& widget, std::function<void()> command);
