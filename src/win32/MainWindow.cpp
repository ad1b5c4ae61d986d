#include "win32/MainWindow.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cstring>

#include "win32/AboutWindow.h"
#include "win32/Banner.h"
#include "win32/BusyWait.h"
#include "win32/HostList.h"
#include "win32/Resources.h"
#include "win32/SettingsWindow.h"
#include "win32/Ui.h"
#include "win32/Dispatcher.h"

namespace {

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

// The six buttons take the ids from kFirstButtonId on, in the layout's order.
enum ControlId : int { kHostListId = 1000, kHostGroupId, kStatusBarId, kFilterFieldId, kFirstButtonId = 1010 };
constexpr UINT_PTR kPingTimerId = 1;
// A double-click's (or Enter's) login runs once the list has handled the click, as any other
// command does.
constexpr UINT kListActivated = WM_APP + 2;
constexpr UINT kListDeleted = WM_APP + 3;  // the Delete key in the list, likewise
constexpr UINT kListEdit = WM_APP + 4;  // F2 in the list, likewise

void registerClass() {
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kEmblemIconId));
        windowClass.hIconSm = static_cast<HICON>(LoadImageW(windowClass.hInstance, MAKEINTRESOURCEW(kEmblemIconId),
                                                            IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                            GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = MainWindow::kClassName;
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

}  // namespace

MainWindow::MainWindow(Dialogs& dialogs) {
    registerClass();
    const MainScreen::Layout& layout = MainScreen::layout();
    // The title is empty until the start-up sequence sets it. Its DPI is known once it exists.
    window_ = CreateWindowExW(0, kClassName, L"", kStyle, layout.left, layout.top, 0, 0, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    SetWindowPos(window_, nullptr, ui::scale(window_, layout.left), ui::scale(window_, layout.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ui::setClientSize(window_, layout.clientWidth, layout.clientHeight);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindow::procedure));
    dispatcher_ = std::make_unique<WindowDispatcher>();
    screen_ = std::make_unique<MainScreen>(*this, *dispatcher_, dialogs);
    build();
    BusyWindowWait busy(window_);
    screen_->onCreated(busy);
}

MainWindow::~MainWindow() {
    if (!destroyed_) DestroyWindow(window_);
}

void MainWindow::build() {
    const MainScreen::Layout& layout = MainScreen::layout();
    banner_ = banner::create(window_);

    // Children of the group are placed from its origin; they come before the group box, which
    // lies beneath them.
    const Bounds& group = layout.hostGroup.bounds;
    const Bounds& list = layout.hostList;
    hostList_ = std::make_unique<HostList>(screen_->hostList(), window_,
                                           Bounds{group.left + list.left, group.top + list.top, list.width, list.height},
                                           kHostListId);
    for (std::size_t i = 0; i < layout.buttons.size(); ++i)
        ui::addControl(window_, L"Button", layout.buttons[i].control, group, WS_TABSTOP | BS_PUSHBUTTON,
                       kFirstButtonId + static_cast<int>(i));
    ui::addControl(window_, L"Button", layout.hostGroup, Bounds{}, BS_GROUPBOX, kHostGroupId);

    // The list's filter lies over the status bar's left half, shown while it is open; the bar is
    // empty otherwise, and says how many hosts show while a filter is on.
    const int barHeight = layout.statusBarHeight;
    filterField_ = ui::addControl(window_, L"Edit", L"", WS_CLIPSIBLINGS | WS_BORDER | ES_AUTOHSCROLL, 2,
                                  layout.clientHeight - barHeight + 2, layout.clientWidth / 2, barHeight - 3,
                                  kFilterFieldId);
    ShowWindow(filterField_, SW_HIDE);
    statusBar_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, window_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusBarId)), GetModuleHandleW(nullptr),
                                 nullptr);
    SetWindowSubclass(hostList_->handle(), &MainWindow::keysOf, 0, reinterpret_cast<DWORD_PTR>(this));
    SetWindowSubclass(filterField_, &MainWindow::keysOf, 0, reinterpret_cast<DWORD_PTR>(this));
    hostList_->onShownChanged([this] {
        const Text shown = screen_->hostList().shownCount();
        // Two tabs put the text at the bar's right end.
        const std::wstring text = shown.empty() ? std::wstring() : L"\t\t" + ui::wide(shown);
        SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
    });
    ui::applyDialogFont(window_);
    fitStatusBar();
}

void MainWindow::show() {
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    // The arrow keys move in the list at once.
    SetFocus(hostList_->handle());
}

void MainWindow::fitStatusBar() {
    SendMessageW(statusBar_, SB_SETMINHEIGHT, ui::scale(window_, MainScreen::layout().statusBarHeight), 0);
    SendMessageW(statusBar_, WM_SIZE, 0, 0);
}

// The core's rule for the client area as it is now; the banner and the status bar take its width.
void MainWindow::place() {
    RECT client;
    GetClientRect(window_, &client);
    const int dpi = ui::dpiOf(window_);
    const MainScreen::Placed placed =
        MainScreen::layoutFor(ui::unscale(client.right, dpi), ui::unscale(client.bottom, dpi));
    const Bounds& group = placed.hostGroup;
    ui::placeAt(GetDlgItem(window_, kHostGroupId), group);
    const Bounds& list = placed.hostList;
    ui::placeAt(hostList_->handle(), {group.left + list.left, group.top + list.top, list.width, list.height});
    for (std::size_t i = 0; i < placed.buttons.size(); ++i) {
        const Bounds& button = placed.buttons[i];
        ui::placeAt(GetDlgItem(window_, kFirstButtonId + static_cast<int>(i)),
                    {group.left + button.left, group.top + button.top, button.width, button.height});
    }
    const int barHeight = MainScreen::layout().statusBarHeight;
    ui::placeAt(filterField_,
                {2, placed.clientHeight - barHeight + 2, placed.clientWidth / 2, barHeight - 3});
    SendMessageW(statusBar_, WM_SIZE, 0, 0);
    if (bannerHeight_ > 0) fitBanner(bannerHeight_);
    // The window's background is erased under its children too: they all draw again.
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void MainWindow::followDpi(LPARAM suggested) {
    ui::followDpi(window_, suggested);
    hostList_->fitColumns();
    fitStatusBar();
    if (bannerHeight_ > 0) fitBanner(bannerHeight_);
}

void MainWindow::setTitle(const Text& title) { SetWindowTextW(window_, ui::wide(title).c_str()); }

void MainWindow::fitBanner(int height) {
    bannerHeight_ = height;
    height = ui::scale(window_, height);
    RECT client;
    GetClientRect(window_, &client);
    RECT bannerArea;
    GetWindowRect(banner_, &bannerArea);
    SetWindowPos(banner_, nullptr, 0, 0, client.right, bannerArea.bottom - bannerArea.top, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowPos(banner_, nullptr, 0, 0, client.right, height, SWP_NOMOVE | SWP_NOZORDER);
}

void MainWindow::setPingPeriod(int milliseconds) {
    if (milliseconds <= 0) {
        KillTimer(window_, kPingTimerId);
        pingPeriod_ = 0;
    } else {
        SetTimer(window_, kPingTimerId, static_cast<UINT>(milliseconds), nullptr);
        pingPeriod_ = milliseconds;
    }
}

void MainWindow::openModal(ModalWindow window) {
    if (window == ModalWindow::Settings)
        SettingsWindow::open(window_, screen_->dialogs());
    else
        AboutWindow::open(window_);
}

LRESULT CALLBACK MainWindow::keysOf(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR self) {
    auto* window = reinterpret_cast<MainWindow*>(self);
    if (control == window->filterField_) {
        if (message == WM_KEYDOWN && wParam == VK_DOWN) {
            SetFocus(window->hostList_->handle());
            return 0;
        }
    } else if (message == WM_CHAR) {
        // Ctrl+A, Ctrl+F, or a printable character typed in the list.
        const wchar_t typed = static_cast<wchar_t>(wParam);
        if (typed == 0x01) {  // Ctrl+A
            window->hostList_->selectAll();
            return 0;
        }
        if (typed == 0x06) {
            window->openFilter({});
            return 0;
        }
        if (typed > L' ' && typed != 0x7F) {
            window->openFilter(std::wstring(1, typed));
            return 0;
        }
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

void MainWindow::openFilter(const std::wstring& typed) {
    SetWindowPos(filterField_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetFocus(filterField_);
    if (typed.empty()) {
        SendMessageW(filterField_, EM_SETSEL, 0, -1);
        return;
    }
    SendMessageW(filterField_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(typed.c_str()));
}

void MainWindow::closeFilter() {
    SetWindowTextW(filterField_, L"");
    screen_->hostList().setFilter({});
    ShowWindow(filterField_, SW_HIDE);
    SetFocus(hostList_->handle());
}

void MainWindow::copyText(const Text& text) {
    std::wstring lines;
    for (wchar_t c : ui::wide(text)) lines += c == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, c);
    if (!OpenClipboard(window_)) return;
    EmptyClipboard();
    const std::size_t bytes = (lines.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        std::memcpy(GlobalLock(memory), lines.c_str(), bytes);
        GlobalUnlock(memory);
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    }
    CloseClipboard();
}

void MainWindow::openListMenu(POINT at) {
    HWND list = hostList_->handle();
    if (at.x == -1 && at.y == -1) {
        // From the keyboard: under the focused row, else the list's corner.
        RECT row{};
        const int focused = ListView_GetNextItem(list, -1, LVNI_FOCUSED);
        if (focused < 0 || !ListView_GetItemRect(list, focused, &row, LVIR_LABEL)) row = {};
        at = {row.left + ui::scale(list, 8), row.bottom};
        ClientToScreen(list, &at);
    }
    const auto& entries = MainScreen::layout().listMenu;
    HMENU menu = CreatePopupMenu();
    for (std::size_t i = 0; i < entries.size(); ++i)
        AppendMenuW(menu, MF_STRING, i + 1, ui::wide(entries[i].caption).c_str());
    const UINT chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, window_, nullptr);
    DestroyMenu(menu);
    if (chosen >= 1 && chosen <= entries.size()) run(entries[chosen - 1].command);
}

void MainWindow::run(MainCommand command) {
    BusyWindowWait busy(window_);
    screen_->run(command, busy);
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self != nullptr ? self->handle(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            // Enter in the list: the dialog keys make it IDOK without a control, and it logs in to
            // the selected host as a double-click does.
            // Enter in the filter field logs in to the selected match; Esc clears and closes it.
            if (LOWORD(wParam) == IDOK && lParam == 0) {
                if (GetFocus() == hostList_->handle() || GetFocus() == filterField_)
                    PostMessageW(window_, kListActivated, 0, 0);
                return 0;
            }
            if (LOWORD(wParam) == IDCANCEL && lParam == 0) {
                if (IsWindowVisible(filterField_)) closeFilter();
                return 0;
            }
            if (LOWORD(wParam) == kFilterFieldId) {
                if (HIWORD(wParam) == EN_CHANGE) screen_->hostList().setFilter(ui::narrow(ui::windowText(filterField_)));
                return 0;
            }
            const int button = LOWORD(wParam) - kFirstButtonId;
            const auto& buttons = MainScreen::layout().buttons;
            if (HIWORD(wParam) == BN_CLICKED && lParam != 0 && button >= 0 && button < static_cast<int>(buttons.size()))
                run(buttons[button].command);
            return 0;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->idFrom != kHostListId) break;
            if (header->code == LVN_GETDISPINFOW) {
                hostList_->onGetDisplayInfo(*reinterpret_cast<NMLVDISPINFOW*>(lParam));
                return 0;
            }
            if (header->code == LVN_KEYDOWN) {
                const WORD key = reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey;
                const bool plain = GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_MENU) >= 0;
                if (key == VK_DELETE && plain) PostMessageW(window_, kListDeleted, 0, 0);
                if (key == VK_F2) PostMessageW(window_, kListEdit, 0, 0);
                return 0;
            }
            if (header->code == LVN_COLUMNCLICK) {
                hostList_->onColumnClick(*reinterpret_cast<const NMLISTVIEW*>(lParam));
                return 0;
            }
            if (header->code == LVN_GETINFOTIPW) {
                hostList_->onGetInfoTip(*reinterpret_cast<NMLVGETINFOTIPW*>(lParam));
                return 0;
            }
            // Anywhere inside the list, rows or empty space alike; a disabled list gets no clicks.
            if (header->code == NM_DBLCLK) PostMessageW(window_, kListActivated, 0, 0);
            return 0;
        }
        case WM_CONTEXTMENU:
            if (reinterpret_cast<HWND>(wParam) != hostList_->handle()) break;
            openListMenu({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        case kListActivated:
            if (IsWindowEnabled(window_) && IsWindowEnabled(hostList_->handle())) run(MainScreen::kListActivation);
            return 0;
        case kListDeleted:
            if (IsWindowEnabled(window_) && IsWindowEnabled(hostList_->handle())) run(MainScreen::kListDelete);
            return 0;
        case kListEdit:
            if (IsWindowEnabled(window_) && IsWindowEnabled(hostList_->handle())) run(MainScreen::kListEdit);
            return 0;
        case WM_ACTIVATE:
            // The focus leaves with the window (to a modal window, another program) and comes back
            // to where it was, as in a dialog; the list the first time.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus != nullptr && IsChild(window_, focus)) focus_ = focus;
            } else {
                SetFocus(focus_ != nullptr && IsWindow(focus_) ? focus_ : hostList_->handle());
            }
            return 0;
        case WM_GETMINMAXINFO: {
            // The designed size is the smallest.
            const MainScreen::Layout& layout = MainScreen::layout();
            const SIZE smallest = ui::frameSize(window_, layout.clientWidth, layout.clientHeight);
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {smallest.cx, smallest.cy};
            return 0;
        }
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED && hostList_ != nullptr) place();
            return 0;
        case WM_DPICHANGED:
            followDpi(lParam);
            return 0;
        case WM_TIMER:
            if (wParam == kPingTimerId) screen_->onTick();
            return 0;
        case WM_SYSCOMMAND:
            // The close box (and Alt+F4) is refused while a command waits; never otherwise.
            if ((wParam & 0xFFF0) == SC_CLOSE && BusyWindowWait::holds(window_)) return 0;
            break;
        case WM_CLOSE:
            // The close box past its refusal, or a request from outside (a task manager, another
            // program). Returns only when nothing is under way.
            screen_->onCloseRequested();
            DestroyWindow(window_);
            return 0;
        case WM_ENDSESSION:
            // The session ends without a close.
            if (!wParam) return 0;
            screen_->onCloseRequested();
            DestroyWindow(window_);
            return 0;
        case WM_DESTROY:
            // From here on no sweep result reaches the list.
            screen_->onDestroying();
            dispatcher_.reset();
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            destroyed_ = true;
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            break;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}
