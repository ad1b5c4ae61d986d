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
//   driver close TITLE                 the window's close box (WM_SYSCOMMAND SC_CLOSE)
//   driver closerequest TITLE          a close asked from outside, as a task manager asks (WM_CLOSE)
//   driver message TEXT                a message box showing TEXT (a part of it) exists; its OK is pressed
//   driver input PROMPT TEXT           the input box asking PROMPT (or so titled) gets TEXT and its OK
//                                      is pressed
//   driver cancel PROMPT               the input box asking PROMPT (or so titled) is cancelled
//   driver form TITLE TEXT...          prints the texts of the window's edits (tab-separated), gives
//                                      them the TEXTs in order and presses its OK
//   driver rows TITLE                  prints the rows of the window's list, columns tab-separated
//   driver select TITLE ROW...         selects these rows of the window's list, no other
//   driver clickrow TITLE              clicks the first row of the window's list
//   driver header TITLE COLUMN         clicks the header of a column of the window's list
//   driver status TITLE                prints the text of the window's status bar
//   driver clipboard                   prints the clipboard's text, once there is some (CR LF as LF)
//   driver menu TITLE [N]              the list's menu asked for as the keyboard asks (WM_CONTEXTMENU
//                                      with no point), then its N-th entry chosen with the keys (or,
//                                      without N, the menu closed with Escape)
//   driver type TITLE TEXT             TEXT typed, a character at a time, where the keyboard is
//   driver dialogs                     prints the title and texts of every visible dialog
//   driver dpi TITLE                   prints the window's DPI
//   driver focus TITLE                 prints the class and caption of the control with the focus
//                                      (tab-separated), once the window's thread has one
//   driver key TITLE KEY               KEY (return, space, tab, escape, down, f2, delete) pressed and released on the
//                                      control with the focus
//   driver tabto TITLE CAPTION         Tab pressed until the control with CAPTION has the focus
//   driver fits TITLE                  every visible control of the window shows its whole text in its
//                                      bounds, stays inside its parent's client area and overlaps no
//                                      sibling (group boxes hold their controls and are not compared);
//                                      prints each fault
//
//   driver resize TITLE WIDTH HEIGHT   the window's outer size set, in the screen's pixels
//   driver maximize TITLE              the window maximised (restore: back)
//   driver sizes TITLE                 prints the client area's and the list's sizes, WxH WxH
//
//   driver endsession TITLE            the system's end of the session sent to the window
//                                      (WM_QUERYENDSESSION, then WM_ENDSESSION)
// Every wait gives up after `CORVALT_DRIVER_WAIT` seconds (default 120, for a loaded machine where
// Wine starts slowly): only a hang misses it.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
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
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : 120;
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

// Exactly these rows selected, the first with the focus.
int selectRows(HWND list, const std::vector<int>& rows) {
    RemoteBuffer remote(list, sizeof(LVITEMW));
    if (!remote.ok()) return notFound(L"memory in the program's process");
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    remote.write(&item, sizeof item);
    SendMessageW(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(remote.address()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        item.state = LVIS_SELECTED | (i == 0 ? LVIS_FOCUSED : 0);
        remote.write(&item, sizeof item);
        SendMessageW(list, LVM_SETITEMSTATE, rows[i], reinterpret_cast<LPARAM>(remote.address()));
    }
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


// The control with the keyboard focus in the thread of `window`.
HWND focusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

int dpiOf(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpi = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpi != nullptr && getDpi(window) != 0) return int(getDpi(window));
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi;
}

int scaled(int value, int dpi) { return MulDiv(value, dpi, 96); }

int checkBoxWidth(int dpi) {
    using MetricsFunction = int(WINAPI*)(int, UINT);
    static const auto metrics = reinterpret_cast<MetricsFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
    return metrics != nullptr ? metrics(SM_CXMENUCHECK, UINT(dpi)) : scaled(16, dpi);
}

// A font like the control's: its own when this process can read it, else the program's dialog
// font (SimSun 9 pt) at the window's DPI.
HFONT fontLike(HWND control, int dpi) {
    LOGFONTW font{};
    auto own = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (own != nullptr && GetObjectW(own, sizeof font, &font) == sizeof font) return CreateFontIndirectW(&font);
    return CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"SimSun");
}

// The rectangle `text` takes in `font`, on one line or wrapped at `wrapAt` pixels.
RECT textArea(HFONT font, const std::wstring& text, int wrapAt = 0) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    RECT area{0, 0, wrapAt, 0};
    if (wrapAt > 0) {
        DrawTextW(dc, text.c_str(), int(text.size()), &area, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    } else {
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
        area = RECT{0, 0, size.cx, size.cy};
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return area;
}

std::wstring describe(HWND control) {
    RECT area;
    GetWindowRect(control, &area);
    return classOf(control) + L" \"" + textOf(control) + L"\" (" + std::to_wstring(area.right - area.left) + L"x" +
           std::to_wstring(area.bottom - area.top) + L")";
}

bool isGroupBox(HWND control) {
    return _wcsicmp(classOf(control).c_str(), L"Button") == 0 &&
           (GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// What the header of a list view shows: each column's caption and width.
std::vector<std::pair<std::wstring, int>> headerItems(HWND header) {
    std::vector<std::pair<std::wstring, int>> items;
    constexpr int kTextChars = 256;
    RemoteBuffer remote(header, sizeof(HDITEMW) + kTextChars * sizeof(wchar_t));
    if (!remote.ok()) return items;
    const int count = int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        HDITEMW item{};
        item.mask = HDI_TEXT | HDI_WIDTH;
        item.cchTextMax = kTextChars;
        item.pszText = reinterpret_cast<wchar_t*>(static_cast<char*>(remote.address()) + sizeof(HDITEMW));
        wchar_t text[kTextChars] = {};
        remote.write(&item, sizeof item);
        remote.write(text, sizeof text, sizeof(HDITEMW));
        SendMessageW(header, HDM_GETITEMW, i, reinterpret_cast<LPARAM>(remote.address()));
        remote.read(&item, sizeof item);
        remote.read(text, sizeof text - sizeof(wchar_t), sizeof(HDITEMW));
        items.emplace_back(text, item.cxy);
    }
    return items;
}

// The faults of one control's text against its own bounds.
void checkText(HWND control, int dpi, std::vector<std::wstring>& faults) {
    const std::wstring cls = classOf(control);
    RECT client;
    GetClientRect(control, &client);
    const int width = client.right, height = client.bottom;
    auto fault = [&](const std::wstring& what) { faults.push_back(describe(control) + L": " + what); };
    auto need = [&](const wchar_t* what, int needed, int has) {
        if (needed > has)
            fault(std::wstring(what) + L" needs " + std::to_wstring(needed) + L", has " + std::to_wstring(has));
    };
    HFONT font = fontLike(control, dpi);
    const std::wstring text = textOf(control);
    if (_wcsicmp(cls.c_str(), L"Button") == 0 && !text.empty()) {
        const LONG_PTR type = GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
        const RECT shown = textArea(font, text);
        if (type == BS_GROUPBOX) {
            need(L"caption width", shown.right + scaled(16, dpi), width);
        } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
                   type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
            need(L"box and caption width", checkBoxWidth(dpi) + scaled(4, dpi) + shown.right, width);
            need(L"caption height", shown.bottom, height);
        } else {
            need(L"caption width", shown.right + 2 * scaled(3, dpi), width);
            need(L"caption height", shown.bottom + 2 * scaled(2, dpi), height);
        }
    } else if (_wcsicmp(cls.c_str(), L"Static") == 0 && !text.empty()) {
        const RECT shown = textArea(font, text, std::max(1, width));
        need(L"text width", shown.right, width);
        need(L"text height", shown.bottom, height);
    } else if (_wcsicmp(cls.c_str(), WC_HEADERW) == 0) {
        const RECT area = textArea(font, L"Ag");
        need(L"header height", area.bottom, height);
        // The header's own margin on each side of a caption.
        const int margin = 3 * GetSystemMetrics(SM_CXEDGE);
        for (const auto& [caption, columnWidth] : headerItems(control)) {
            const int needed = textArea(font, caption).right + 2 * margin;
            if (needed > columnWidth)
                fault(L"column \"" + caption + L"\" needs " + std::to_wstring(needed) + L", has " +
                      std::to_wstring(columnWidth));
        }
    }
    DeleteObject(font);
}

int checkFits(HWND window) {
    const int dpi = dpiOf(window);
    std::vector<std::wstring> faults;
    std::vector<HWND> shown;
    for (HWND child : children(window))
        if (IsWindowVisible(child)) shown.push_back(child);
    for (HWND control : shown) {
        checkText(control, dpi, faults);
        HWND parent = GetParent(control);
        RECT inside, area;
        GetClientRect(parent, &inside);
        MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&inside), 2);
        GetWindowRect(control, &area);
        if (area.left < inside.left || area.top < inside.top || area.right > inside.right ||
            area.bottom > inside.bottom)
            faults.push_back(describe(control) + L": outside its parent " + describe(parent));
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            if (GetParent(shown[i]) != GetParent(shown[j]) || isGroupBox(shown[i]) || isGroupBox(shown[j])) continue;
            RECT a, b, both;
            GetWindowRect(shown[i], &a);
            GetWindowRect(shown[j], &b);
            if (IntersectRect(&both, &a, &b)) faults.push_back(describe(shown[i]) + L" overlaps " + describe(shown[j]));
        }
    }
    for (const std::wstring& fault : faults) print(fault + L"\n");
    print(std::to_wstring(shown.size()) + L" controls at " + std::to_wstring(dpi) + L" DPI, " +
          std::to_wstring(faults.size()) + L" faults\n");
    return faults.empty() ? 0 : 1;
}

UINT keyNamed(const std::wstring& name) {
    if (name == L"return") return VK_RETURN;
    if (name == L"space") return VK_SPACE;
    if (name == L"tab") return VK_TAB;
    if (name == L"escape") return VK_ESCAPE;
    if (name == L"down") return VK_DOWN;
    if (name == L"f2") return VK_F2;
    if (name == L"delete") return VK_DELETE;
    return 0;
}

// Pressed and released where the keyboard is: the program's own message loop takes it, its dialog
// keys included.
void pressKey(HWND window, UINT key) {
    HWND target = focusOf(window);
    if (target == nullptr) target = window;
    const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    PostMessageW(target, WM_KEYDOWN, key, 1 | (LPARAM(scan) << 16));
    if (key == VK_SPACE) PostMessageW(target, WM_CHAR, L' ', 1 | (LPARAM(scan) << 16));
    PostMessageW(target, WM_KEYUP, key, 1 | (LPARAM(scan) << 16) | (LPARAM(3) << 30));
}

// Typed where the keyboard is, one character at a time, each handled before the next is sent (the
// focus may move on the way).
void typeText(HWND window, const std::wstring& text) {
    for (wchar_t c : text) {
        HWND target = focusOf(window);
        PostMessageW(target != nullptr ? target : window, WM_CHAR, c, 1);
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
    }
}

// A click on a column's header, in the middle of the column.
void clickHeader(HWND list, int column) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    int x = 0;
    for (int c = 0; c < column; ++c) x += int(SendMessageW(list, LVM_GETCOLUMNWIDTH, c, 0));
    x += int(SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0)) / 2;
    PostMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 4));
    PostMessageW(header, WM_LBUTTONUP, 0, MAKELPARAM(x, 4));
    SendMessageTimeoutW(list, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
}

// A click on the list's first row, which takes the focus as a user's click does.
void clickFirstRow(HWND list) {
    RECT header{};
    GetWindowRect(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)), &header);
    const int y = int(header.bottom - header.top) + 4;
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, y));
    PostMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(20, y));
    SendMessageTimeoutW(list, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
}

int printSizes(HWND window) {
    HWND list = childOf(window, WC_LISTVIEWW, L"");
    if (list == nullptr) return notFound(L"the list");
    RECT client, area;
    GetClientRect(window, &client);
    GetWindowRect(list, &area);
    std::printf("%ldx%ld %ldx%ld\n", client.right, client.bottom, area.right - area.left, area.bottom - area.top);
    return 0;
}

int run(const std::vector<std::wstring>& a) {
    const std::wstring& command = a[0];
    auto titled = [&](const std::wstring& title) { return waitFor([&] { return windowTitled(title); }); };
    auto control = [&](HWND window, const wchar_t* cls, const std::wstring& caption) {
        return waitFor([&] { return childOf(window, cls, caption); });
    };

    if (command == L"wait" && a.size() == 2) return titled(a[1]) ? 0 : notFound(a[1]);
    if (command == L"clipboard" && a.size() == 1) {
        for (int i = 0; i < 200; ++i) {
            if (OpenClipboard(nullptr)) {
                std::wstring text;
                if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
                    if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) text = units;
                    GlobalUnlock(data);
                }
                CloseClipboard();
                if (!text.empty()) {
                    std::wstring lines;
                    for (wchar_t c : text)
                        if (c != L'\r') lines += c;
                    print(lines + L"\n");
                    return 0;
                }
            }
            Sleep(50);
        }
        return notFound(L"text on the clipboard");
    }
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

    if (command == L"form" && a.size() > 2) {
        std::vector<HWND> edits;
        for (HWND child : children(window))
            if (_wcsicmp(classOf(child).c_str(), L"Edit") == 0) edits.push_back(child);
        if (edits.size() != a.size() - 2) return notFound(std::to_wstring(a.size() - 2) + L" edits in " + a[1]);
        for (std::size_t i = 0; i < edits.size(); ++i) {
            print((i ? L"\t" : L"") + textOf(edits[i]));
            SendMessageTimeoutW(edits[i], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a[i + 2].c_str()), SMTO_ABORTIFHUNG,
                                5000, nullptr);
        }
        print(L"\n");
        pressId(window, IDOK);
        return 0;
    }
    if (command == L"dpi" && a.size() == 2) {
        std::printf("%d\n", dpiOf(window));
        return 0;
    }
    if (command == L"fits" && a.size() == 2) return checkFits(window);
    if (command == L"focus" && a.size() == 2) {
        HWND focus = waitFor([&] { return focusOf(window); });
        if (focus == nullptr) return notFound(L"a control with the focus in " + a[1]);
        print(classOf(focus) + L"\t" + textOf(focus) + L"\n");
        return 0;
    }
    if (command == L"key" && a.size() == 3) {
        const UINT key = keyNamed(a[2]);
        if (key == 0) return 2;
        pressKey(window, key);
        return 0;
    }
    if (command == L"tabto" && a.size() == 3) {
        for (int presses = 0; presses < 20; ++presses) {
            HWND before = waitFor([&] { return focusOf(window); });
            if (before != nullptr && textOf(before) == a[2]) return 0;
            pressKey(window, VK_TAB);
            if (!waitFor([&] { return focusOf(window) != before ? window : nullptr; }))
                return notFound(L"a move of the focus from " + (before ? describe(before) : std::wstring(L"nothing")));
        }
        return notFound(L"the focus on " + a[2]);
    }
    if (command == L"sizes" && a.size() == 2) return printSizes(window);
    if (command == L"resize" && a.size() == 4) {
        SetWindowPos(window, nullptr, 0, 0, _wtoi(a[2].c_str()), _wtoi(a[3].c_str()),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    if ((command == L"maximize" || command == L"restore") && a.size() == 2) {
        PostMessageW(window, WM_SYSCOMMAND, command == L"maximize" ? SC_MAXIMIZE : SC_RESTORE, 0);
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
        return 0;
    }
    if (command == L"close" && a.size() == 2) {
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    }
    if (command == L"closerequest" && a.size() == 2) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    }
    if (command == L"endsession" && a.size() == 2) {
        // As the system ends a session: the question, then the end, each sent and answered.
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
        if (answer == 0) return notFound(L"a yes to the end of the session from " + a[1]);
        SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 30000, &answer);
        return 0;
    }
    if (command == L"type" && a.size() == 3) {
        typeText(window, a[2]);
        return 0;
    }
    if (command == L"status" && a.size() == 2) {
        HWND bar = control(window, STATUSCLASSNAMEW, L"");
        if (bar == nullptr) return notFound(L"the status bar of " + a[1]);
        print(textOf(bar) + L"\n");
        return 0;
    }
    if (command == L"menu" && (a.size() == 2 || a.size() == 3)) {
        HWND list = control(window, WC_LISTVIEWW, L"");
        if (list == nullptr) return notFound(L"the list of " + a[1]);
        PostMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), MAKELPARAM(-1, -1));
        // A popup menu is a top-level window of the system's menu class.
        HWND popup = nullptr;
        for (int i = 0; i < 300 && popup == nullptr; ++i) {
            popup = FindWindowW(L"#32768", nullptr);
            if (popup != nullptr && !IsWindowVisible(popup)) popup = nullptr;
            if (popup == nullptr) Sleep(50);
        }
        if (popup == nullptr) return notFound(L"the menu of " + a[1]);
        // The menu's own loop takes the keys: Down to the entry, Enter chooses it; Escape closes it.
        const int entry = a.size() == 3 ? _wtoi(a[2].c_str()) : 0;
        for (int i = 0; i < entry; ++i) PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(popup, WM_KEYDOWN, entry > 0 ? VK_RETURN : VK_ESCAPE, 0);
        for (int i = 0; i < 300 && IsWindowVisible(popup); ++i) Sleep(50);
        return IsWindowVisible(popup) ? notFound(L"the menu closed") : 0;
    }
    if (command == L"rows" || command == L"select" || command == L"header" || command == L"clickrow") {
        HWND list = control(window, WC_LISTVIEWW, L"");
        if (list == nullptr) return notFound(L"the list of " + a[1]);
        if (command == L"rows" && a.size() == 2) return printRows(list);
        if (command == L"select" && a.size() >= 3) {
            std::vector<int> rows;
            for (std::size_t i = 2; i < a.size(); ++i) rows.push_back(_wtoi(a[i].c_str()));
            return selectRows(list, rows);
        }
        if (command == L"clickrow" && a.size() == 2) {
            clickFirstRow(list);
            return 0;
        }
        if (command == L"header" && a.size() == 3) {
            clickHeader(list, _wtoi(a[2].c_str()));
            return 0;
        }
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
