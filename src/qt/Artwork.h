// The program's pictures (screens/Artwork.h) drawn with Qt at start-up: the cube emblem (window icon)
// and the banner picture.
#pragma once

#include <QIcon>
#include <QImage>

namespace artwork {

// The emblem in one size: a shaded cube on a transparent square, 32-bit with alpha.
QImage cubeEmblem(int size);
// The emblem in every size the window icon carries: 128, 96, 72, 64, 48, 32, 24 and 16.
QIcon cubeEmblemIcon();
// The banner picture, 405 x 67 in 24-bit colour. Drawn at `scale` device pixels per pixel (the
// screen's device pixel ratio), which the image carries as its own, so it shows sharp at 1.5 or 2.
QImage bannerPicture(qreal scale = 1);

}  // namespace artwork
