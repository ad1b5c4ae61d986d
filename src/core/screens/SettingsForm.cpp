#include "screens/SettingsForm.h"

#include <optional>

#include "base/Messages.h"
#include "settings/ProgramPassword.h"
#include "settings/SettingsFile.h"

const SettingsForm::Layout& SettingsForm::layout() {
    static const Layout shown{
        .title = fromSource("系统设置"),
        .clientWidth = 361,
        .clientHeight = 177,
        .frame = {fromSource("设置"), {16, 8, 336, 160}},
        .boxes = {{
            {fromSource("登录到控制台"), {32, 24, 96, 16}},
            {fromSource("清除远程桌面记录"), {32, 48, 120, 16}},
            {fromSource("启用程序密码"), {32, 72, 120, 16}},
            {fromSource("ping 不通时检测端口"), {32, 96, 160, 16}},
        }},
        .link = {fromSource("修改密码"), {184, 72, 56, 16}},
        .ok = {fromSource("确定"), {168, 120, 64, 24}},
        .cancel = {fromSource("取消"), {248, 120, 64, 24}},
    };
    return shown;
}

bool SettingsForm::mayOpen(Dialogs& dialogs) {
    if (settings::readIfReadable(settings::kPassword)) return true;
    dialogs.message(messages().settingsUnreadable);
    return false;
}

void SettingsForm::onCreated() {
    view_.setChecked(SettingsBox::Console, settings::isOn(settings::kConsole));
    view_.setChecked(SettingsBox::Clear, settings::isOn(settings::kClear));
    portCheckOnOpen_ = settings::isOn(settings::kPortCheck);
    view_.setChecked(SettingsBox::PortCheck, portCheckOnOpen_);
    const std::optional<Text> password = settings::readIfReadable(settings::kPassword);
    passwordRead_ = password.has_value();
    const bool hasPassword = !password.value_or(Text()).empty();
    view_.setChecked(SettingsBox::Password, hasPassword);
    // Nothing shows the link again while this window is open.
    if (!hasPassword) view_.hideChangeLink();
}

void SettingsForm::onOk() {
    const bool removePassword = !view_.isChecked(SettingsBox::Password) && passwordRead_;
    const bool portCheck = view_.isChecked(SettingsBox::PortCheck);
    const bool saved =
        settings::write(settings::kConsole, settings::flagValue(view_.isChecked(SettingsBox::Console))) &&
        settings::write(settings::kClear, settings::flagValue(view_.isChecked(SettingsBox::Clear))) &&
        (!removePassword || settings::write(settings::kPassword, {})) &&
        (portCheck == portCheckOnOpen_ || settings::write(settings::kPortCheck, settings::flagValue(portCheck)));
    // Not saved: the user is told and the window stays, so that nothing reads as saved that is not.
    if (!saved) {
        dialogs_.message(messages().settingsNotSaved);
        return;
    }
    view_.closeModal(true);
}

void SettingsForm::onCancel() { view_.closeModal(false); }

void SettingsForm::onPasswordBoxClicked() {
    // Unchecking removes nothing yet: that is "确定"'s job.
    if (view_.isChecked(SettingsBox::Password) && !password::enable(dialogs_))
        view_.setChecked(SettingsBox::Password, false);
}

void SettingsForm::onChangeLink() {
    switch (password::change(dialogs_)) {
        case password::AfterChange::StayOpen:
            break;
        case password::AfterChange::UncheckBox:
            view_.setChecked(SettingsBox::Password, false);
            break;
        case password::AfterChange::CloseWindow:
            onCancel();
            break;
    }
}
