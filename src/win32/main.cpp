// The program's entry: exit routine, the main window, the message loop, exit code 0.
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <cstdlib>

#include "base/AppPaths.h"
#include "win32/MainWindow.h"
#include "win32/WindowDialogs.h"

namespace {

void releasePaths() { appPaths() = AppPaths{}; }

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    appPaths();  // exists before the exit routine is registered, so it is still alive when that runs
    std::atexit(releasePaths);

    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    WindowDialogs dialogs;
    MainWindow window(dialogs);
    // Refused at the password gate, the program ends without showing the window.
    if (window.screen().refusedAtStartup()) return 0;
    window.show();

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Tab moves between the controls, Enter presses the focused button.
        if (IsWindow(window.handle()) && IsDialogMessageW(window.handle(), &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
