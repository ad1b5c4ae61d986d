// The box that asks for the password of the user a settings file names (and for the user name
// too when the file names none).
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace bridge {

class PasswordBox : public QDialog {
    Q_OBJECT
public:
    // userName empty: the box asks for one.
    PasswordBox(const QString& server, const QString& userName, QWidget* parent = nullptr);

    QString userName() const;
    QByteArray takePassword();  // UTF-8; the field is cleared

private:
    void updateButton();

    QLineEdit* user_ = nullptr;
    QLineEdit* password_;
    QPushButton* ok_;
    QString fixedUser_;
};

}  // namespace bridge
