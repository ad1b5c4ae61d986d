#include "win32/Artwork.h"

#include <cmath>

namespace artwork {

namespace {

void polygon(HDC dc, const POINT (&points)[4], COLORREF fill) {
    HBRUSH brush = CreateSolidBrush(fill);
    HGDIOBJ old = SelectObject(dc, brush);
    Polygon(dc, points, 4);
    SelectObject(dc, old);
    DeleteObject(brush);
}

void line(HDC dc, POINT from, POINT to) {
    MoveToEx(dc, from.x, from.y, nullptr);
    LineTo(dc, to.x, to.y);
}

}  // namespace

void paintCube(HDC dc, int left, int top, int size) {
    const double margin = size * 0.06;
    const double radius = (size - 2 * margin) / 2;
    const double halfWidth = radius * std::sqrt(3.0) / 2;
    const double cx = left + size / 2.0;
    const double cy = top + size / 2.0;
    auto at = [](double x, double y) { return POINT{std::lround(x), std::lround(y)}; };
    const POINT centre = at(cx, cy);
    const POINT upper = at(cx, cy - radius);
    const POINT upperRight = at(cx + halfWidth, cy - radius / 2);
    const POINT lowerRight = at(cx + halfWidth, cy + radius / 2);
    const POINT bottom = at(cx, cy + radius);
    const POINT lowerLeft = at(cx - halfWidth, cy + radius / 2);
    const POINT upperLeft = at(cx - halfWidth, cy - radius / 2);

    const int edge = size >= 96 ? size / 48 : 1;
    HPEN outline = CreatePen(PS_SOLID, edge, RGB(0x14, 0x36, 0x6a));
    HGDIOBJ oldPen = SelectObject(dc, outline);
    polygon(dc, {upper, upperRight, centre, upperLeft}, RGB(0x86, 0xb8, 0xf2));
    polygon(dc, {upperLeft, centre, bottom, lowerLeft}, RGB(0x35, 0x74, 0xc8));
    polygon(dc, {centre, upperRight, lowerRight, bottom}, RGB(0x20, 0x52, 0x9a));
    // A highlight along the front edges keeps the faces apart.
    if (size >= 24) {
        HPEN highlight = CreatePen(PS_SOLID, edge, RGB(0xc4, 0xd9, 0xf2));
        SelectObject(dc, highlight);
        line(dc, upperLeft, centre);
        line(dc, centre, upperRight);
        line(dc, centre, bottom);
        SelectObject(dc, outline);
        DeleteObject(highlight);
    }
    SelectObject(dc, oldPen);
    DeleteObject(outline);
}

void paintBanner(HDC dc, int left, int top, int dpi) {
    const int width = MulDiv(kBannerWidth, dpi, 96);
    const int height = MulDiv(kBannerHeight, dpi, 96);
    TRIVERTEX corners[2] = {
        {left, top, 0xff00, 0xff00, 0xff00, 0},
        {left + width, top + height, 0xe300, 0xeb00, 0xf500, 0},
    };
    GRADIENT_RECT span{0, 1};
    GradientFill(dc, corners, 2, &span, 1, GRADIENT_FILL_RECT_V);
    const int ruleWidth = MulDiv(1, dpi, 96);
    HPEN rule = CreatePen(PS_SOLID, ruleWidth, RGB(0xb6, 0xc6, 0xda));
    HGDIOBJ old = SelectObject(dc, rule);
    MoveToEx(dc, left, top + height - (ruleWidth + 1) / 2, nullptr);
    LineTo(dc, left + width, top + height - (ruleWidth + 1) / 2);
    SelectObject(dc, old);
    DeleteObject(rule);
    paintCube(dc, left + MulDiv(14, dpi, 96), top + MulDiv(4, dpi, 96), MulDiv(58, dpi, 96));
}

}  // namespace artwork
