// What every window of the Win32 front-end shares: text conversion at the window edge, the one
// dialog font, child controls placed in pixels, and modal windows built without a resource
// template of their own.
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

// The dialog font of a Chinese system, SimSun 9 pt at the DPI of `window`; lives for the program.
HFONT dialogFont(HWND window);
// Gives every child of `window` the dialog font.
void applyDialogFont(HWND window);

HWND addControl(HWND parent, const wchar_t* windowClass, const wchar_t* caption, DWORD style, int left, int top,
                int width, int height, int id = 0);
// A control of the layout with its caption, placed in `parent` from `origin` (the layout's frame or
// group, which is a sibling in the window rather than the control's parent).
HWND addControl(HWND parent, const wchar_t* windowClass, const Control& control, const Bounds& origin, DWORD style,
                int id);

// Sizes `window` so that its client area is `width` x `height` pixels, keeping its position.
void setClientSize(HWND window, int width, int height);
// Moves `window` to the middle of `owner` (of the screen without one).
void centreOver(HWND window, HWND owner);

// A modal window over `owner` from an empty dialog template: the dialog procedure builds its
// controls in WM_INITDIALOG (lParam is `parameter`). Returns EndDialog's result.
INT_PTR runModal(HWND owner, DLGPROC procedure, LPARAM parameter);

// The dialog procedure of a window object: `Window::handle` gets every message from
// WM_INITDIALOG on, whose lParam is the object.
template <class Window>
INT_PTR CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(dialog, DWLP_USER));
    return window != nullptr ? window->handle(dialog, message, wParam, lParam) : FALSE;
}

// Opens `window` modal over `owner`.
template <class Window>
INT_PTR runModal(HWND owner, Window& window) {
    return runModal(owner, &dialogProcedure<Window>, reinterpret_cast<LPARAM>(&window));
}

}  // namespace ui
