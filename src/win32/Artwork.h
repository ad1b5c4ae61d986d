// The program's pictures (screens/Artwork.h) drawn with GDI: the cube emblem and the banner picture
// behind it.
#pragma once

#include <windows.h>

namespace artwork {

// The emblem into the square at (left, top) with side `size`.
void paintCube(HDC dc, int left, int top, int size);

// The banner picture, at 96 DPI 405 x 67, drawn at `dpi` with its top left corner at (left, top).
void paintBanner(HDC dc, int left, int top, int dpi = 96);

}  // namespace artwork
