// What a user would see as a broken layout, checked on a shown window at whatever scale it is
// shown: a control that sticks out of its parent, two controls on top of each other, a caption cut
// off.
#pragma once

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace layout {

// The visible widgets directly inside `parent`, Qt's own internals left out (a view's scroll bars
// and viewport are named "qt_*").
inline std::vector<QWidget*> childrenOf(QWidget* parent) {
    std::vector<QWidget*> children;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible() && !child->isWindow() && !child->objectName().startsWith(QLatin1String("qt_")))
            children.push_back(child);
    return children;
}

// The caption's size as drawn: the screen draws it with the font at device size (1.5 or 2 times
// the pixels), whose hinted advances need not be the logical ones times the scale.
inline QSizeF captionSize(QWidget* control, const QString& caption) {
    const qreal scale = control->devicePixelRatioF();
    QFont device = control->font();
    if (device.pixelSize() > 0)
        device.setPixelSize(qRound(device.pixelSize() * scale));
    else
        device.setPointSizeF(device.pointSizeF() * scale);
    const QFontMetricsF drawn(device);
    return QSizeF(
        std::max<qreal>(control->fontMetrics().horizontalAdvance(caption), drawn.horizontalAdvance(caption) / scale),
        std::max<qreal>(control->fontMetrics().height(), drawn.height() / scale));
}

// Every fault found under `root`, in words. Only named widgets are the program's controls; an
// unnamed one (a main window's central widget) is looked into, not at. `clippedOnPurpose` names
// controls that are meant to be larger than the frame that holds them.
inline QStringList faults(QWidget* root, const QStringList& clippedOnPurpose = {}) {
    QStringList found;
    std::vector<QWidget*> parents{root};
    while (!parents.empty()) {
        QWidget* parent = parents.back();
        parents.pop_back();
        std::vector<QWidget*> controls;
        for (QWidget* child : childrenOf(parent)) {
            parents.push_back(child);
            if (!child->objectName().isEmpty()) controls.push_back(child);
        }
        for (std::size_t i = 0; i < controls.size(); ++i) {
            QWidget* control = controls[i];
            const QString name = control->objectName();
            if (clippedOnPurpose.contains(name)) continue;
            if (!parent->rect().contains(control->geometry()))
                found << name + QStringLiteral(" sticks out of its parent");
            for (std::size_t j = i + 1; j < controls.size(); ++j)
                if (control->geometry().intersects(controls[j]->geometry()) &&
                    !clippedOnPurpose.contains(controls[j]->objectName()))
                    found << name + QStringLiteral(" overlaps ") + controls[j]->objectName();
            QString caption;
            int room = control->width();
            if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                caption = button->text();
                room -= button->inherits("QCheckBox") ? button->iconSize().width() + 6 : 8;  // the box, or the bevel
            } else if (auto* label = qobject_cast<QLabel*>(control)) {
                caption = label->text();
            }
            if (caption.isEmpty()) continue;
            const QSizeF size = captionSize(control, caption);
            if (size.width() > room) found << QStringLiteral("the caption of ") + name + QStringLiteral(" is cut off");
            if (size.height() > control->height())
                found << QStringLiteral("the caption of ") + name + QStringLiteral(" is cut off at the top or bottom");
        }
    }
    return found;
}

// The main window at `shown` (its designed size or more): the host group and its list take what
// exceeds the designed size, the buttons stay in their row under the list, the banner and the
// status bar span the window, and nothing sticks out, overlaps or is cut.
inline void checkMainWindowAt(QMainWindow& window, QSize shown, QSize designed) {
    QTRY_COMPARE(window.size(), shown);
    const QSize gained = shown - designed;
    auto* group = window.findChild<QWidget*>(QStringLiteral("hostGroup"));
    auto* list = window.findChild<QWidget*>(QStringLiteral("hostList"));
    QCOMPARE(group->geometry(), QRect(8, 96, 448 + gained.width(), 224 + gained.height()));
    QCOMPARE(list->geometry(), QRect(8, 24, 432 + gained.width(), 152 + gained.height()));
    const QList<QAbstractButton*> buttons = group->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(buttons.size(), 6);
    for (QAbstractButton* button : buttons) {
        QCOMPARE(button->y(), 184 + gained.height());
        QVERIFY(button->geometry().top() > list->geometry().bottom());
    }
    QCOMPARE(window.findChild<QWidget*>(QStringLiteral("banner"))->width(), shown.width());
    QCOMPARE(window.statusBar()->geometry(), QRect(0, shown.height() - 20, shown.width(), 20));
    const QStringList found = faults(&window, {QStringLiteral("advertisementView")});
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
}

}  // namespace layout
