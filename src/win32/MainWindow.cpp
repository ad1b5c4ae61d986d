#include "win32/MainWindow.h"

#include <commctrl.h>

#include "hosts/HostCommands.h"
#include "monitor/PingMonitor.h"
#include "sessions/HostImporter.h"
#include "sessions/SessionLauncher.h"
#include "shell/Startup.h"
#include "win32/AboutWindow.h"
#include "win32/Banner.h"
#include "win32/BusyWindowWait.h"
#include "win32/HostList.h"
#include "win32/Resources.h"
#include "win32/SettingsWindow.h"
#include "win32/Ui.h"
#include "win32/WindowDispatcher.h"

namespace {

// The design's window is 470 x 379 outside a standard frame (4-pixel borders, 27-pixel title
// bar); the client area is what the layout fixes.
constexpr int kClientWidth = 462;
constexpr int kClientHeight = 348;
constexpr int kStatusBarHeight = 20;
constexpr int kBannerHeight = 90;
constexpr int kFirstPingPeriod = 10;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The group's origin in the window; the list and the buttons are placed from it.
constexpr int kGroupLeft = 8;
constexpr int kGroupTop = 96;

enum ControlId : int {
    kHostListId = 1000,
    kNormalLoginId,
    kForcedLoginId,
    kAddHostId,
    kDeleteHostId,
    kSettingsId,
    kAboutId,
    kHostGroupId,
    kStatusBarId,
};
constexpr UINT_PTR kPingTimerId = 1;
// A double-click's login runs once the list has handled the click, as any other command does.
constexpr UINT kDoubleClickLogin = WM_APP + 2;

struct ButtonShown {
    int id;
    const wchar_t* caption;
};
// One row without gaps, 72 apart.
constexpr ButtonShown kButtons[] = {
    {kNormalLoginId, L"普通登陆"}, {kForcedLoginId, L"强制登陆"}, {kAddHostId, L"添加主机"},
    {kDeleteHostId, L"删除主机"},  {kSettingsId, L"系统设置"},    {kAboutId, L"关于软件"},
};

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

MainWindow::MainWindow(platform::Dialogs& dialogs) : dialogs_(dialogs) {
    registerClass();
    RECT frame{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    // The title is empty until the start-up sequence sets it.
    window_ = CreateWindowExW(0, kClassName, L"", kStyle, 50, 50, frame.right - frame.left, frame.bottom - frame.top,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindow::procedure));
    dispatcher_ = std::make_unique<WindowDispatcher>();
    build();
    onCreated();
}

MainWindow::~MainWindow() {
    if (!destroyed_) DestroyWindow(window_);
}

void MainWindow::build() {
    banner_ = banner::create(window_);

    // Children come before the group box, which lies beneath them.
    hostList_ = std::make_unique<HostList>(
        window_, RECT{kGroupLeft + 8, kGroupTop + 24, kGroupLeft + 8 + 432, kGroupTop + 24 + 152}, kHostListId);
    int left = kGroupLeft + 8;
    for (const ButtonShown& button : kButtons) {
        ui::addControl(window_, L"Button", button.caption, WS_TABSTOP | BS_PUSHBUTTON, left, kGroupTop + 184, 72, 24,
                       button.id);
        left += 72;
    }
    ui::addControl(window_, L"Button", L"远程主机", BS_GROUPBOX, kGroupLeft, kGroupTop, 448, 224, kHostGroupId);

    // Never written: it stays empty for the whole run.
    statusBar_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusBarId)), GetModuleHandleW(nullptr),
                                 nullptr);
    SendMessageW(statusBar_, SB_SETMINHEIGHT, kStatusBarHeight, 0);
    SendMessageW(statusBar_, WM_SIZE, 0, 0);
    ui::applyDialogFont(window_);

    // The design's period runs from the window's creation; the start-up sequence shortens it.
    setPingPeriod(PingMonitor::kRearmPeriodMs);
    pingMonitor_ = std::make_unique<PingMonitor>(
        *hostList_, [this](int milliseconds) { setPingPeriod(milliseconds); }, *dispatcher_, dialogs_);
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

// The start-up sequence, strictly in this order; only the password gate may stop it.
void MainWindow::onCreated() {
    // 1. The title.
    SetWindowTextW(window_, L"Corvalt终端服务管理器1.00");

    // 2. The banner takes the window's width, then 90 pixels of height.
    RECT client;
    GetClientRect(window_, &client);
    RECT bannerArea;
    GetWindowRect(banner_, &bannerArea);
    SetWindowPos(banner_, nullptr, 0, 0, client.right, bannerArea.bottom - bannerArea.top, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowPos(banner_, nullptr, 0, 0, client.right, kBannerHeight, SWP_NOMOVE | SWP_NOZORDER);

    // 3 to 8: paths, the password gate, the carried database, the list. Refused at the gate,
    // nothing below runs and no tick comes; the entry sees refusedAtStartup() and ends the program
    // with exit code 0.
    BusyWindowWait busy(window_);
    if (!runStartupSequence(dialogs_, *hostList_, &busy)) {
        refusedAtStartup_ = true;
        setPingPeriod(0);
        return;
    }

    // 9. The first ping sweep at once.
    setPingPeriod(kFirstPingPeriod);
}

void MainWindow::onDestroying() {
    // A refused gate ends the program on the spot: whoever failed it wipes nothing.
    if (!refusedAtStartup_) runShutdown(*hostList_);
}

void MainWindow::normalLogin() {
    BusyWindowWait busy(window_);
    NormalLogin(*hostList_, dialogs_, &busy);
}

void MainWindow::onCommand(int id) {
    switch (id) {
        case kNormalLoginId:
            normalLogin();
            break;
        case kForcedLoginId: {
            BusyWindowWait busy(window_);
            ForcedLogin(*hostList_, dialogs_, &busy);
            break;
        }
        case kAddHostId: {
            BusyWindowWait wait(window_);
            ImportHost(*hostList_, dialogs_, &wait, &wait);
            break;
        }
        case kDeleteHostId: {
            BusyWindowWait busy(window_);
            DeleteHost(*hostList_, dialogs_, &busy);
            break;
        }
        case kSettingsId:
            SettingsWindow::open(window_, dialogs_);
            break;
        case kAboutId:
            AboutWindow::open(window_);
            break;
        default:
            break;
    }
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self != nullptr ? self->handle(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED && lParam != 0) onCommand(LOWORD(wParam));
            return 0;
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
            if (IsWindowEnabled(window_) && IsWindowEnabled(hostList_->handle())) normalLogin();
            return 0;
        case WM_TIMER:
            if (wParam == kPingTimerId && pingMonitor_) pingMonitor_->onTick();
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
            KillTimer(window_, kPingTimerId);
            onDestroying();
            // No sweep result reaches the list from here on.
            pingMonitor_.reset();
            dispatcher_.reset();
            if (!refusedAtStartup_) PostQuitMessage(0);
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
