// The Qt side of the commands' waits: a window that keeps painting but takes no input while the
// client runs or while the host database is locked by another program, and a double-click
// anywhere on a widget (rows or empty space alike).
#pragma once

#include <functional>

#include "base/FrontEnd.h"

class QObject;
class QWidget;

// Disables the window for the wait, keeps its paint and timer events going, and drops the input
// that arrived meanwhile instead of replaying it afterwards. The window system's close box is
// refused during the wait; a close the program asks for itself still goes through.
class BusyWindowWait : public BusyWait {
public:
    explicit BusyWindowWait(QWidget& window);
    ~BusyWindowWait() override;

    // The client's wait, polled from within the command: the window blocked from beginClient() to endClient().
    void beginClient() override;
    void pollClient() override;
    void endClient() override;

    // The database's wait: the work runs on a thread of its own while a local event loop turns
    // here. Past the grace the window also gets the wait cursor, and a window not shown yet (the
    // start-up's read) is shown, so that the program is seen to be there.
    void run(const std::function<void()>& work) override;

private:
    QWidget& window_;
    QObject* closeGuard_ = nullptr;
};

// Runs `command` on every double-click inside an enabled `widget`, wherever it falls, right after
// the widget itself has handled the click, and on Enter (Return or the keypad's) while it has the keys.
void onDoubleClickOrEnter(QWidget& widget, std::function<void()> command);
