#include "win32/Ui.h"

#include <algorithm>
#include <map>

#include "platform/Codepage.h"

namespace ui {

std::wstring wide(const Text& text) {
    const std::u16string utf16 = platform::toUtf16(text);
    return std::wstring(utf16.begin(), utf16.end());
}

Text narrow(const std::wstring& text) { return platform::fromUtf16(std::u16string(text.begin(), text.end())); }

std::wstring windowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

HFONT dialogFont(HWND window) {
    // One font per DPI met, made once: every window of the program shares them.
    static std::map<int, HFONT> fonts;
    HDC dc = GetDC(window);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(window, dc);
    HFONT& font = fonts[dpi];
    if (font == nullptr)
        font = CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                           L"SimSun");
    return font;
}

void applyDialogFont(HWND window) {
    HFONT font = dialogFont(window);
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

HWND addControl(HWND parent, const wchar_t* windowClass, const wchar_t* caption, DWORD style, int left, int top,
                int width, int height, int id) {
    return CreateWindowExW(0, windowClass, caption, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, left, top, width,
                           height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                           nullptr);
}

HWND addControl(HWND parent, const wchar_t* windowClass, const Control& control, const Bounds& origin, DWORD style,
                int id) {
    const Bounds& at = control.bounds;
    return addControl(parent, windowClass, wide(control.caption).c_str(), style, origin.left + at.left,
                      origin.top + at.top, at.width, at.height, id);
}

void setClientSize(HWND window, int width, int height) {
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void centreOver(HWND window, HWND owner) {
    RECT area;
    if (owner == nullptr || !IsWindowVisible(owner) || !GetWindowRect(owner, &area))
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT self;
    GetWindowRect(window, &self);
    const int width = self.right - self.left;
    const int height = self.bottom - self.top;
    const int left = std::max(0L, area.left + (area.right - area.left - width) / 2);
    const int top = std::max(0L, area.top + (area.bottom - area.top - height) / 2);
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR runModal(HWND owner, DLGPROC procedure, LPARAM parameter) {
    // DLGTEMPLATE without controls, menu, class or title: the procedure does the rest in pixels.
    constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    alignas(DWORD) static const WORD kTemplate[] = {
        LOWORD(kStyle),
        HIWORD(kStyle),
        0,
        0,  // style, extended style
        0,  // no controls
        0,
        0,
        100,
        50,  // replaced by the procedure
        0,
        0,
        0,  // no menu, the standard class, no title
    };
    return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(kTemplate), owner,
                                   procedure, parameter);
}

}  // namespace ui
