#include "app/AboutWindow.h"

#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

namespace {

// Placeholders that belong to nobody: no maker's name, no telephone number, a reserved domain.
const QString kContactLine = QStringLiteral(u"作者：示例工作室   全国统一服务热线：（示例） ");
const QString kWebLine = QStringLiteral(u"官方网站：www.corvalt.example");

QLabel* addLine(QWidget* frame, const QString& text, int top) {
    auto* line = new QLabel(text, frame);
    line->setTextFormat(Qt::PlainText);  // the address is text, not a link
    line->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    line->setPalette(palette);
    line->setGeometry(24, top, 320, 16);
    return line;
}

}  // namespace

void AboutWindow::open(QWidget* owner) {
    AboutWindow window(owner);
    window.exec();
}

AboutWindow::AboutWindow(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("aboutWindow"));
    setWindowTitle(QStringLiteral(u"关于"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    // 382 x 182 outside a standard frame (4-pixel borders, 27-pixel title bar).
    setFixedSize(374, 151);

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("aboutFrame"));
    frame->setGeometry(8, 8, 360, 128);
    addLine(frame, kContactLine, 40)->setObjectName(QStringLiteral("contactLine"));
    addLine(frame, kWebLine, 64)->setObjectName(QStringLiteral("webLine"));

    auto* close = new QPushButton(QStringLiteral(u"关闭"), frame);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setGeometry(280, 92, 64, 24);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &AboutWindow::onClose);
}

void AboutWindow::onClose() {
    // open() owns the window: ending the modal loop returns there, which destroys it.
    done(QDialog::Accepted);
}
