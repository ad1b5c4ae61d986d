// Dialogs on Qt Widgets: QMessageBox with OK only and an empty title, QInputDialog (masked on
// request). Texts cross as GBK.
#pragma once

#include <QString>

#include "platform/Dialogs.h"

class QWidget;

namespace platform {

class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void message(const Text& text) override;
    Input input(const Text& prompt, const Text& title, const Text& initial, bool masked) override;

private:
    QWidget* parent_;
};

// The GUI edge of code page 936.
QString toQString(const Text& text);
Text fromQString(const QString& text);

}  // namespace platform
