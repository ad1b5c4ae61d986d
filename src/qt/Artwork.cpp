#include "qt/Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QtMath>
#include <cmath>

namespace artwork {

namespace {

// Draws the cube into the square at `origin` with side `size`: three faces of a pointy-top
// hexagon, lit from the upper left.
void paintCube(QPainter& painter, QPointF origin, double size) {
    const double margin = size * 0.06;
    const double radius = (size - 2 * margin) / 2;
    const double halfWidth = radius * std::sqrt(3.0) / 2;
    const QPointF centre = origin + QPointF(size / 2, size / 2);
    const QPointF top = centre + QPointF(0, -radius);
    const QPointF upperRight = centre + QPointF(halfWidth, -radius / 2);
    const QPointF lowerRight = centre + QPointF(halfWidth, radius / 2);
    const QPointF bottom = centre + QPointF(0, radius);
    const QPointF lowerLeft = centre + QPointF(-halfWidth, radius / 2);
    const QPointF upperLeft = centre + QPointF(-halfWidth, -radius / 2);

    painter.setRenderHint(QPainter::Antialiasing);
    const double edge = size >= 48 ? size / 48 : 1.0;
    painter.setPen(QPen(QColor(0x14, 0x36, 0x6a), edge, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    painter.setBrush(QColor(0x86, 0xb8, 0xf2));
    painter.drawPolygon(QPolygonF({top, upperRight, centre, upperLeft}));
    painter.setBrush(QColor(0x35, 0x74, 0xc8));
    painter.drawPolygon(QPolygonF({upperLeft, centre, bottom, lowerLeft}));
    painter.setBrush(QColor(0x20, 0x52, 0x9a));
    painter.drawPolygon(QPolygonF({centre, upperRight, lowerRight, bottom}));

    // A highlight along the front edges keeps the faces apart at 16 pixels.
    if (size >= 24) {
        painter.setPen(QPen(QColor(255, 255, 255, 150), edge));
        painter.drawLine(upperLeft, centre);
        painter.drawLine(centre, upperRight);
        painter.drawLine(centre, bottom);
    }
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
    const QSize logical(405, 67);
    QImage image(qCeil(logical.width() * scale), qCeil(logical.height() * scale), QImage::Format_RGB888);
    // Drawn in the banner's own coordinates; the painter maps them onto device pixels.
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    QLinearGradient light(0, 0, 0, 67);
    light.setColorAt(0, QColor(0xff, 0xff, 0xff));
    light.setColorAt(1, QColor(0xe3, 0xeb, 0xf5));
    painter.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), light);
    // The bottom rule is one banner pixel thick at any scale (a cosmetic pen would stay one device pixel).
    painter.fillRect(QRectF(0, 66, image.deviceIndependentSize().width(), 1), QColor(0xb6, 0xc6, 0xda));
    paintCube(painter, QPointF(14, 4), 58);
    painter.end();
    return image;
}

}  // namespace artwork
