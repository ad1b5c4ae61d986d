#include "win32/Ui.h"

#include <algorithm>
#include <cstdint>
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

namespace {

// Functions newer than the oldest Windows the program runs on, looked up once.
template <class Function>
Function user32(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}
using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using DialogDpiFunction = BOOL(WINAPI*)(HWND, int, int);
const auto getDpiForWindow = user32<GetDpiForWindowFunction>("GetDpiForWindow");
const auto adjustWindowRectExForDpi = user32<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
const auto setDialogDpiChangeBehavior = user32<DialogDpiFunction>("SetDialogDpiChangeBehavior");
constexpr int kDialogDpiDisableAll = 1;  // DDC_DISABLE_ALL

// A control's design bounds and a window's design client size, kept with the window itself: two
// 16-bit halves in each property, which holds 32 bits on every build.
constexpr wchar_t kDesignOrigin[] = L"Corvalt.DesignOrigin";
constexpr wchar_t kDesignSize[] = L"Corvalt.DesignSize";

HANDLE pack(int low, int high) {
    return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(static_cast<std::uint32_t>(
        static_cast<std::uint16_t>(low) | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16))));
}
int low(HANDLE packed) { return static_cast<std::int16_t>(reinterpret_cast<UINT_PTR>(packed) & 0xffff); }
int high(HANDLE packed) { return static_cast<std::int16_t>((reinterpret_cast<UINT_PTR>(packed) >> 16) & 0xffff); }

void remember(HWND control, const Bounds& bounds) {
    SetPropW(control, kDesignOrigin, pack(bounds.left, bounds.top));
    SetPropW(control, kDesignSize, pack(bounds.width, bounds.height));
}

void moveTo(HWND control, const Bounds& bounds, int dpi) {
    // Edges rather than sizes are scaled, so that controls that touch at 96 DPI touch at any.
    const int left = scale(bounds.left, dpi);
    const int top = scale(bounds.top, dpi);
    SetWindowPos(control, nullptr, left, top, scale(bounds.left + bounds.width, dpi) - left,
                 scale(bounds.top + bounds.height, dpi) - top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void placeDescendants(HWND window, int dpi) {
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (HANDLE size = GetPropW(child, kDesignSize)) {
            const HANDLE origin = GetPropW(child, kDesignOrigin);
            moveTo(child, Bounds{low(origin), high(origin), low(size), high(size)}, dpi);
            placeDescendants(child, dpi);
        }
    }
}

SIZE frameAround(HWND window, int width, int height, int dpi) {
    RECT frame{0, 0, scale(width, dpi), scale(height, dpi)};
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const auto extended = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    if (adjustWindowRectExForDpi != nullptr)
        adjustWindowRectExForDpi(&frame, style, FALSE, extended, static_cast<UINT>(dpi));
    else
        AdjustWindowRectEx(&frame, style, FALSE, extended);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

void resizeClient(HWND window, int width, int height, int dpi) {
    const SIZE frame = frameAround(window, width, height, dpi);
    SetWindowPos(window, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

int dpiOf(HWND window) {
    if (getDpiForWindow != nullptr && window != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        if (dpi != 0) return static_cast<int>(dpi);
    }
    HDC dc = GetDC(window);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : kDesignDpi;
    if (dc) ReleaseDC(window, dc);
    return dpi > 0 ? dpi : kDesignDpi;
}

HFONT dialogFont(int dpi) {
    // One font per DPI met, made once: every window of the program shares them.
    static std::map<int, HFONT> fonts;
    HFONT& font = fonts[dpi];
    if (font == nullptr)
        font = CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                           L"SimSun");
    return font;
}

HFONT dialogFont(HWND window) { return dialogFont(dpiOf(window)); }

void applyDialogFont(HWND window) {
    HFONT font = dialogFont(window);
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

HWND addControl(HWND parent, const wchar_t* windowClass, const wchar_t* caption, DWORD style, const Bounds& bounds,
                int id) {
    HWND control = CreateWindowExW(0, windowClass, caption, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0, 0,
                                   0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    if (control != nullptr) placeAt(control, bounds);
    return control;
}

HWND addControl(HWND parent, const wchar_t* windowClass, const wchar_t* caption, DWORD style, int left, int top,
                int width, int height, int id) {
    return addControl(parent, windowClass, caption, style, Bounds{left, top, width, height}, id);
}

HWND addControl(HWND parent, const wchar_t* windowClass, const Control& control, const Bounds& origin, DWORD style,
                int id) {
    const Bounds& at = control.bounds;
    return addControl(parent, windowClass, wide(control.caption).c_str(), style,
                      Bounds{origin.left + at.left, origin.top + at.top, at.width, at.height}, id);
}

void placeAt(HWND control, const Bounds& bounds) {
    remember(control, bounds);
    moveTo(control, bounds, dpiOf(control));
}

SIZE frameSize(HWND window, int width, int height) { return frameAround(window, width, height, dpiOf(window)); }

void setClientSize(HWND window, int width, int height) {
    SetPropW(window, kDesignSize, pack(width, height));
    resizeClient(window, width, height, dpiOf(window));
}

void placeChildren(HWND window) {
    const int dpi = dpiOf(window);
    if (HANDLE size = GetPropW(window, kDesignSize)) resizeClient(window, low(size), high(size), dpi);
    placeDescendants(window, dpi);
    applyDialogFont(window);
    InvalidateRect(window, nullptr, TRUE);
}

void followDpi(HWND window, LPARAM suggested) {
    const auto* area = reinterpret_cast<const RECT*>(suggested);
    if (area != nullptr)
        SetWindowPos(window, nullptr, area->left, area->top, area->right - area->left, area->bottom - area->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    placeChildren(window);
}

void takeDpiScaling(HWND dialog) {
    if (setDialogDpiChangeBehavior != nullptr)
        setDialogDpiChangeBehavior(dialog, kDialogDpiDisableAll, kDialogDpiDisableAll);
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

COLORREF ink(Ink ink) {
    auto rgb = [](int element) {
        const COLORREF colour = GetSysColor(element);
        return std::uint32_t{GetRValue(colour)} << 16 | std::uint32_t{GetGValue(colour)} << 8 | GetBValue(colour);
    };
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof contrast;
    const bool highContrast = SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
                              (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
    const std::uint32_t shown =
        inkColour(ink, {rgb(COLOR_BTNFACE), rgb(COLOR_BTNTEXT), rgb(COLOR_HOTLIGHT), highContrast});
    return RGB((shown >> 16) & 0xff, (shown >> 8) & 0xff, shown & 0xff);
}

}  // namespace ui
