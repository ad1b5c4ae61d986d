// The modal "关于" window: the maker's two lines and "关闭".
#pragma once

#include <windows.h>

class AboutWindow {
public:
    // A new window, modal over `owner`; returns once it has been closed.
    static void open(HWND owner);

    INT_PTR handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void build(HWND window);
};
