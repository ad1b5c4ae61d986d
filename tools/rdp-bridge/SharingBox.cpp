/*
 * Shows what a settings file asks for and lets the user connect or cancel. The constructor puts
 * the server and the filled parts of SharedResources into one plain text, then wires the two
 * buttons to accept and reject. The dialog keeps no data of its own, so its result is the whole
 * answer.
 */
#include "SharingBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace bridge {
namespace {

// Puts a bullet before each entry and a line break between entries, with none at the end, since
// the caller adds the spacing between sections.
QString bulleted(const std::vector<std::u16string>& lines) {
    QStringList items;
    for (const std::u16string& line : lines) items << QStringLiteral("  • ") + QString::fromStdU16String(line);
    return items.join(QLatin1Char('\n'));
}

}  // namespace

SharingBox::SharingBox(const QString& server, const SharedResources& shared, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("sharingBox"));
    setWindowTitle(QStringLiteral("共享本地资源 - 远程桌面连接"));

    QString text = QStringLiteral("此远程桌面设置文件不是本机的远程桌面连接保存的，它要求：");
    // Only the fixed prefix goes through arg(), so a "%1" in other texts is left alone.
    if (!server.isEmpty()) text = QStringLiteral("连接到：%1\n").arg(server) + text;
    // Each section appears only when it has entries, so no heading stands without a list.
    if (!shared.gateway.empty()) text += QStringLiteral("\n\n连接经过：\n") + bulleted({shared.gateway});
    if (!shared.resources.empty())
        text += QStringLiteral("\n\n远程计算机可以使用本机的以下资源：\n") + bulleted(shared.resources);
    if (!shared.programs.empty()) text += QStringLiteral("\n\n在远程计算机上启动：\n") + bulleted(shared.programs);
    text += QStringLiteral("\n\n只有信任此文件的来源时才连接。");
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("sharingLabel"));
    label->setTextFormat(Qt::PlainText);  // the file's texts are shown, never interpreted

    auto* connectButton = new QPushButton(QStringLiteral("连接"), this);
    connectButton->setObjectName(QStringLiteral("connectButton"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(connectButton);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(buttons);

    connect(connectButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Qt makes a focused dialog button the default, so the focus has to be on cancel as well for
    // Enter to mean cancel when the box opens.
    cancel->setFocus();
}

}  // namespace bridge
