#include "app/QtDialogs.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "platform/Codepage.h"

QString toQString(const Text& text) {
    const std::u16string utf16 = platform::toUtf16(text);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

Text fromQString(const QString& text) {
    return platform::fromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

void QtDialogs::message(const Text& text) {
    // No title of its own, OK only, as the system's plain message box.
    QMessageBox box(QMessageBox::NoIcon, QString(), toQString(text), QMessageBox::Ok, parent_);
    box.exec();
}

platform::Dialogs::Input QtDialogs::input(const Text& prompt, const Text& title, const Text& initial, bool masked) {
    QInputDialog dialog(parent_);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(toQString(title));
    dialog.setLabelText(toQString(prompt));
    dialog.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setTextValue(toQString(initial));
    if (dialog.exec() != QDialog::Accepted) return {};
    return {true, fromQString(dialog.textValue())};
}
