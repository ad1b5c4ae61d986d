// The program's entry: exit routine, the main window, the message loop, exit code 0.
#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "app/AppPaths.h"
#include "app/MainWindow.h"
#include "platform/QtDialogs.h"

namespace {

int closeRequestPipe[2] = {-1, -1};

void releasePaths()
{
    appPaths() = AppPaths{};
}

void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(closeRequestPipe[1], &byte, 1);
}

// SIGTERM (a logout, `kill`) is this platform's close command. It is caught from the first
// moment, and acted on once the message loop runs: the window closes the way its close box
// closes it, so the about-to-be-destroyed event still runs and the exit code stays 0.
void catchTerminate()
{
    if (::pipe(closeRequestPipe) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

void closeOnTerminate(QWidget& window)
{
    if (closeRequestPipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(closeRequestPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte;
        [[maybe_unused]] ssize_t got = ::read(closeRequestPipe[0], &byte, 1);
        for (int i = 0; i < 8 && QApplication::activeModalWidget() != nullptr; ++i)
            QApplication::activeModalWidget()->close();
        window.close();
    });
}

}  // namespace

int main(int argc, char** argv)
{
    appPaths();  // exists before the exit routine is registered, so it is still alive when that runs
    std::atexit(releasePaths);
    catchTerminate();

    QApplication application(argc, argv);
    // A message box of the start-up sequence, closed before the window shows, must not count as
    // the last window closing and end the loop before it has begun.
    application.setQuitOnLastWindowClosed(false);
    platform::QtDialogs dialogs;
    MainWindow window(dialogs);
    closeOnTerminate(window);
    window.show();
    application.setQuitOnLastWindowClosed(true);
    application.exec();
    return 0;
}
