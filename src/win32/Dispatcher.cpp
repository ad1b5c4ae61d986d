#include "win32/Dispatcher.h"

namespace {

constexpr wchar_t kClassName[] = L"CorvaltDispatcher";
constexpr UINT kWakeUp = WM_APP + 1;
// A sweep of many hosts posts one result per host: the queue is drained in batches so that the
// windows paint in between, and only one wake-up is ever posted (a thread's queue holds no more
// than 10,000 posted messages).
constexpr int kBatch = 256;
// When the thread's queue is full, the wake-up is tried again: by a timer on the GUI thread (which
// must not wait for a queue only it empties), by a short pause elsewhere.
constexpr UINT_PTR kRetryTimer = 1;
constexpr UINT kRetryMs = 10;

}  // namespace

WindowDispatcher::WindowDispatcher() {
    static const ATOM registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &WindowDispatcher::procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        return RegisterClassExW(&windowClass);
    }();
    (void)registered;
    window_ =
        CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

WindowDispatcher::~WindowDispatcher() {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    std::lock_guard lock(mutex_);
    queue_.clear();
}

void WindowDispatcher::post(std::function<void()> work) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        wake = !wakeUpPosted_;
        wakeUpPosted_ = true;
    }
    if (wake) wakeUp();
}

void WindowDispatcher::wakeUp() {
    if (PostMessageW(window_, kWakeUp, 0, 0)) return;
    if (GetWindowThreadProcessId(window_, nullptr) == GetCurrentThreadId()) {
        SetTimer(window_, kRetryTimer, kRetryMs, nullptr);
        return;
    }
    // Only a full queue is worth waiting out; a window that is gone takes no more work.
    while (GetLastError() == ERROR_NOT_ENOUGH_QUOTA) {
        Sleep(kRetryMs);
        if (PostMessageW(window_, kWakeUp, 0, 0)) return;
    }
    // Never left marked as posted: the next piece of work tries again.
    std::lock_guard lock(mutex_);
    wakeUpPosted_ = false;
}

void WindowDispatcher::runQueued() {
    // One at a time from the front, so that work posted while a piece runs keeps its place.
    for (int done = 0;; ++done) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                wakeUpPosted_ = false;
                return;
            }
            if (done == kBatch) break;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
    }
    wakeUp();
}

LRESULT CALLBACK WindowDispatcher::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kRetryTimer) KillTimer(window, kRetryTimer);
    if (message == kWakeUp || (message == WM_TIMER && wParam == kRetryTimer)) {
        if (auto* self = reinterpret_cast<WindowDispatcher*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            self->runQueued();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
