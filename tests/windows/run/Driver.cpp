// Drives the real program's windows from outside, in the same Wine, the way a user would: finds
// windows by their titles and controls by their captions, clicks, types, and reads the host list.
// One command per run; exit code 0 when it did what was asked, 1 when it timed out or found nothing
// (with what it did find on standard error), 2 on bad usage. Output is UTF-8.
//
//   driver wait TITLE                  a visible window with this title exists
//   driver gone TITLE                  no visible window with this title (or box asking it) exists
//   driver click TITLE CAPTION         a button (or check box) of the window, clicked
//   driver checked TITLE CAPTION       prints 1 or 0
//   driver release TITLE CAPTION       the left button pressed and released over a label
//   driver close TITLE                 the window's close box
//   driver message TEXT                a message box showing TEXT (a part of it) exists; its OK is pressed
//   driver input PROMPT TEXT           the input box asking PROMPT (or so titled) gets TEXT and its OK
//                                      is pressed
//   driver cancel PROMPT               the input box asking PROMPT (or so titled) is cancelled
//   driver rows TITLE                  prints the rows of the window's list, columns tab-separated
//   driver select TITLE ROW            selects a row of the window's list
//   driver dialogs                     prints the title and texts of every visible dialog
//
// Every wait gives up after `CORVALT_DRIVER_WAIT` seconds (default 30): only a hang misses it.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

void print(const std::wstring& text) {
    const std::string bytes = utf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

std::wstring textOf(HWND window) {
    wchar_t buffer[1024] = {};
    // WM_GETTEXT is carried across processes by the system; GetWindowTextW would not ask the window.
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000, nullptr);
    return buffer;
}

std::wstring classOf(HWND window) {
    wchar_t buffer[256] = {};
    GetClassNameW(window, buffer, 256);
    return buffer;
}

// Enumeration callbacks are stdcall on 32-bit Windows, which a lambda cannot be.
BOOL CALLBACK collectVisible(HWND window, LPARAM out) {
    if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(out)->push_back(window);
    return TRUE;
}

BOOL CALLBACK collect(HWND window, LPARAM out) {
    reinterpret_cast<std::vector<HWND>*>(out)->push_back(window);
    return TRUE;
}

std::vector<HWND> topWindows() {
    std::vector<HWND> found;
    EnumWindows(collectVisible, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::vector<HWND> children(HWND parent) {
    std::vector<HWND> found;
    EnumChildWindows(parent, collect, reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND windowTitled(const std::wstring& title) {
    for (HWND window : topWindows())
        if (textOf(window) == title) return window;
    return nullptr;
}

HWND childOf(HWND parent, const std::wstring& className, const std::wstring& caption) {
    for (HWND child : children(parent))
        if (_wcsicmp(classOf(child).c_str(), className.c_str()) == 0 && (caption.empty() || textOf(child) == caption))
            return child;
    return nullptr;
}

int waitSeconds() {
    const char* value = std::getenv("CORVALT_DRIVER_WAIT");
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : 30;
}

// Calls `find` every 50 ms until it gives a window or the wait is over.
template <class Find>
HWND waitFor(Find find) {
    const ULONGLONG end = GetTickCount64() + ULONGLONG(waitSeconds()) * 1000;
    for (;;) {
        if (HWND window = find()) return window;
        if (GetTickCount64() > end) return nullptr;
        Sleep(50);
    }
}

void listDialogs() {
    for (HWND window : topWindows()) {
        std::fwprintf(stderr, L"  [%ls] ", classOf(window).c_str());
        std::fputs(utf8(textOf(window)).c_str(), stderr);
        for (HWND child : children(window)) {
            const std::wstring cls = classOf(child);
            if (_wcsicmp(cls.c_str(), L"Static") == 0 || _wcsicmp(cls.c_str(), L"Button") == 0)
                std::fputs((" | " + utf8(textOf(child))).c_str(), stderr);
        }
        std::fputs("\n", stderr);
    }
}

int notFound(const std::wstring& what) {
    std::fputs(("not found: " + utf8(what) + "\nvisible windows:\n").c_str(), stderr);
    listDialogs();
    return 1;
}

// Presses a button without waiting for what it does: a button that opens a modal box would
// otherwise keep this call until the box closed.
void press(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

void pressId(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// The list lives in the program's process: its items are read through memory lent there.
class RemoteBuffer {
public:
    RemoteBuffer(HWND owner, std::size_t size) : size_(size) {
        DWORD pid = 0;
        GetWindowThreadProcessId(owner, &pid);
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process_ != nullptr) address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    }
    ~RemoteBuffer() {
        if (address_ != nullptr) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
        if (process_ != nullptr) CloseHandle(process_);
    }
    bool ok() const { return address_ != nullptr; }
    void* address() const { return address_; }
    bool write(const void* data, std::size_t size, std::size_t offset = 0) {
        return WriteProcessMemory(process_, static_cast<char*>(address_) + offset, data, size, nullptr) != 0;
    }
    bool read(void* data, std::size_t size, std::size_t offset = 0) {
        return ReadProcessMemory(process_, static_cast<char*>(address_) + offset, data, size, nullptr) != 0;
    }

private:
    HANDLE process_ = nullptr;
    void* address_ = nullptr;
    std::size_t size_;
};

int printRows(HWND list) {
    const int rows = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    const int columns = header != nullptr ? int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
    constexpr std::size_t kTextChars = 512;
    RemoteBuffer remote(list, sizeof(LVITEMW) + kTextChars * sizeof(wchar_t));
    if (!remote.ok()) return notFound(L"memory in the program's process");
    for (int row = 0; row < rows; ++row) {
        std::wstring line;
        for (int column = 0; column < columns; ++column) {
            LVITEMW item{};
            item.iSubItem = column;
            item.cchTextMax = kTextChars;
            item.pszText = reinterpret_cast<wchar_t*>(static_cast<char*>(remote.address()) + sizeof(LVITEMW));
            wchar_t text[kTextChars] = {};
            remote.write(&item, sizeof item);
            remote.write(text, sizeof text, sizeof(LVITEMW));
            SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(remote.address()));
            remote.read(text, sizeof text - sizeof(wchar_t), sizeof(LVITEMW));
            if (column > 0) line += L'\t';
            line += text;
        }
        print(line + L"\n");
    }
    return 0;
}

int selectRow(HWND list, int row) {
    RemoteBuffer remote(list, sizeof(LVITEMW));
    if (!remote.ok()) return notFound(L"memory in the program's process");
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    remote.write(&item, sizeof item);
    SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(remote.address()));
    return 0;
}

// A visible window titled `text`, or showing it in one of its labels, and with an edit box when
// asked: a message box or an input box (many have no title).
HWND boxShowing(const std::wstring& text, bool withEdit) {
    for (HWND window : topWindows()) {
        const std::vector<HWND> controls = children(window);
        bool shows = textOf(window) == text, hasEdit = false;
        for (HWND child : controls) {
            const std::wstring cls = classOf(child);
            if (_wcsicmp(cls.c_str(), L"Static") == 0 && textOf(child).find(text) != std::wstring::npos) shows = true;
            if (_wcsicmp(cls.c_str(), L"Edit") == 0) hasEdit = true;
        }
        if (shows && hasEdit == withEdit) return window;
    }
    return nullptr;
}

int run(const std::vector<std::wstring>& a) {
    const std::wstring& command = a[0];
    auto titled = [&](const std::wstring& title) { return waitFor([&] { return windowTitled(title); }); };
    auto control = [&](HWND window, const wchar_t* cls, const std::wstring& caption) {
        return waitFor([&] { return childOf(window, cls, caption); });
    };

    if (command == L"wait" && a.size() == 2) return titled(a[1]) ? 0 : notFound(a[1]);
    if (command == L"gone" && a.size() == 2) {
        const ULONGLONG end = GetTickCount64() + ULONGLONG(waitSeconds()) * 1000;
        while (windowTitled(a[1]) != nullptr || boxShowing(a[1], true) != nullptr) {
            if (GetTickCount64() > end) return notFound(L"the end of " + a[1]);
            Sleep(50);
        }
        return 0;
    }
    if (command == L"dialogs" && a.size() == 1) {
        listDialogs();
        return 0;
    }
    if (command == L"message" && a.size() == 2) {
        HWND box = waitFor([&] { return boxShowing(a[1], false); });
        if (box == nullptr) return notFound(L"a message box showing " + a[1]);
        pressId(box, IDOK);
        return 0;
    }
    if ((command == L"input" && a.size() == 3) || (command == L"cancel" && a.size() == 2)) {
        HWND box = waitFor([&] { return boxShowing(a[1], true); });
        if (box == nullptr) return notFound(L"an input box asking " + a[1]);
        if (command == L"input") {
            HWND edit = childOf(box, L"Edit", L"");
            SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a[2].c_str()), SMTO_ABORTIFHUNG, 5000,
                                nullptr);
        }
        pressId(box, command == L"input" ? IDOK : IDCANCEL);
        return 0;
    }
    if (a.size() < 2) return 2;
    HWND window = titled(a[1]);
    if (window == nullptr) return notFound(a[1]);

    if (command == L"close" && a.size() == 2) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    }
    if (command == L"rows" || command == L"select") {
        HWND list = control(window, WC_LISTVIEWW, L"");
        if (list == nullptr) return notFound(L"the list of " + a[1]);
        if (command == L"rows" && a.size() == 2) return printRows(list);
        if (command == L"select" && a.size() == 3) return selectRow(list, _wtoi(a[2].c_str()));
        return 2;
    }
    if (a.size() != 3) return 2;
    if (command == L"click" || command == L"checked") {
        HWND button = control(window, L"Button", a[2]);
        if (button == nullptr) return notFound(L"the button " + a[2]);
        if (command == L"click") {
            press(button);
        } else {
            const LRESULT state = SendMessageW(button, BM_GETCHECK, 0, 0);
            std::printf("%d\n", state == BST_CHECKED ? 1 : 0);
        }
        return 0;
    }
    if (command == L"release") {
        HWND label = control(window, L"Static", a[2]);
        if (label == nullptr) return notFound(L"the label " + a[2]);
        PostMessageW(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        PostMessageW(label, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        return 0;
    }
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> arguments(argv + 1, argv + argc);
    if (arguments.empty()) return 2;
    const int code = run(arguments);
    if (code == 2) std::fputs("bad usage\n", stderr);
    std::fflush(stdout);
    return code;
}
