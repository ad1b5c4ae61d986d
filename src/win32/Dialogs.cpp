#include <windows.h>

#include "win32/Dialogs.h"

#include <array>
#include <string>

#include <string_view>

#include "screens/Boxes.h"
#include "win32/MainWindow.h"
#include "win32/Ui.h"

namespace {

constexpr int kPromptId = 100;
constexpr int kEditId = 101;

// The height of `text` in the dialog font, wrapped at `width`: both in 96-DPI pixels, the text
// measured at the window's DPI.
int textHeight(HWND window, const std::wstring& text, int width) {
    const int dpi = ui::dpiOf(window);
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, ui::dialogFont(dpi));
    RECT area{0, 0, ui::scale(width, dpi), 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return (area.bottom * ui::kDesignDpi + dpi - 1) / dpi;
}

// Enumeration callbacks are stdcall on 32-bit Windows, which a lambda cannot be.
BOOL CALLBACK findMainWindow(HWND window, LPARAM out) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (std::wstring_view(name) != MainWindow::kClassName) return TRUE;
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
}

// The main window of this program, which owns its boxes; none before it exists.
HWND mainWindow() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findMainWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// A box goes over the main window, or over the modal window open on it, which stays disabled
// below the box. Before the window shows (the password gate), the box has no owner.
HWND boxOwner() {
    HWND main = mainWindow();
    if (main == nullptr || !IsWindowVisible(main)) return nullptr;
    HWND popup = GetLastActivePopup(main);
    return popup != nullptr && IsWindowVisible(popup) ? popup : main;
}

// Both boxes' dialog procedure: built on WM_INITDIALOG (which sets the focus itself), read at
// "确定" (IDOK, also Enter), closed by either button ("取消" is IDCANCEL, also Esc).
template <class Box>
INT_PTR handleBox(Box& shown, HWND box, UINT message, WPARAM wParam) {
    if (message == WM_INITDIALOG) {
        shown.build(box);
        return FALSE;
    }
    const int id = LOWORD(wParam);
    if (message != WM_COMMAND || (id != IDOK && id != IDCANCEL)) return FALSE;
    if (id == IDOK) shown.accept(box);
    EndDialog(box, id);
    return TRUE;
}

class InputBox {
public:
    InputBox(std::wstring prompt, std::wstring title, std::wstring initial, bool masked)
        : prompt_(std::move(prompt)), title_(std::move(title)), initial_(std::move(initial)), masked_(masked) {}

    bool confirmed() const { return confirmed_; }
    const std::wstring& text() const { return text_; }

    INT_PTR handle(HWND box, UINT message, WPARAM wParam, LPARAM) {
        return handleBox(*this, box, message, wParam);
    }

    void accept(HWND box) {
        text_ = ui::windowText(GetDlgItem(box, kEditId));
        confirmed_ = true;
    }

    void build(HWND box) {
        SetWindowTextW(box, title_.c_str());
        // The prompt may run over several lines (an imported host's address and account): the box
        // grows to show all of it.
        const Boxes::InputLayout layout = Boxes::inputLayout(textHeight(box, prompt_, Boxes::kPromptWidth));
        ui::setClientSize(box, layout.clientWidth, layout.clientHeight);
        ui::addControl(box, L"Static", prompt_.c_str(), SS_LEFT | SS_NOPREFIX, layout.prompt, kPromptId);
        HWND edit =
            ui::addControl(box, L"Edit", initial_.c_str(),
                           WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | (masked_ ? ES_PASSWORD : 0), layout.edit, kEditId);
        ui::addControl(box, L"Button", layout.ok, Bounds{}, WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
        ui::addControl(box, L"Button", layout.cancel, Bounds{}, WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);
        ui::applyDialogFont(box);
        ui::centreOver(box, GetWindow(box, GW_OWNER));
        SendMessageW(edit, EM_SETSEL, 0, -1);
        // At start-up no window of the program is active yet: the box takes the keyboard itself.
        SetForegroundWindow(box);
        SetFocus(edit);
    }

private:
    std::wstring prompt_;
    std::wstring title_;
    std::wstring initial_;
    bool masked_;
    bool confirmed_ = false;
    std::wstring text_;
};

// The host's form; its edits have the IDs kFirstFieldId and on, in the layout's order.
constexpr int kFirstFieldId = 110;

class HostForm {
public:
    explicit HostForm(Dialogs::HostFields fields) : fields_(std::move(fields)) {}

    bool confirmed() const { return confirmed_; }
    const Dialogs::HostFields& fields() const { return fields_; }

    INT_PTR handle(HWND box, UINT message, WPARAM wParam, LPARAM) {
        return handleBox(*this, box, message, wParam);
    }

    void accept(HWND box) {
        for (int row = 0; row < 4; ++row) {
            const std::wstring typed = ui::windowText(GetDlgItem(box, kFirstFieldId + row));
            *slots()[row] = std::u16string(typed.begin(), typed.end());
        }
        confirmed_ = true;
    }

    void build(HWND box) {
        const Boxes::HostFormLayout& layout = Boxes::hostFormLayout();
        SetWindowTextW(box, ui::wide(Boxes::title(layout.title)).c_str());
        ui::setClientSize(box, layout.clientWidth, layout.clientHeight);
        HWND first = nullptr;
        for (int row = 0; row < 4; ++row) {
            ui::addControl(box, L"Static", ui::wide(layout.labels[row].caption).c_str(), SS_LEFT | SS_NOPREFIX,
                           layout.labels[row].bounds);
            const std::u16string& value = *slots()[row];
            HWND edit = ui::addControl(box, L"Edit", std::wstring(value.begin(), value.end()).c_str(),
                                       WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, layout.edits[row], kFirstFieldId + row);
            if (row == 0) first = edit;
        }
        ui::addControl(box, L"Button", layout.ok, Bounds{}, WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
        ui::addControl(box, L"Button", layout.cancel, Bounds{}, WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);
        ui::applyDialogFont(box);
        ui::centreOver(box, GetWindow(box, GW_OWNER));
        SendMessageW(first, EM_SETSEL, 0, -1);
        SetForegroundWindow(box);
        SetFocus(first);
    }

private:
    std::array<std::u16string*, 4> slots() {
        return {&fields_.host, &fields_.port, &fields_.account, &fields_.abstract};
    }

    Dialogs::HostFields fields_;
    bool confirmed_ = false;
};

}  // namespace

void WindowDialogs::message(const Text& text) {
    HWND owner = boxOwner();
    // Without an owner to come up over, the box comes to the front itself.
    MessageBoxW(owner, ui::wide(text).c_str(), ui::wide(Boxes::title()).c_str(),
                MB_OK | (owner ? 0 : MB_SETFOREGROUND));
}

bool WindowDialogs::ask(const Text& question) {
    HWND owner = boxOwner();
    return MessageBoxW(owner, ui::wide(question).c_str(), ui::wide(Boxes::title()).c_str(),
                       MB_OKCANCEL | MB_DEFBUTTON2 | (owner ? 0 : MB_SETFOREGROUND)) == IDOK;
}

Dialogs::Input WindowDialogs::input(const Text& prompt, const Text& title, const Text& initial, bool masked) {
    InputBox box(ui::wide(prompt), ui::wide(Boxes::title(title)), ui::wide(initial), masked);
    ui::runModal(boxOwner(), box);
    if (!box.confirmed()) return {};
    return {true, ui::narrow(box.text())};
}

std::optional<Dialogs::HostFields> WindowDialogs::editHost(const HostFields& fields) {
    HostForm form(fields);
    ui::runModal(boxOwner(), form);
    if (!form.confirmed()) return std::nullopt;
    return form.fields();
}
