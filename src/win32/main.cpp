// The program's entry: exit routine, the main window, the message loop, exit code 0.
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <cstdlib>

#include "base/AppPaths.h"
#include "win32/MainWindow.h"
#include "win32/Dialogs.h"

namespace {

void releasePaths() { appPaths() = AppPaths{}; }

// The system DLLs that are not among Windows' known DLLs are bound on first use (the build links
// them for delay-loading); from here on they, and any DLL those load, come from System32 only,
// never from the program's or the working folder, where a stranger's file of the same name may lie.
void limitDllSearchToSystem32() {
    using SetDefault = BOOL(WINAPI*)(DWORD);
    // Windows 7 has the call only with its 2011 loader update.
    const auto setDefault = reinterpret_cast<SetDefault>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (setDefault) {
        setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
    } else {
        SetDllDirectoryW(L"");  // at least the working folder leaves the search
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    limitDllSearchToSystem32();
    appPaths();  // exists before the exit routine is registered, so it is still alive when that runs
    std::atexit(releasePaths);

    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    WindowDialogs dialogs;
    MainWindow window(dialogs);
    if (!window.screen().shouldShow()) return 0;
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
