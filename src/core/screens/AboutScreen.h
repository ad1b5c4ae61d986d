// The modal "关于" window: the contact and web lines (plain text, not links) in a frame, and "关闭".
// It holds nothing and does nothing but close.
#pragma once

#include "screens/Layout.h"

struct AboutScreen {
    // The frame is placed in the window; the lines and the button in the frame.
    struct Layout {
        Text title;
        int clientWidth, clientHeight;  // 382 x 182 outside a standard frame
        Bounds frame;
        Control contactLine, webLine, close;
    };
    static const Layout& layout();
};
