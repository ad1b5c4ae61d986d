// mstsc.exe on Linux: the program folder's Remote Desktop client, with FreeRDP doing the protocol.
//
//   mstsc.exe                          asks for computer, user name and password, saves Default.rdp
//   mstsc.exe FILE [/admin] [/v]       asks for the password of the user FILE names
//
// CORVALT_XFREERDP, when set, names the FreeRDP client to run instead of "xfreerdp" on PATH.
// FreeRDP's own output goes to this program's standard error; the exit code is FreeRDP's.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <string>
#include <vector>

#include "Bridge.h"
#include "qtlocale/QtTranslations.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
    // Raw bytes, not QCoreApplication::arguments(): a file name must reach the parser unchanged.
    std::vector<std::string> args(argv + 1, argv + argc);
    QApplication application(argc, argv);
    qtlocale::installChineseTranslations();

    bridge::Bridge bridge;
    QObject::connect(
        &bridge, &bridge::Bridge::finished, &application, [](int code) { QApplication::exit(code); },
        Qt::QueuedConnection);  // also when it ends before the loop runs

    // A terminated bridge still ends FreeRDP and removes its private copy.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
        QObject::connect(notifier, &QSocketNotifier::activated, &bridge, [&bridge] {
            char number = 0;
            if (::read(signalPipe[0], &number, 1) == 1) bridge.stop(128 + number);
        });
        struct sigaction action = {};
        action.sa_handler = onSignal;
        for (int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
    }

    const char* cwd = ::getcwd(nullptr, 0);
    bridge.start(args, cwd ? cwd : ".");
    ::free(const_cast<char*>(cwd));
    return QApplication::exec();
}
