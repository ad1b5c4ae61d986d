#include "win32/SettingsWindow.h"

#include <optional>

#include "settings/SettingsFile.h"
#include "win32/Ui.h"

namespace {

const Text kConsoleKey = "Console";
const Text kClearKey = "Clear";
const Text kPasswordKey = "Password";
// 无法读取设置文件 set.ini
const Text kSettingsUnreadable = "\xce\xde\xb7\xa8\xb6\xc1\xc8\xa1\xc9\xe8\xd6\xc3\xce\xc4\xbc\xfe set.ini";

enum ControlId : int { kConsoleId = 100, kClearId, kPasswordId, kLinkId, kFrameId };

// The frame's origin in the window; its controls are placed from it.
constexpr int kFrameLeft = 16;
constexpr int kFrameTop = 8;

// Every value but exactly "0" shows as on, the empty one included.
bool shownAsOn(const Text& flag) { return flag != "0"; }

}  // namespace

void SettingsWindow::open(HWND owner, platform::Dialogs& dialogs) {
    // Boxes shown from a file that could not be read would be wrong, and "确定" would write them.
    if (!SettingsFile::readIfReadable(kPasswordKey)) {
        dialogs.message(kSettingsUnreadable);
        return;
    }
    SettingsWindow window(dialogs);
    ui::runModal(owner, window);
}

void SettingsWindow::build() {
    SetWindowTextW(window_, L"系统设置");
    // 369 x 208 outside a standard frame (4-pixel borders, 27-pixel title bar).
    ui::setClientSize(window_, 361, 177);
    const DWORD box = WS_TABSTOP | BS_AUTOCHECKBOX;
    ui::addControl(window_, L"Button", L"登录到控制台", box, kFrameLeft + 32, kFrameTop + 24, 96, 16, kConsoleId);
    ui::addControl(window_, L"Button", L"清除远程桌面记录", box, kFrameLeft + 32, kFrameTop + 48, 120, 16, kClearId);
    ui::addControl(window_, L"Button", L"启用程序密码", box, kFrameLeft + 32, kFrameTop + 72, 120, 16, kPasswordId);
    link_ = ui::addControl(window_, L"Static", L"修改密码", SS_LEFT | SS_NOPREFIX | SS_NOTIFY, kFrameLeft + 184,
                           kFrameTop + 72, 56, 16, kLinkId);
    SetWindowLongPtrW(link_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    staticProcedure_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(link_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SettingsWindow::linkProcedure)));
    // Enter is "确定" (unless another button has the focus, as with any focused button); Esc is "取消".
    ui::addControl(window_, L"Button", L"确定", WS_TABSTOP | BS_DEFPUSHBUTTON, kFrameLeft + 168, kFrameTop + 120, 64,
                   24, IDOK);
    ui::addControl(window_, L"Button", L"取消", WS_TABSTOP | BS_PUSHBUTTON, kFrameLeft + 248, kFrameTop + 120, 64, 24,
                   IDCANCEL);
    ui::addControl(window_, L"Button", L"设置", BS_GROUPBOX, kFrameLeft, kFrameTop, 336, 160, kFrameId);
    ui::applyDialogFont(window_);
    ui::centreOver(window_, GetWindow(window_, GW_OWNER));
}

void SettingsWindow::onCreated() {
    CheckDlgButton(window_, kConsoleId, shownAsOn(SettingsFile::read(kConsoleKey)) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window_, kClearId, shownAsOn(SettingsFile::read(kClearKey)) ? BST_CHECKED : BST_UNCHECKED);
    const std::optional<Text> password = SettingsFile::readIfReadable(kPasswordKey);
    passwordRead_ = password.has_value();
    const bool hasPassword = !password.value_or(Text()).empty();
    CheckDlgButton(window_, kPasswordId, hasPassword ? BST_CHECKED : BST_UNCHECKED);
    // Nothing shows the link again while this window is open.
    if (!hasPassword) ShowWindow(link_, SW_HIDE);
}

void SettingsWindow::onOk() {
    SettingsFile::write(kConsoleKey, IsDlgButtonChecked(window_, kConsoleId) == BST_CHECKED ? "1" : "0");
    SettingsFile::write(kClearKey, IsDlgButtonChecked(window_, kClearId) == BST_CHECKED ? "1" : "0");
    if (!passwordBoxChecked() && passwordRead_) SettingsFile::write(kPasswordKey, {});
    EndDialog(window_, IDOK);
}

void SettingsWindow::onCancel() { EndDialog(window_, IDCANCEL); }

bool SettingsWindow::passwordBoxChecked() const { return IsDlgButtonChecked(window_, kPasswordId) == BST_CHECKED; }

void SettingsWindow::uncheckPasswordBox() { CheckDlgButton(window_, kPasswordId, BST_UNCHECKED); }

void SettingsWindow::closeWindow() { onCancel(); }

INT_PTR SettingsWindow::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            window_ = window;
            build();
            onCreated();
            return TRUE;  // the focus goes to the first box
        case WM_CTLCOLORSTATIC: {
            if (reinterpret_cast<HWND>(lParam) != link_) return FALSE;
            auto* dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, RGB(255, 0, 0));
            SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    onOk();
                    return TRUE;
                case IDCANCEL:
                    onCancel();
                    return TRUE;
                case kPasswordId:
                    // BN_CLICKED comes from the user's mouse or keys, never from CheckDlgButton.
                    if (HIWORD(wParam) == BN_CLICKED) ProgramPassword::onEnableToggled(dialogs_, *this);
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

// The link acts on the left button's release over it; where the press began, the position and
// the keys held do not matter.
LRESULT CALLBACK SettingsWindow::linkProcedure(HWND link, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<SettingsWindow*>(GetWindowLongPtrW(link, GWLP_USERDATA));
    switch (message) {
        case WM_SETCURSOR:
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        case WM_LBUTTONUP: {
            const LRESULT result = CallWindowProcW(self->staticProcedure_, link, message, wParam, lParam);
            RECT area;
            GetClientRect(link, &area);
            const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (PtInRect(&area, at)) ProgramPassword::onChangeLink(self->dialogs_, *self);
            return result;
        }
        default:
            return CallWindowProcW(self->staticProcedure_, link, message, wParam, lParam);
    }
}
