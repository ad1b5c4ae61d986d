// The modal "系统设置" window drawn with Win32: SettingsForm's boxes, link and buttons, its events
// forwarded to the form.
#pragma once

#include <windows.h>

#include "screens/SettingsForm.h"

class SettingsWindow : public SettingsView {
public:
    // "系统设置": a new window, modal over `owner`; returns once it has been closed. The password
    // flows ask and tell through `dialogs`.
    static void open(HWND owner, Dialogs& dialogs);

    explicit SettingsWindow(Dialogs& dialogs) : form_(*this, dialogs) {}

    bool isChecked(SettingsBox box) const override;
    void setChecked(SettingsBox box, bool checked) override;
    void hideChangeLink() override;
    void closeModal(bool saved) override;

    INT_PTR handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void build();
    static LRESULT CALLBACK linkProcedure(HWND link, UINT message, WPARAM wParam, LPARAM lParam);

    SettingsForm form_;
    HWND window_ = nullptr;
    HWND link_ = nullptr;
    WNDPROC staticProcedure_ = nullptr;
};
