// Dialogs on Qt Widgets: QMessageBox with OK only and an empty title, QInputDialog (masked on
// request); and the GUI's edge of code page 936.
#pragma once

#include <QString>

#include "platform/Dialogs.h"

class QWidget;

class QtDialogs : public platform::Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void message(const Text& text) override;
    Input input(const Text& prompt, const Text& title, const Text& initial, bool masked) override;

private:
    QWidget* parent_;
};

// Through the platform's one CP936 converter: a byte sequence that does not decode becomes U+FFFD,
// a character the code page lacks becomes '?'.
QString toQString(const Text& text);
Text fromQString(const QString& text);
