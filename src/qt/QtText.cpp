#include "qt/QtText.h"

#include <QPalette>
#include <QWidget>

#include "platform/Codepage.h"

QString toQString(const Text& text) {
    const std::u16string utf16 = platform::toUtf16(text);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

Text fromQString(const QString& text) {
    return platform::fromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

void applyInk(QWidget& widget, Ink ink) {
    QPalette palette = widget.palette();
    auto rgb = [&](QPalette::ColorRole role) { return static_cast<std::uint32_t>(palette.color(role).rgb() & 0xffffff); };
    const ColourScheme scheme{rgb(QPalette::Window), rgb(QPalette::WindowText), rgb(QPalette::Link), false};
    palette.setColor(QPalette::WindowText, QColor::fromRgb(static_cast<QRgb>(inkColour(ink, scheme))));
    widget.setPalette(palette);
}
