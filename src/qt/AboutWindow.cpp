#include "qt/AboutWindow.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "qt/QtText.h"
#include "screens/AboutScreen.h"

namespace {

QLabel* addLine(QWidget* frame, const Control& line) {
    auto* label = new QLabel(toQString(line.caption), frame);
    label->setTextFormat(Qt::PlainText);  // the address is text, not a link
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    applyInk(*label, Ink::Label);
    label->setGeometry(toQRect(line.bounds));
    return label;
}

}  // namespace

void AboutWindow::open(QWidget* owner) {
    AboutWindow window(owner);
    window.exec();
}

AboutWindow::AboutWindow(QWidget* owner) : QDialog(owner) {
    const AboutScreen::Layout& layout = AboutScreen::layout();
    setObjectName(QStringLiteral("aboutWindow"));
    setWindowTitle(toQString(layout.title));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(layout.clientWidth, layout.clientHeight);

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("aboutFrame"));
    frame->setGeometry(toQRect(layout.frame));
    addLine(frame, layout.contactLine)->setObjectName(QStringLiteral("contactLine"));
    addLine(frame, layout.webLine)->setObjectName(QStringLiteral("webLine"));

    auto* close = new QPushButton(toQString(layout.close.caption), frame);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setGeometry(toQRect(layout.close.bounds));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &AboutWindow::onClose);
}

void AboutWindow::onClose() {
    // open() owns the window: ending the modal loop returns there, which destroys it.
    done(QDialog::Accepted);
}
