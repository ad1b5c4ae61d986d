// The modal "系统设置" window: three boxes and the change link, made afresh on each opening from the
// settings file as it is then. The password box's click and the link belong to ProgramPassword.
#pragma once

#include <QDialog>

#include "platform/Dialogs.h"
#include "settings/ProgramPassword.h"

class QCheckBox;
class QLabel;
class QPushButton;

class SettingsWindow : public QDialog, public PasswordBoxHost {
    Q_OBJECT
public:
    // "系统设置": a new window, modal over `owner`; returns once it has been closed. The password
    // flows ask and tell through `dialogs`. A settings file that is there but cannot be read opens
    // no window: "无法读取设置文件 set.ini" is shown instead.
    static void open(QWidget* owner, platform::Dialogs& dialogs);

    SettingsWindow(platform::Dialogs& dialogs, QWidget* owner);

    bool passwordBoxChecked() const override;
    void uncheckPasswordBox() override;
    void closeWindow() override;

private:
    void onCreated();
    void onOk();      // writes both flags, and removes the password when its box is unchecked
    void onCancel();  // writes nothing; so do Esc and the close box

    platform::Dialogs& dialogs_;
    QCheckBox* consoleBox_;
    QCheckBox* clearBox_;
    QCheckBox* passwordBox_;
    QLabel* changeLink_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    bool passwordRead_ = false;  // "确定" never removes a password this window could not read
};
