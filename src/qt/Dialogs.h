// Dialogs on Qt Widgets: QMessageBox with OK only and an empty title, QInputDialog (masked on
// request).
#pragma once

#include "base/FrontEnd.h"

class QWidget;

class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void message(const Text& text) override;
    Input input(const Text& prompt, const Text& title, const Text& initial, bool masked) override;

    // Once the program is asked to close, no box opens any more: a message is taken as read and a
    // question as cancelled, so whatever asks goes on to its end instead of waiting for a user.
    static void refuseFromNowOn() { closing_ = true; }

private:
    QWidget* parent_;
    static inline bool closing_ = false;
};
