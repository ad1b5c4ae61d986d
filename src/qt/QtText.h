// The Qt front-end's edge of code page 936, through the platform's one converter: a byte sequence
// that does not decode becomes U+FFFD, a character the code page lacks becomes '?'.
#pragma once

#include <QRect>
#include <QString>

#include "platform/Text.h"
#include "screens/Layout.h"

QString toQString(const Text& text);
Text fromQString(const QString& text);

inline QRect toQRect(const Bounds& bounds) { return {bounds.left, bounds.top, bounds.width, bounds.height}; }
