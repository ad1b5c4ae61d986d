#include "app/SettingsWindow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <functional>
#include <optional>
#include <utility>

#include "settings/SettingsFile.h"

namespace {

const Text kConsoleKey = "Console";
const Text kClearKey = "Clear";
const Text kPasswordKey = "Password";
// 无法读取设置文件 set.ini
const Text kSettingsUnreadable = "\xce\xde\xb7\xa8\xb6\xc1\xc8\xa1\xc9\xe8\xd6\xc3\xce\xc4\xbc\xfe set.ini";

// A label that acts on the left button's release over it, as a link does; where the press began
// does not matter, the position and the keys held do not either.
class LinkLabel : public QLabel {
public:
    LinkLabel(const QString& text, QWidget* parent, std::function<void()> onRelease)
        : QLabel(text, parent), onRelease_(std::move(onRelease)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onRelease_();
    }

private:
    std::function<void()> onRelease_;
};

QCheckBox* addBox(QWidget* frame, const QString& caption, const char* name, int top, int width) {
    auto* box = new QCheckBox(caption, frame);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(32, top, width, 16);
    return box;
}

// Every value but exactly "0" shows as on, the empty one included.
bool shownAsOn(const Text& flag) { return flag != "0"; }

}  // namespace

void SettingsWindow::open(QWidget* owner, platform::Dialogs& dialogs) {
    // Boxes shown from a file that could not be read would be wrong, and "确定" would write them.
    if (!SettingsFile::readIfReadable(kPasswordKey)) {
        dialogs.message(kSettingsUnreadable);
        return;
    }
    SettingsWindow window(dialogs, owner);
    window.exec();
}

SettingsWindow::SettingsWindow(platform::Dialogs& dialogs, QWidget* owner) : QDialog(owner), dialogs_(dialogs) {
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral(u"系统设置"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    // 369 x 208 outside a standard frame (4-pixel borders, 27-pixel title bar).
    setFixedSize(361, 177);

    auto* frame = new QGroupBox(QStringLiteral(u"设置"), this);
    frame->setObjectName(QStringLiteral("settingsFrame"));
    frame->setGeometry(16, 8, 336, 160);

    consoleBox_ = addBox(frame, QStringLiteral(u"登录到控制台"), "consoleBox", 24, 96);
    clearBox_ = addBox(frame, QStringLiteral(u"清除远程桌面记录"), "clearBox", 48, 120);
    passwordBox_ = addBox(frame, QStringLiteral(u"启用程序密码"), "passwordBox", 72, 120);

    changeLink_ =
        new LinkLabel(QStringLiteral(u"修改密码"), frame, [this] { ProgramPassword::onChangeLink(dialogs_, *this); });
    changeLink_->setObjectName(QStringLiteral("changeLink"));
    changeLink_->setGeometry(184, 72, 56, 16);
    changeLink_->setTextFormat(Qt::PlainText);
    QPalette red = changeLink_->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    changeLink_->setPalette(red);
    changeLink_->setCursor(Qt::PointingHandCursor);

    // Enter is "确定" (unless "取消" has the focus, as with any focused button); Esc is "取消".
    okButton_ = new QPushButton(QStringLiteral(u"确定"), frame);
    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->setGeometry(168, 120, 64, 24);
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral(u"取消"), frame);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setGeometry(248, 120, 64, 24);

    // clicked, unlike toggled, comes only from the user, never from setChecked.
    connect(passwordBox_, &QCheckBox::clicked, this, [this] { ProgramPassword::onEnableToggled(dialogs_, *this); });
    connect(okButton_, &QPushButton::clicked, this, &SettingsWindow::onOk);
    connect(cancelButton_, &QPushButton::clicked, this, &SettingsWindow::onCancel);

    onCreated();
}

void SettingsWindow::onCreated() {
    consoleBox_->setChecked(shownAsOn(SettingsFile::read(kConsoleKey)));
    clearBox_->setChecked(shownAsOn(SettingsFile::read(kClearKey)));
    const std::optional<Text> password = SettingsFile::readIfReadable(kPasswordKey);
    passwordRead_ = password.has_value();
    const bool hasPassword = !password.value_or(Text()).empty();
    passwordBox_->setChecked(hasPassword);
    // Nothing shows the link again while this window is open.
    if (!hasPassword) changeLink_->hide();
}

void SettingsWindow::onOk() {
    SettingsFile::write(kConsoleKey, consoleBox_->isChecked() ? "1" : "0");
    SettingsFile::write(kClearKey, clearBox_->isChecked() ? "1" : "0");
    if (!passwordBox_->isChecked() && passwordRead_) SettingsFile::write(kPasswordKey, {});
    accept();
}

void SettingsWindow::onCancel() { reject(); }

bool SettingsWindow::passwordBoxChecked() const { return passwordBox_->isChecked(); }

void SettingsWindow::uncheckPasswordBox() { passwordBox_->setChecked(false); }

void SettingsWindow::closeWindow() { reject(); }
