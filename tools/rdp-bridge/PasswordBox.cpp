/*
 * Builds a dialog that asks for a password, and for a user name when the caller gives none.
 * Whether user_ is set decides where userName() reads from and which field gets the focus. Each
 * edit of the name field runs updateButton(), so the OK button is enabled only for a name that
 * isValidUserName accepts. The password can be taken once, since taking it empties the field.
 */
#include "PasswordBox.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ConnectionFile.h"

namespace bridge {

PasswordBox::PasswordBox(const QString& server, const QString& userName, QWidget* parent)
    : QDialog(parent), fixedUser_(userName) {
    setObjectName(QStringLiteral("passwordBox"));
    setWindowTitle(QStringLiteral("输入密码 - 远程桌面连接"));

    QString prompt = userName.isEmpty() ? QStringLiteral("请输入用户名和密码。")
                                        : QStringLiteral("请输入 %1 的密码。").arg(userName);
    // The server is filled into its own piece before it is appended, so a "%1" inside the user
    // name is not taken for a placeholder.
    if (!server.isEmpty()) prompt += QStringLiteral("\n连接到：%1").arg(server);
    auto* label = new QLabel(prompt, this);
    label->setObjectName(QStringLiteral("promptLabel"));
    label->setTextFormat(Qt::PlainText);

    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("passwordEdit"));
    password_->setEchoMode(QLineEdit::Password);
    ok_ = new QPushButton(QStringLiteral("确定"), this);
    ok_->setObjectName(QStringLiteral("okButton"));
    ok_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));

    auto* form = new QFormLayout;
    // With a name given, user_ stays null, and the other methods rely on that to fall back to
    // fixedUser_.
    if (userName.isEmpty()) {
        user_ = new QLineEdit(this);
        user_->setObjectName(QStringLiteral("userEdit"));
        form->addRow(QStringLiteral("用户名(&U):"), user_);
        connect(user_, &QLineEdit::textChanged, this, &PasswordBox::updateButton);
    }
    form->addRow(QStringLiteral("密码(&P):"), password_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the first state by hand, because no textChanged has fired yet: an empty name field
    // starts with the button disabled.
    updateButton();
    (user_ ? user_ : password_)->setFocus();
}

QString PasswordBox::userName() const { return user_ ? user_->text().trimmed() : fixedUser_; }

QByteArray PasswordBox::takePassword() {
    QByteArray password = password_->text().toUtf8();
    password_->clear();
    return password;
}

// Checks the trimmed name, the same value the caller gets, so a name of blanks alone counts as
// empty. The password has no part in it.
void PasswordBox::updateButton() { ok_->setEnabled(isValidUserName(userName().toStdU16String())); }

}  // namespace bridge
