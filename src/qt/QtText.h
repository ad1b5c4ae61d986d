// The Qt front-end's edge of code page 936, through the platform's one converter: a byte sequence
// that does not decode becomes U+FFFD, a character the code page lacks becomes '?'. And of the
// screens' layouts: their bounds and their texts' colours.
#pragma once

#include <QRect>
#include <QString>

class QWidget;

#include "platform/Text.h"
#include "screens/Layout.h"

QString toQString(const Text& text);
Text fromQString(const QString& text);

inline QRect toQRect(const Bounds& bounds) { return {bounds.left, bounds.top, bounds.width, bounds.height}; }

// Gives `widget` its text colour by the screens' one rule, from the scheme of its own palette. Qt
// here does not tell whether the user turned high contrast on; the palette's colours stand for it.
void applyInk(QWidget& widget, Ink ink);
