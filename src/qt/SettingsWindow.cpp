#include "qt/SettingsWindow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <functional>
#include <utility>

#include "qt/QtText.h"

namespace {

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

template <class Widget>
Widget* place(Widget* widget, const char* name, const Control& control) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(toQRect(control.bounds));
    return widget;
}

}  // namespace

void SettingsWindow::open(QWidget* owner, Dialogs& dialogs) {
    SettingsWindow window(dialogs, owner);
    window.exec();
}

SettingsWindow::SettingsWindow(Dialogs& dialogs, QWidget* owner) : QDialog(owner), form_(*this, dialogs) {
    const SettingsForm::Layout& layout = SettingsForm::layout();
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(toQString(layout.title));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(layout.clientWidth, layout.clientHeight);

    auto* frame = place(new QGroupBox(toQString(layout.frame.caption), this), "settingsFrame", layout.frame);
    const char* const names[kSettingsBoxes] = {"consoleBox", "clearBox", "passwordBox", "portCheckBox"};
    for (int i = 0; i < kSettingsBoxes; ++i)
        boxes_[i] = place(new QCheckBox(toQString(layout.boxes[i].caption), frame), names[i], layout.boxes[i]);

    changeLink_ = place(new LinkLabel(toQString(layout.link.caption), frame, [this] { form_.onChangeLink(); }),
                        "changeLink", layout.link);
    changeLink_->setTextFormat(Qt::PlainText);
    QPalette red = changeLink_->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    changeLink_->setPalette(red);
    changeLink_->setCursor(Qt::PointingHandCursor);

    // Enter is "确定" (unless "取消" has the focus, as with any focused button); Esc is "取消".
    auto* ok = place(new QPushButton(toQString(layout.ok.caption), frame), "okButton", layout.ok);
    ok->setDefault(true);
    auto* cancel = place(new QPushButton(toQString(layout.cancel.caption), frame), "cancelButton", layout.cancel);

    // clicked, unlike toggled, comes only from the user, never from setChecked.
    connect(boxes_[static_cast<int>(SettingsBox::Password)], &QCheckBox::clicked, this,
            [this] { form_.onPasswordBoxClicked(); });
    connect(ok, &QPushButton::clicked, this, [this] { form_.onOk(); });
    connect(cancel, &QPushButton::clicked, this, [this] { form_.onCancel(); });

    form_.onCreated();
}

bool SettingsWindow::isChecked(SettingsBox box) const { return boxes_[static_cast<int>(box)]->isChecked(); }

void SettingsWindow::setChecked(SettingsBox box, bool checked) { boxes_[static_cast<int>(box)]->setChecked(checked); }

void SettingsWindow::hideChangeLink() { changeLink_->hide(); }
