#include "win32/AboutWindow.h"

#include "win32/Ui.h"

namespace {

// Placeholders that belong to nobody: no maker's name, no telephone number, a reserved domain.
constexpr wchar_t kContactLine[] = L"作者：示例工作室   全国统一服务热线：（示例） ";
constexpr wchar_t kWebLine[] = L"官方网站：www.corvalt.example";
constexpr int kCloseId = 100;
constexpr int kContactId = 101;
constexpr int kWebId = 102;

}  // namespace

void AboutWindow::open(HWND owner) {
    AboutWindow window;
    ui::runModal(owner, window);
}

void AboutWindow::build(HWND window) {
    SetWindowTextW(window, L"关于");
    // 382 x 182 outside a standard frame (4-pixel borders, 27-pixel title bar).
    ui::setClientSize(window, 374, 151);
    // Inside the frame at (8, 8); the lines are text, not links.
    ui::addControl(window, L"Static", kContactLine, SS_LEFT | SS_NOPREFIX, 8 + 24, 8 + 40, 320, 16, kContactId);
    ui::addControl(window, L"Static", kWebLine, SS_LEFT | SS_NOPREFIX, 8 + 24, 8 + 64, 320, 16, kWebId);
    HWND close =
        ui::addControl(window, L"Button", L"关闭", WS_TABSTOP | BS_PUSHBUTTON, 8 + 280, 8 + 92, 64, 24, kCloseId);
    ui::addControl(window, L"Button", L"", BS_GROUPBOX, 8, 8, 360, 128);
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
            SetTextColor(dc, RGB(0, 0, 0));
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
