#include "qt/Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPointF>
#include <QPolygonF>
#include <QtMath>

#include "screens/Artwork.h"

namespace artwork {

namespace {

QColor toQColor(std::uint32_t rgb, int alpha = 255) {
    return QColor((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, alpha);
}

QPointF toQPointF(Emblem::Point point) { return QPointF(point.x, point.y); }

void paintCube(QPainter& painter, QPointF origin, double size) {
    const Emblem emblem = emblemIn(origin.x(), origin.y(), size);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(toQColor(emblem.outline), emblem.edge, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const Emblem::Face& face : emblem.faces) {
        painter.setBrush(toQColor(face.fill));
        QPolygonF corners;
        for (Emblem::Point corner : face.corners) corners << toQPointF(corner);
        painter.drawPolygon(corners);
    }
    painter.setPen(QPen(toQColor(emblem.highlight, emblem.highlightAlpha), emblem.edge));
    for (const Emblem::Line& line : emblem.highlights) painter.drawLine(toQPointF(line.from), toQPointF(line.to));
}

}  // namespace

QImage cubeEmblem(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintCube(painter, QPointF(0, 0), size);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QIcon cubeEmblemIcon() {
    QIcon icon;
    for (int size : {128, 96, 72, 64, 48, 32, 24, 16}) icon.addPixmap(QPixmap::fromImage(cubeEmblem(size)));
    return icon;
}

QImage bannerPicture(qreal scale) {
    const BannerPicture& shown = kBannerPicture;
    QImage image(qCeil(shown.width * scale), qCeil(shown.height * scale), QImage::Format_RGB888);
    // Drawn in the banner's own coordinates; the painter maps them onto device pixels.
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    QLinearGradient light(0, 0, 0, shown.height);
    light.setColorAt(0, toQColor(shown.top));
    light.setColorAt(1, toQColor(shown.bottom));
    painter.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), light);
    // The bottom rule is one banner pixel thick at any scale (a cosmetic pen would stay one device pixel).
    painter.fillRect(QRectF(0, shown.height - 1, image.deviceIndependentSize().width(), 1), toQColor(shown.rule));
    paintCube(painter, QPointF(shown.emblemLeft, shown.emblemTop), shown.emblemSize);
    painter.end();
    return image;
}

}  // namespace artwork
