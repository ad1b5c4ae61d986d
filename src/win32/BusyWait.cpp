#include "win32/BusyWait.h"

#include <set>
#include <thread>

namespace {

std::multiset<HWND>& heldWindows() {
    static std::multiset<HWND> windows;
    return windows;
}

// The message ranges that are not user input: everything but the non-client mouse, the keys and
// the client mouse.
constexpr std::pair<UINT, UINT> kNotInput[] = {
    {0, WM_NCMOUSEMOVE - 1},
    {WM_NCXBUTTONDBLCLK + 1, WM_KEYFIRST - 1},
    {WM_KEYLAST + 1, WM_MOUSEFIRST - 1},
    {WM_MOUSELAST + 1, 0xFFFFFFFF},
};
constexpr std::pair<UINT, UINT> kInput[] = {
    {WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK},
    {WM_KEYFIRST, WM_KEYLAST},
    {WM_MOUSEFIRST, WM_MOUSELAST},
};

bool handleOne() {
    MSG message;
    for (auto [first, last] : kNotInput) {
        if (PeekMessageW(&message, nullptr, first, last, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // Not ours to end: the outer loop sees it again.
                PostQuitMessage(static_cast<int>(message.wParam));
                return false;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
            return true;
        }
    }
    return false;
}

void dropInput() {
    MSG message;
    for (auto [first, last] : kInput)
        while (PeekMessageW(&message, nullptr, first, last, PM_REMOVE)) {
        }
}

}  // namespace

void handleMessagesButInput() {
    while (handleOne()) {
    }
}

BusyWindowWait::BusyWindowWait(HWND window) : window_(window) {}

BusyWindowWait::~BusyWindowWait() {
    if (blocked_) unblock();
}

bool BusyWindowWait::holds(HWND window) { return heldWindows().count(window) != 0; }

void BusyWindowWait::beginClient() { block(); }

void BusyWindowWait::pollClient() { handleMessagesButInput(); }

void BusyWindowWait::endClient() { unblock(); }

void BusyWindowWait::run(const std::function<void()>& work) {
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([&] {
        work();
        SetEvent(done);
    });
    heldWindows().insert(window_);
    const DWORD start = GetTickCount();
    bool busy = false;
    for (;;) {
        DWORD timeout = INFINITE;
        if (!busy) {
            const DWORD elapsed = GetTickCount() - start;
            constexpr DWORD kGrace = kGraceMs;
            timeout = elapsed >= kGrace ? 0 : kGrace - elapsed;
        }
        // Input does not wake the wait: it stays queued until the wait ends.
        const DWORD woken =
            MsgWaitForMultipleObjectsEx(1, &done, timeout, QS_ALLINPUT & ~QS_INPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0) break;
        if (woken == WAIT_TIMEOUT && !busy) {
            busy = true;
            if (!IsWindowVisible(window_)) ShowWindow(window_, SW_SHOW);
            block();
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            continue;
        }
        handleMessagesButInput();
    }
    // The join orders the work's writes before our reads.
    worker.join();
    CloseHandle(done);
    heldWindows().erase(heldWindows().find(window_));
    if (busy) {
        unblock();
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));  // the pointer's next move sets its own
    }
}

void BusyWindowWait::block() {
    blocked_ = true;
    heldWindows().insert(window_);
    EnableWindow(window_, FALSE);
}

void BusyWindowWait::unblock() {
    // Clicks and keys that came during the wait are dropped, not replayed on the window.
    handleMessagesButInput();
    dropInput();
    EnableWindow(window_, TRUE);
    heldWindows().erase(heldWindows().find(window_));
    blocked_ = false;
}
