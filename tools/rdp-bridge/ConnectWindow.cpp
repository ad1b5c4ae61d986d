#include "ConnectWindow.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ConnectionFile.h"

namespace bridge {

ConnectWindow::ConnectWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("connectWindow"));
    setWindowTitle(QStringLiteral("远程桌面连接"));

    computer_ = new QLineEdit(this);
    computer_->setObjectName(QStringLiteral("computerEdit"));
    computer_->setPlaceholderText(QStringLiteral("主机或 主机:端口"));
    user_ = new QLineEdit(this);
    user_->setObjectName(QStringLiteral("userEdit"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("passwordEdit"));
    password_->setEchoMode(QLineEdit::Password);

    connect_ = new QPushButton(QStringLiteral("连接"), this);
    connect_->setObjectName(QStringLiteral("connectButton"));
    connect_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Beside the greyed button it explains; its room is kept while hidden, so that the window
    // never has to grow when the name is cleared again.
    userHint_ = new QLabel(QStringLiteral("请输入用户名后再连接"), this);
    userHint_->setObjectName(QStringLiteral("userHint"));
    QSizePolicy hintPolicy = userHint_->sizePolicy();
    hintPolicy.setRetainSizeWhenHidden(true);
    userHint_->setSizePolicy(hintPolicy);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("计算机(&C):"), computer_);
    form->addRow(QStringLiteral("用户名(&U):"), user_);
    form->addRow(QStringLiteral("密码(&P):"), password_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(userHint_);
    buttons->addStretch();
    buttons->addWidget(connect_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(computer_, &QLineEdit::textChanged, this, &ConnectWindow::updateButton);
    connect(user_, &QLineEdit::textChanged, this, &ConnectWindow::updateButton);
    connect(connect_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    updateButton();
    computer_->setFocus();
}

QString ConnectWindow::address() const { return computer_->text().trimmed(); }
QString ConnectWindow::userName() const { return user_->text().trimmed(); }

QByteArray ConnectWindow::takePassword() {
    QByteArray password = password_->text().toUtf8();
    password_->clear();
    return password;
}

// FreeRDP needs the user name from the file to take the password from standard input alone;
// without one it would ask for it on a terminal the user does not see.
void ConnectWindow::updateButton() {
    const bool hasUser = isValidUserName(userName().toStdU16String());
    connect_->setEnabled(isValidAddress(address().toStdU16String()) && hasUser);
    userHint_->setVisible(!hasUser);
}

}  // namespace bridge
