// The Win32 side of Dialogs: the system's message box and a small input box drawn from
// Boxes::inputLayout and the host's form from Boxes::hostFormLayout, both modal over the program's main window (or the modal window open on it)
// once it shows, and titled as Boxes::title says.
#pragma once

#include "base/FrontEnd.h"

class WindowDialogs : public Dialogs {
public:
    // OK only.
    void message(const Text& text) override;
    // "确定" (IDOK, also Enter) and "取消" (IDCANCEL, also Esc); the edit is masked when asked.
    Input input(const Text& prompt, const Text& title, const Text& initial, bool masked) override;
    bool ask(const Text& question) override;
    // The host's form: the same buttons and keys.
    std::optional<HostFields> editHost(const HostFields& fields) override;
};
