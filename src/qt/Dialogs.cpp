#include "qt/Dialogs.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "qt/QtText.h"

void QtDialogs::message(const Text& text) {
    // No title of its own, OK only, as the system's plain message box.
    QMessageBox box(QMessageBox::NoIcon, QString(), toQString(text), QMessageBox::Ok, parent_);
    box.exec();
}

Dialogs::Input QtDialogs::input(const Text& prompt, const Text& title, const Text& initial, bool masked) {
    QInputDialog dialog(parent_);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(toQString(title));
    dialog.setLabelText(toQString(prompt));
    dialog.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setTextValue(toQString(initial));
    if (dialog.exec() != QDialog::Accepted) return {};
    return {true, fromQString(dialog.textValue())};
}
