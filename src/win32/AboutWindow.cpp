#include "win32/AboutWindow.h"

#include "screens/AboutScreen.h"
#include "win32/Ui.h"

namespace {

constexpr int kCloseId = 100;
constexpr int kContactId = 101;
constexpr int kWebId = 102;

}  // namespace

void AboutWindow::open(HWND owner) {
    AboutWindow window;
    ui::runModal(owner, window);
}

void AboutWindow::build(HWND window) {
    const AboutScreen::Layout& layout = AboutScreen::layout();
    SetWindowTextW(window, ui::wide(layout.title).c_str());
    ui::setClientSize(window, layout.clientWidth, layout.clientHeight);
    // The lines are text, not links.
    ui::addControl(window, L"Static", layout.contactLine, layout.frame, SS_LEFT | SS_NOPREFIX, kContactId);
    ui::addControl(window, L"Static", layout.webLine, layout.frame, SS_LEFT | SS_NOPREFIX, kWebId);
    HWND close = ui::addControl(window, L"Button", layout.close, layout.frame, WS_TABSTOP | BS_PUSHBUTTON, kCloseId);
    ui::addControl(window, L"Button", L"", BS_GROUPBOX, layout.frame);
    ui::applyDialogFont(window);
    ui::centreOver(window, GetWindow(window, GW_OWNER));
    SetFocus(close);
}

INT_PTR AboutWindow::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            build(window);
            return FALSE;
        case WM_CTLCOLORSTATIC: {
            const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
            if (id != kContactId && id != kWebId) return FALSE;
            auto* dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, ui::ink(Ink::Label));
            SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_COMMAND:
            // "关闭", Esc and the close box end it; Enter presses nothing (no default button).
            if (LOWORD(wParam) == kCloseId || LOWORD(wParam) == IDCANCEL) EndDialog(window, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}
