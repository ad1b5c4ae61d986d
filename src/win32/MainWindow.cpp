#include "win32/MainWindow.h"

#include <commctrl.h>

#include "win32/AboutWindow.h"
#include "win32/Banner.h"
#include "win32/BusyWindowWait.h"
#include "win32/HostList.h"
#include "win32/Resources.h"
#include "win32/SettingsWindow.h"
#include "win32/Ui.h"
#include "win32/WindowDispatcher.h"

namespace {

constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The six buttons take the ids from kFirstButtonId on, in the layout's order.
enum ControlId : int { kHostListId = 1000, kHostGroupId, kStatusBarId, kFirstButtonId };
constexpr UINT_PTR kPingTimerId = 1;
// A double-click's login runs once the list has handled the click, as any other command does.
constexpr UINT kDoubleClickLogin = WM_APP + 2;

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

MainWindow::MainWindow(Dialogs& dialogs) : dialogs_(dialogs) {
    registerClass();
    const MainScreen::Layout& layout = MainScreen::layout();
    RECT frame{0, 0, layout.clientWidth, layout.clientHeight};
    AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    // The title is empty until the start-up sequence sets it.
    window_ = CreateWindowExW(0, kClassName, L"", kStyle, layout.left, layout.top, frame.right - frame.left,
                              frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindow::procedure));
    dispatcher_ = std::make_unique<WindowDispatcher>();
    screen_ = std::make_unique<MainScreen>(*this, *dispatcher_, dialogs_);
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
    const int listLeft = group.left + list.left;
    const int listTop = group.top + list.top;
    hostList_ =
        std::make_unique<HostList>(screen_->hostList(), window_,
                                   RECT{listLeft, listTop, listLeft + list.width, listTop + list.height}, kHostListId);
    for (std::size_t i = 0; i < layout.buttons.size(); ++i)
        ui::addControl(window_, L"Button", layout.buttons[i].control, group, WS_TABSTOP | BS_PUSHBUTTON,
                       kFirstButtonId + static_cast<int>(i));
    ui::addControl(window_, L"Button", layout.hostGroup, Bounds{}, BS_GROUPBOX, kHostGroupId);

    // Never written: it stays empty for the whole run.
    statusBar_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusBarId)), GetModuleHandleW(nullptr),
                                 nullptr);
    SendMessageW(statusBar_, SB_SETMINHEIGHT, layout.statusBarHeight, 0);
    SendMessageW(statusBar_, WM_SIZE, 0, 0);
    ui::applyDialogFont(window_);
}

void MainWindow::setTitle(const Text& title) { SetWindowTextW(window_, ui::wide(title).c_str()); }

void MainWindow::fitBanner(int height) {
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
        SettingsWindow::open(window_, dialogs_);
    else
        AboutWindow::open(window_);
}

void MainWindow::run(MainCommand command) {
    BusyWindowWait busy(window_);
    screen_->run(command, busy, busy);
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self != nullptr ? self->handle(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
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
            // Anywhere inside the list, rows or empty space alike; a disabled list gets no clicks.
            if (header->code == NM_DBLCLK) PostMessageW(window_, kDoubleClickLogin, 0, 0);
            return 0;
        }
        case kDoubleClickLogin:
            if (IsWindowEnabled(window_) && IsWindowEnabled(hostList_->handle())) run(MainCommand::NormalLogin);
            return 0;
        case WM_TIMER:
            if (wParam == kPingTimerId) screen_->onTick();
            return 0;
        case WM_CLOSE:
            // The close box is refused while a command waits; the program never refuses it otherwise.
            if (!BusyWindowWait::holds(window_)) DestroyWindow(window_);
            return 0;
        case WM_ENDSESSION:
            // The session ends without a close: the exit cleanup still runs.
            if (wParam) DestroyWindow(window_);
            return 0;
        case WM_DESTROY:
            // The exit cleanup, and from here on no sweep result reaches the list.
            screen_->onDestroying();
            dispatcher_.reset();
            if (!screen_->refusedAtStartup()) PostQuitMessage(0);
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
