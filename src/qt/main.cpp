// The program's entry: exit routine, the main window, the message loop, exit code 0.
#include <QApplication>
#include <cstdlib>

#include "base/AppPaths.h"
#include "platform/CloseRequests.h"
#include "qt/Dialogs.h"
#include "qt/MainWindow.h"
#include "qtlocale/QtTranslations.h"

namespace {

void releasePaths() { appPaths() = AppPaths{}; }

}  // namespace

int main(int argc, char** argv) {
    appPaths();  // exists before the exit routine is registered, so it is still alive when that runs
    std::atexit(releasePaths);
    platform::catchCloseRequests();  // from the first moment: an early one waits for the window

    QApplication application(argc, argv);
    qtlocale::installChineseTranslations();  // before the first box: the start-up's may be one
    // A message box of the start-up sequence, closed before the window shows, must not count as
    // the last window closing and end the loop before it has begun.
    application.setQuitOnLastWindowClosed(false);
    QtDialogs dialogs;
    MainWindow window(dialogs);
    if (window.screen().shouldShow()) {
        window.show();
        application.setQuitOnLastWindowClosed(true);
        application.exec();
    }
    return 0;
}
