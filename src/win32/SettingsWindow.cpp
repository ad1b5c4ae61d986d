#include "win32/SettingsWindow.h"

#include <algorithm>
#include <string>

#include "win32/Ui.h"

namespace {

// The boxes take the ids from kFirstBoxId on, in the order of SettingsBox.
enum ControlId : int { kLinkId = 100, kFrameId, kFirstBoxId };

int idOf(SettingsBox box) { return kFirstBoxId + static_cast<int>(box); }

SettingsForm::Key keyOf(WPARAM key) {
    if (key == VK_RETURN) return SettingsForm::Key::Enter;
    if (key == VK_SPACE) return SettingsForm::Key::Space;
    return SettingsForm::Key::Other;
}

}  // namespace

void SettingsWindow::open(HWND owner, Dialogs& dialogs) {
    SettingsWindow window(dialogs);
    ui::runModal(owner, window);
}

void SettingsWindow::build() {
    const SettingsForm::Layout& layout = SettingsForm::layout();
    SetWindowTextW(window_, ui::wide(layout.title).c_str());
    ui::setClientSize(window_, layout.clientWidth, layout.clientHeight);
    const DWORD box = WS_TABSTOP | BS_AUTOCHECKBOX;
    for (int i = 0; i < kSettingsBoxes; ++i)
        ui::addControl(window_, L"Button", layout.boxes[i], layout.frame.bounds, box, kFirstBoxId + i);
    // A stop of the Tab key (SettingsForm::onLinkKey).
    link_ = ui::addControl(window_, L"Static", layout.link, layout.frame.bounds,
                           WS_TABSTOP | SS_LEFT | SS_NOPREFIX | SS_NOTIFY, kLinkId);
    SetWindowLongPtrW(link_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    staticProcedure_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(link_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SettingsWindow::linkProcedure)));
    // Enter is "确定" unless another button or the link has the focus; Esc is "取消".
    ui::addControl(window_, L"Button", layout.ok, layout.frame.bounds, WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
    ui::addControl(window_, L"Button", layout.cancel, layout.frame.bounds, WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);
    ui::addControl(window_, L"Button", layout.frame, Bounds{}, BS_GROUPBOX, kFrameId);
    ui::applyDialogFont(window_);
    ui::centreOver(window_, GetWindow(window_, GW_OWNER));
}

bool SettingsWindow::isChecked(SettingsBox box) const { return IsDlgButtonChecked(window_, idOf(box)) == BST_CHECKED; }

void SettingsWindow::setChecked(SettingsBox box, bool checked) {
    CheckDlgButton(window_, idOf(box), checked ? BST_CHECKED : BST_UNCHECKED);
}

void SettingsWindow::hideChangeLink() { ShowWindow(link_, SW_HIDE); }

void SettingsWindow::closeModal(bool saved) { EndDialog(window_, saved ? IDOK : IDCANCEL); }

INT_PTR SettingsWindow::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            window_ = window;
            build();
            form_.onCreated();
            return TRUE;  // the focus goes to the first box
        case WM_CTLCOLORSTATIC: {
            if (reinterpret_cast<HWND>(lParam) != link_) return FALSE;
            auto* dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, ui::ink(Ink::Link));
            SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    form_.onOk();
                    return TRUE;
                case IDCANCEL:
                    form_.onCancel();
                    return TRUE;
                case kFirstBoxId + static_cast<int>(SettingsBox::Password):
                    // BN_CLICKED comes from the user's mouse or keys, never from CheckDlgButton.
                    if (HIWORD(wParam) == BN_CLICKED) form_.onPasswordBoxClicked();
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

// The link acts on the left button's release over it; where the press began, the position and
// the keys held do not matter. From the keyboard it acts as SettingsForm::onLinkKey says while it
// has the focus, which it shows with a dotted frame round its text.
LRESULT CALLBACK SettingsWindow::linkProcedure(HWND link, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<SettingsWindow*>(GetWindowLongPtrW(link, GWLP_USERDATA));
    switch (message) {
        case WM_GETDLGCODE: {
            const auto* keys = reinterpret_cast<const MSG*>(lParam);
            const LRESULT code = CallWindowProcW(self->staticProcedure_, link, message, wParam, lParam);
            if (keys != nullptr && keys->message == WM_KEYDOWN && SettingsForm::linkTakes(keyOf(keys->wParam)))
                return code | DLGC_WANTMESSAGE;
            return code;
        }
        case WM_KEYDOWN:
            if (SettingsForm::linkTakes(keyOf(wParam))) {
                // Bit 30: the key was down already, a repeat.
                self->form_.onLinkKey(keyOf(wParam), (lParam & (1L << 30)) != 0);
                return 0;
            }
            return CallWindowProcW(self->staticProcedure_, link, message, wParam, lParam);
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            const LRESULT result = CallWindowProcW(self->staticProcedure_, link, message, wParam, lParam);
            InvalidateRect(link, nullptr, TRUE);
            return result;
        }
        case WM_PAINT: {
            const LRESULT result = CallWindowProcW(self->staticProcedure_, link, message, wParam, lParam);
            if (GetFocus() == link) {
                HDC dc = GetDC(link);
                HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(link, WM_GETFONT, 0, 0)));
                const std::wstring text = ui::windowText(link);
                RECT area;
                GetClientRect(link, &area);
                RECT around = area;
                DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &around, DT_CALCRECT | DT_NOPREFIX);
                // The frame hugs the text but stays inside the control, which clips it.
                around.right = std::min(around.right + 1, area.right);
                around.bottom = std::min(around.bottom + 1, area.bottom);
                SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
                SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
                DrawFocusRect(dc, &around);
                SelectObject(dc, old);
                ReleaseDC(link, dc);
            }
            return result;
        }
        case WM_SETCURSOR:
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        case WM_LBUTTONUP: {
            const LRESULT result = CallWindowProcW(self->staticProcedure_, link, message, wParam, lParam);
            RECT area;
            GetClientRect(link, &area);
            const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (PtInRect(&area, at)) self->form_.onChangeLink();
            return result;
        }
        default:
            return CallWindowProcW(self->staticProcedure_, link, message, wParam, lParam);
    }
}
