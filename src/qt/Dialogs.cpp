#include "qt/Dialogs.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "qt/QtText.h"
#include "screens/Boxes.h"

namespace {

// "okButton" and "cancelButton". Enter is "确定" (unless "取消" has the focus, as with any focused
// button); Esc is "取消".
void addButtons(QDialog& box, const Control& okControl, const Control& cancelControl) {
    auto* ok = new QPushButton(toQString(okControl.caption), &box);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(toQRect(okControl.bounds));
    ok->setDefault(true);
    auto* cancel = new QPushButton(toQString(cancelControl.caption), &box);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setGeometry(toQRect(cancelControl.bounds));
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &box, &QDialog::reject);
}

}  // namespace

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

    addButtons(box, layout.ok, layout.cancel);

    edit->setFocus();
    if (box.exec() != QDialog::Accepted) return {};
    return {true, fromQString(edit->text())};
}

// The names tests find the form's parts by: "hostForm", its "hostEdit", "portEdit",
// "accountEdit", "abstractEdit", "okButton" and "cancelButton".
std::optional<Dialogs::HostFields> QtDialogs::editHost(const HostFields& fields) {
    static const char* const kEditNames[] = {"hostEdit", "portEdit", "accountEdit", "abstractEdit"};
    const Boxes::HostFormLayout& layout = Boxes::hostFormLayout();
    QDialog box(parent_);
    box.setObjectName(QStringLiteral("hostForm"));
    box.setWindowTitle(toQString(Boxes::title(layout.title)));
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    box.setFixedSize(layout.clientWidth, layout.clientHeight);

    const std::u16string* const values[] = {&fields.host, &fields.port, &fields.account, &fields.abstract};
    QLineEdit* edits[4];
    for (int row = 0; row < 4; ++row) {
        auto* label = new QLabel(toQString(layout.labels[row].caption), &box);
        label->setGeometry(toQRect(layout.labels[row].bounds));
        edits[row] = new QLineEdit(QString::fromStdU16String(*values[row]), &box);
        edits[row]->setObjectName(QLatin1String(kEditNames[row]));
        edits[row]->setGeometry(toQRect(layout.edits[row]));
        label->setBuddy(edits[row]);
    }

    addButtons(box, layout.ok, layout.cancel);

    edits[0]->setFocus();
    edits[0]->selectAll();
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return HostFields{edits[0]->text().toStdU16String(), edits[1]->text().toStdU16String(),
                      edits[2]->text().toStdU16String(), edits[3]->text().toStdU16String()};
}
