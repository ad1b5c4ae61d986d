// The modal "系统设置" window: three boxes and the change link, made afresh on each opening from the
// settings file as it is then. The password box's click and the link belong to ProgramPassword.
#pragma once

#include <windows.h>

#include "platform/Dialogs.h"
#include "settings/ProgramPassword.h"

class SettingsWindow : public PasswordBoxHost {
public:
    // "系统设置": a new window, modal over `owner`; returns once it has been closed. The password
    // flows ask and tell through `dialogs`. A settings file that is there but cannot be read opens
    // no window: "无法读取设置文件 set.ini" is shown instead.
    static void open(HWND owner, platform::Dialogs& dialogs);

    explicit SettingsWindow(platform::Dialogs& dialogs) : dialogs_(dialogs) {}

    bool passwordBoxChecked() const override;
    void uncheckPasswordBox() override;
    void closeWindow() override;

    INT_PTR handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void build();
    void onCreated();
    void onOk();      // writes both flags, and removes the password when its box is unchecked
    void onCancel();  // writes nothing; so do Esc and the close box
    static LRESULT CALLBACK linkProcedure(HWND link, UINT message, WPARAM wParam, LPARAM lParam);

    platform::Dialogs& dialogs_;
    HWND window_ = nullptr;
    HWND link_ = nullptr;
    WNDPROC staticProcedure_ = nullptr;
    bool passwordRead_ = false;  // "确定" never removes a password this window could not read
};
