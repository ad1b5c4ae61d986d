#include "qt/Banner.h"

#include <QPainter>
#include <QTextLayout>

#include <utility>

namespace {

QColor toQColor(std::uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }

}  // namespace

AdvertisementView::AdvertisementView(BannerPage page, QWidget* parent) : QWidget(parent), page_(std::move(page)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void AdvertisementView::paintEvent(QPaintEvent*) {
    // The page's pixels are the window's logical pixels, as a browser's CSS pixels are.
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(page_.background));
    for (const BannerLine& line : page_.lines) {
        QFont font = this->font();
        font.setPixelSize(line.pixelSize);
        font.setBold(line.bold);
        // Laid out as a text view lays out a line: its height and baseline from every font its
        // characters take, the fallbacks for the Chinese ones included.
        QTextLayout layout(QString::fromUtf8(line.text.data(), static_cast<qsizetype>(line.text.size())), font, this);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        painter.setPen(toQColor(line.color));
        layout.draw(&painter, QPointF(line.left, line.top));
    }
}
