// The program's boxes (Dialogs) as both front-ends draw them: a message with OK only, the input
// box and the host's form. A box whose caller gives it no title of its own shows the program's name, as the
// system's own boxes show their program's: a box is known by its program even before the main
// window shows (the start-up's boxes) and wherever the system lists its windows.
#pragma once

#include <array>

#include "screens/Layout.h"

struct Boxes {
    // The box's own title, or "Corvalt终端服务管理器" when it has none.
    static const Text& title(const Text& own = {});

    // The edit and the buttons lie below the prompt, which wraps at kPromptWidth: a prompt of
    // several lines (an imported host's address and account) moves them down and makes the box
    // taller.
    static constexpr int kPromptWidth = 288;
    struct InputLayout {
        int clientWidth, clientHeight;  // 312 x 112 with a prompt of one line
        Bounds prompt, edit;
        Control ok, cancel;  // "确定" also takes Enter, "取消" Esc
    };
    // The input box for a prompt `promptHeight` pixels high as wrapped at kPromptWidth; one line's
    // height (16) at least.
    static InputLayout inputLayout(int promptHeight);

    // "编辑主机": four labelled edits, one a row, in the order of the host list's columns and
    // captioned as they are, then "确定" (also Enter) and "取消" (also Esc).
    struct HostFormLayout {
        Text title;                    // "编辑主机"
        int clientWidth, clientHeight;  // 312 x 160
        std::array<Control, 4> labels;  // address, port, account, summary
        std::array<Bounds, 4> edits;
        Control ok, cancel;
    };
    static const HostFormLayout& hostFormLayout();
};
