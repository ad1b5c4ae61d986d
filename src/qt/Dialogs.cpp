#include "qt/Dialogs.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "qt/QtText.h"
#include "screens/Boxes.h"

void QtDialogs::message(const Text& text) {
    QMessageBox box(QMessageBox::NoIcon, toQString(Boxes::title()), toQString(text), QMessageBox::Ok, parent_);
    box.exec();
}

bool QtDialogs::ask(const Text& question) {
    QMessageBox box(QMessageBox::NoIcon, toQString(Boxes::title()), toQString(question),
                    QMessageBox::Ok | QMessageBox::Cancel, parent_);
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

// The names tests and tools find the box's parts by: "inputBox", its "prompt", "inputEdit",
// "okButton" and "cancelButton".
Dialogs::Input QtDialogs::input(const Text& prompt, const Text& title, const Text& initial, bool masked) {
    QDialog box(parent_);
    box.setObjectName(QStringLiteral("inputBox"));
    box.setWindowTitle(toQString(Boxes::title(title)));
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* label = new QLabel(toQString(prompt), &box);
    label->setObjectName(QStringLiteral("prompt"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The prompt may run over several lines (an imported host's address and account): the box
    // grows to show all of it.
    const Boxes::InputLayout layout = Boxes::inputLayout(label->heightForWidth(Boxes::kPromptWidth));
    box.setFixedSize(layout.clientWidth, layout.clientHeight);
    label->setGeometry(toQRect(layout.prompt));

    auto* edit = new QLineEdit(toQString(initial), &box);
    edit->setObjectName(QStringLiteral("inputEdit"));
    edit->setGeometry(toQRect(layout.edit));
    edit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    edit->selectAll();

    // Enter is "确定" (unless "取消" has the focus, as with any focused button); Esc is "取消".
    auto* ok = new QPushButton(toQString(layout.ok.caption), &box);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(toQRect(layout.ok.bounds));
    ok->setDefault(true);
    auto* cancel = new QPushButton(toQString(layout.cancel.caption), &box);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setGeometry(toQRect(layout.cancel.bounds));
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &box, &QDialog::reject);

    edit->setFocus();
    if (box.exec() != QDialog::Accepted) return {};
    return {true, fromQString(edit->text())};
}
