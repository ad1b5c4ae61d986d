// What a user would see as a broken layout, checked on a shown window: a control that sticks out of
// its parent, two controls on top of each other, a caption cut off.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QStringList>
#include <QWidget>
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
            if (!caption.isEmpty() && control->fontMetrics().horizontalAdvance(caption) > room)
                found << QStringLiteral("the caption of ") + name + QStringLiteral(" is cut off");
        }
    }
    return found;
}

}  // namespace layout
