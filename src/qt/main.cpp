// The program's entry: exit routine, the main window, the message loop, exit code 0.
#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>
#include <cstdlib>

#include "qt/MainWindow.h"
#include "qt/Dialogs.h"
#include "base/AppPaths.h"
#include "qtlocale/QtTranslations.h"

namespace {

int closeRequestPipe[2] = {-1, -1};

void releasePaths() { appPaths() = AppPaths{}; }

void onTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(closeRequestPipe[1], &byte, 1);
}

// SIGTERM (a logout, `kill`), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal gone) are
// this platform's close command: it closes whatever modal box is
// open and then the window, the way its close box does, so the about-to-be-destroyed event still
// runs and the exit code stays 0; no box opens after it. It is caught from the first moment; a
// request that comes while the start-up sequence runs (in a wait for the database, say) ends the
// program once that sequence has ended, without showing the window.
class CloseOnTerminate {
public:
    CloseOnTerminate() {
        if (::pipe(closeRequestPipe) != 0) return;
        struct sigaction action {};
        action.sa_handler = onTerminate;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
    }

    // Needs the application; from here on a request is acted on in any event loop, the nested
    // one of a start-up message box included.
    void listen() {
        if (closeRequestPipe[0] < 0) return;
        notifier_ = new QSocketNotifier(closeRequestPipe[0], QSocketNotifier::Read, qApp);
        QObject::connect(notifier_, &QSocketNotifier::activated, qApp, [this] {
            char byte;
            [[maybe_unused]] ssize_t got = ::read(closeRequestPipe[0], &byte, 1);
            requested_ = true;
            QtDialogs::refuseFromNowOn();
            for (int i = 0; i < 8 && QApplication::activeModalWidget() != nullptr; ++i)
                QApplication::activeModalWidget()->close();
            if (window_) window_->close();
        });
    }

    void setWindow(QWidget& window) { window_ = &window; }
    bool requested() const { return requested_; }

private:
    QSocketNotifier* notifier_ = nullptr;
    QPointer<QWidget> window_;
    bool requested_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    appPaths();  // exists before the exit routine is registered, so it is still alive when that runs
    std::atexit(releasePaths);
    CloseOnTerminate closeOnTerminate;

    QApplication application(argc, argv);
    qtlocale::installChineseTranslations();  // before the first box: the start-up's may be one
    closeOnTerminate.listen();
    // A message box of the start-up sequence, closed before the window shows, must not count as
    // the last window closing and end the loop before it has begun.
    application.setQuitOnLastWindowClosed(false);
    QtDialogs dialogs;
    MainWindow window(dialogs);
    closeOnTerminate.setWindow(window);
    if (!closeOnTerminate.requested() && !window.screen().refusedAtStartup()) {
        window.show();
        application.setQuitOnLastWindowClosed(true);
        application.exec();
    }
    return 0;
}
