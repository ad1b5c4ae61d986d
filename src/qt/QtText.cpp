#include "qt/QtText.h"

#include "platform/Codepage.h"

QString toQString(const Text& text) {
    const std::u16string utf16 = platform::toUtf16(text);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

Text fromQString(const QString& text) {
    return platform::fromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}
