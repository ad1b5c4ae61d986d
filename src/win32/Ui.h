// What every window of the Win32 front-end shares: text conversion at the window edge, the one
// dialog font, child controls placed from the layouts' 96-DPI pixels at the window's DPI, and
// modal windows built without a resource template of their own.
#pragma once

#include <windows.h>

#include <string>

#include "platform/Text.h"
#include "screens/Layout.h"

namespace ui {

// Code page 936 to and from the window system's UTF-16, through the program's one converter.
std::wstring wide(const Text& text);
Text narrow(const std::wstring& text);
std::wstring windowText(HWND window);

// The layouts are drawn at 96 DPI; a window shows them at its own: the monitor's where the system
// tells it (Windows 10 1607 on), else the screen's logical pixels.
constexpr int kDesignDpi = 96;
int dpiOf(HWND window);
inline int scale(int value, int dpi) { return MulDiv(value, dpi, kDesignDpi); }
inline int scale(HWND window, int value) { return scale(value, dpiOf(window)); }
// The screen's pixels back to the design's.
inline int unscale(int value, int dpi) { return MulDiv(value, kDesignDpi, dpi); }

// The dialog font of a Chinese system, SimSun 9 pt at `dpi` (at the DPI of `window`); one per DPI,
// living for the program.
HFONT dialogFont(int dpi);
HFONT dialogFont(HWND window);
// Gives every child of `window` the dialog font at the window's DPI.
void applyDialogFont(HWND window);

// A child at the design's pixels, scaled to the window's DPI; it keeps its design bounds, so that
// placeChildren puts it back at another DPI.
HWND addControl(HWND parent, const wchar_t* windowClass, const wchar_t* caption, DWORD style, int left, int top,
                int width, int height, int id = 0);
HWND addControl(HWND parent, const wchar_t* windowClass, const wchar_t* caption, DWORD style, const Bounds& bounds,
                int id = 0);
// A control of the layout with its caption, placed in `parent` from `origin` (the layout's frame or
// group, which is a sibling in the window rather than the control's parent).
HWND addControl(HWND parent, const wchar_t* windowClass, const Control& control, const Bounds& origin, DWORD style,
                int id);
// A control made otherwise, given design bounds to be placed by (placed there now).
void placeAt(HWND control, const Bounds& bounds);

// Sizes `window` so that its client area is the design's `width` x `height` at its DPI, keeping
// its position; the window remembers the design size for placeChildren.
void setClientSize(HWND window, int width, int height);
// The outer size of `window` around a client area of the design's `width` x `height` at its DPI.
SIZE frameSize(HWND window, int width, int height);
// Every child made by addControl (at any depth) back at its design bounds at the window's DPI, the
// window at its design client size, every direct child with the dialog font of that DPI.
void placeChildren(HWND window);
// WM_DPICHANGED: the window takes the system's suggested rectangle (lParam), then its client size
// and its children are placed again at the new DPI.
void followDpi(HWND window, LPARAM suggested);
// Moves `window` to the middle of `owner` (of the screen without one).
void centreOver(HWND window, HWND owner);

// A text's colour by the screens' one rule, from the system's scheme as it is now: the windows'
// face, their text, the hot-tracking colour of links, and whether high contrast is on.
COLORREF ink(Ink ink);

// A modal window over `owner` from an empty dialog template: the dialog procedure builds its
// controls in WM_INITDIALOG (lParam is `parameter`). Returns EndDialog's result.
INT_PTR runModal(HWND owner, DLGPROC procedure, LPARAM parameter);

// The system's own rescaling of dialogs is turned off: they are placed from the layouts instead.
void takeDpiScaling(HWND dialog);

// The dialog procedure of a window object: `Window::handle` gets every message from
// WM_INITDIALOG on, whose lParam is the object. A change of DPI is followed before the object sees it.
template <class Window>
INT_PTR CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        takeDpiScaling(dialog);
    }
    if (message == WM_DPICHANGED) followDpi(dialog, lParam);
    auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(dialog, DWLP_USER));
    return window != nullptr ? window->handle(dialog, message, wParam, lParam) : FALSE;
}

// Opens `window` modal over `owner`.
template <class Window>
INT_PTR runModal(HWND owner, Window& window) {
    return runModal(owner, &dialogProcedure<Window>, reinterpret_cast<LPARAM>(&window));
}

}  // namespace ui
