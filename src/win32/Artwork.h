// The program's pictures drawn with GDI: the cube emblem and the banner picture behind it.
#pragma once

#include <windows.h>

namespace artwork {

// The cube into the square at (left, top) with side `size`: three faces of a pointy-top hexagon,
// lit from the upper left.
void paintCube(HDC dc, int left, int top, int size);

// The 405 x 67 banner picture at 96 DPI, drawn at `dpi` with its top left corner at (left, top): a
// light background with the emblem at its left end.
constexpr int kBannerWidth = 405;
constexpr int kBannerHeight = 67;
void paintBanner(HDC dc, int left, int top, int dpi = 96);

}  // namespace artwork
