// The window of a new connection, "远程桌面连接": computer, user name, password (masked). "连接"
// stays greyed until a user name is typed, and a hint beside it says so.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace bridge {

class ConnectWindow : public QDialog {
    Q_OBJECT
public:
    explicit ConnectWindow(QWidget* parent = nullptr);

    QString address() const;
    QString userName() const;
    // The password as UTF-8; the field is cleared on the way out.
    QByteArray takePassword();

private:
    void updateButton();

    QLineEdit* computer_;
    QLineEdit* user_;
    QLineEdit* password_;
    QPushButton* connect_;
    QLabel* userHint_;
};

}  // namespace bridge
