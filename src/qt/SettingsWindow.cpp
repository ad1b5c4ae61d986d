#include "qt/SettingsWindow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include "qt/QtText.h"

namespace {

// A label that acts on the left button's release over it, as a link does; where the press began
// does not matter, the position and the keys held do not either. From the keyboard it acts as
// SettingsForm::onLinkKey says while it has the focus, which it shows with a frame round its text.
class LinkLabel : public QLabel {
public:
    LinkLabel(const QString& text, QWidget* parent, SettingsForm& form) : QLabel(text, parent), form_(form) {
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) form_.onChangeLink();
    }

    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        const SettingsForm::Key pressed = key == Qt::Key_Return || key == Qt::Key_Enter ? SettingsForm::Key::Enter
                                          : key == Qt::Key_Space                       ? SettingsForm::Key::Space
                                                                                       : SettingsForm::Key::Other;
        if (!SettingsForm::linkTakes(pressed)) return QLabel::keyPressEvent(event);
        event->accept();  // not on to the dialog, whose Enter is "确定"
        form_.onLinkKey(pressed, event->isAutoRepeat());
    }

    // Drawn as a label that takes no focus draws its text: one that does lays it out as a document,
    // a pixel higher.
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        const Qt::Alignment aligned = QStyle::visualAlignment(layoutDirection(), alignment());
        painter.drawItemText(contentsRect(), int(aligned), palette(), isEnabled(), text(), foregroundRole());
        if (!hasFocus()) return;
        QStyleOptionFocusRect frame;
        frame.initFrom(this);
        frame.rect = style()->itemTextRect(fontMetrics(), contentsRect(), int(aligned), isEnabled(), text()) & rect();
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
    }

private:
    SettingsForm& form_;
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

    changeLink_ = place(new LinkLabel(toQString(layout.link.caption), frame, form_), "changeLink", layout.link);
    changeLink_->setTextFormat(Qt::PlainText);
    applyInk(*changeLink_, Ink::Link);
    changeLink_->setCursor(Qt::PointingHandCursor);

    // Enter is "确定" unless "取消" or the link has the focus; Esc is "取消".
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
