// The settings window's view for tests of the logic, with no window: the boxes as plain values,
// and how often the form closed it, saved or not.
#pragma once

#include <map>
#include <vector>

#include "screens/SettingsForm.h"

class PlainSettingsView : public SettingsView {
public:
    bool isChecked(SettingsBox box) const override { return checked.count(box) != 0 && checked.at(box); }
    void setChecked(SettingsBox box, bool on) override { checked[box] = on; }
    void hideChangeLink() override { linkHidden = true; }
    void closeModal(bool saved) override { closed.push_back(saved); }

    std::map<SettingsBox, bool> checked;
    bool linkHidden = false;
    std::vector<bool> closed;
};
