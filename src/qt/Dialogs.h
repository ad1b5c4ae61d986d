// Dialogs on Qt Widgets: QMessageBox with OK only, an input box of our own drawn from
// Boxes::inputLayout (masked on request) and the host's form from Boxes::hostFormLayout; all
// titled as Boxes::title says.
#pragma once

#include "base/FrontEnd.h"

class QWidget;

class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void message(const Text& text) override;
    Input input(const Text& prompt, const Text& title, const Text& initial, bool masked) override;
    bool ask(const Text& question) override;
    std::optional<HostFields> editHost(const HostFields& fields) override;

private:
    QWidget* parent_;
};
