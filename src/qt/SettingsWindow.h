// The modal "系统设置" window drawn with Qt: SettingsForm's boxes, link and buttons, its events
// forwarded to the form.
#pragma once

#include <QDialog>
#include <array>

#include "screens/SettingsForm.h"

class QCheckBox;
class QLabel;

class SettingsWindow : public QDialog, public SettingsView {
    Q_OBJECT
public:
    // "系统设置": a new window, modal over `owner`; returns once it has been closed. The password
    // flows ask and tell through `dialogs`.
    static void open(QWidget* owner, Dialogs& dialogs);

    SettingsWindow(Dialogs& dialogs, QWidget* owner);

    bool isChecked(SettingsBox box) const override;
    void setChecked(SettingsBox box, bool checked) override;
    void hideChangeLink() override;
    void closeModal(bool saved) override { done(saved ? Accepted : Rejected); }

private:
    SettingsForm form_;
    std::array<QCheckBox*, kSettingsBoxes> boxes_;  // in the order of SettingsBox
    QLabel* changeLink_;
};
