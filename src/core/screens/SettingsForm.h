// The modal "系统设置" window: four boxes and the change link, made afresh on each opening from
// the settings file as it is then. A box is checked exactly when the program acts on its flag.
// "确定" writes both flags, "PortCheck" when its box was changed (so that a file without it stays
// without it), and removes the password when its box is unchecked; when set.ini cannot
// be written it says so and the window stays open. "取消", Esc and the close box write nothing. The
// password box's click and the link ask their questions through password::.
#pragma once

#include <array>

#include "base/FrontEnd.h"
#include "screens/Layout.h"

// The boxes of the settings form, top to bottom.
enum class SettingsBox { Console, Clear, Password, PortCheck };
constexpr int kSettingsBoxes = 4;

// The settings window as drawn.
class SettingsView {
public:
    virtual ~SettingsView() = default;
    virtual bool isChecked(SettingsBox box) const = 0;
    virtual void setChecked(SettingsBox box, bool checked) = 0;  // raises no click of the box
    virtual void hideChangeLink() = 0;
    // Ends the modal window, saved ("确定") or not; the form has written what it writes by then.
    virtual void closeModal(bool saved) = 0;
};

class SettingsForm {
public:
    // The frame is placed in the window; everything else in the frame.
    struct Layout {
        Text title;
        int clientWidth, clientHeight;  // 369 x 208 outside a standard frame
        Control frame;
        std::array<Control, kSettingsBoxes> boxes;  // in the order of SettingsBox
        Control link, ok, cancel;
    };
    static const Layout& layout();

    // Whether the window may open: boxes shown from a settings file that is there but cannot be
    // read would be wrong, and "确定" would write them. Then "无法读取设置文件 set.ini" is shown.
    [[nodiscard]] static bool mayOpen(Dialogs& dialogs);

    // `view` and `dialogs` must outlive the form.
    SettingsForm(SettingsView& view, Dialogs& dialogs) : view_(view), dialogs_(dialogs) {}

    // The window's created event: the boxes and the link from the settings file.
    void onCreated();
    void onOk();
    void onCancel();
    // The password box's click, after the user changed its state; and the left button released
    // over the change link.
    void onPasswordBoxClicked();
    void onChangeLink();
    // From the keyboard the link is a stop of the Tab key (after the boxes, before the buttons).
    // While it has the focus it takes Enter and Space from the buttons (Enter would otherwise press
    // "确定"), and either acts as the release over it does; a held key's repeats do nothing.
    enum class Key { Enter, Space, Other };
    static bool linkTakes(Key key) { return key == Key::Enter || key == Key::Space; }
    void onLinkKey(Key key, bool repeated) {
        if (linkTakes(key) && !repeated) onChangeLink();
    }

private:
    SettingsView& view_;
    Dialogs& dialogs_;
    bool passwordRead_ = false;  // "确定" never removes a password this window could not read
    bool portCheckOnOpen_ = false;  // "PortCheck" is written only when its box was changed
};
