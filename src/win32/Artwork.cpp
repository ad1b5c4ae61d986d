#include "win32/Artwork.h"

#include <algorithm>
#include <cmath>

#include "screens/Artwork.h"

namespace artwork {

namespace {

COLORREF toColorRef(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff); }

POINT toPoint(Emblem::Point point) { return POINT{std::lround(point.x), std::lround(point.y)}; }

// GDI's pens are opaque: a translucent colour is mixed with the one it lies on.
COLORREF mixed(std::uint32_t over, int alpha, std::uint32_t under) {
    auto channel = [&](int shift) {
        const int top = static_cast<int>((over >> shift) & 0xff);
        const int bottom = static_cast<int>((under >> shift) & 0xff);
        return (top * alpha + bottom * (255 - alpha) + 127) / 255;
    };
    return RGB(channel(16), channel(8), channel(0));
}

}  // namespace

void paintCube(HDC dc, int left, int top, int size) {
    const Emblem emblem = emblemIn(left, top, size);
    // Pens are whole pixels wide: the outline's width is cut down to one.
    const int edge = std::max(1, static_cast<int>(emblem.edge));
    HPEN outline = CreatePen(PS_SOLID, edge, toColorRef(emblem.outline));
    HGDIOBJ oldPen = SelectObject(dc, outline);
    for (const Emblem::Face& face : emblem.faces) {
        POINT corners[4];
        std::transform(face.corners.begin(), face.corners.end(), corners, toPoint);
        HBRUSH brush = CreateSolidBrush(toColorRef(face.fill));
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        Polygon(dc, corners, 4);
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
    }
    if (!emblem.highlights.empty()) {
        // Mixed with the top face, the lightest, which each highlight borders.
        HPEN highlight = CreatePen(PS_SOLID, edge, mixed(emblem.highlight, emblem.highlightAlpha, emblem.faces[0].fill));
        SelectObject(dc, highlight);
        for (const Emblem::Line& line : emblem.highlights) {
            const POINT from = toPoint(line.from), to = toPoint(line.to);
            MoveToEx(dc, from.x, from.y, nullptr);
            LineTo(dc, to.x, to.y);
        }
        SelectObject(dc, outline);
        DeleteObject(highlight);
    }
    SelectObject(dc, oldPen);
    DeleteObject(outline);
}

void paintBanner(HDC dc, int left, int top, int dpi) {
    const BannerPicture& shown = kBannerPicture;
    const int width = MulDiv(shown.width, dpi, 96);
    const int height = MulDiv(shown.height, dpi, 96);
    auto vertex = [](int x, int y, std::uint32_t rgb) {
        return TRIVERTEX{x, y, static_cast<COLOR16>(((rgb >> 16) & 0xff) << 8), static_cast<COLOR16>(((rgb >> 8) & 0xff) << 8),
                         static_cast<COLOR16>((rgb & 0xff) << 8), 0};
    };
    TRIVERTEX corners[2] = {vertex(left, top, shown.top), vertex(left + width, top + height, shown.bottom)};
    GRADIENT_RECT span{0, 1};
    GradientFill(dc, corners, 2, &span, 1, GRADIENT_FILL_RECT_V);
    const int ruleWidth = MulDiv(1, dpi, 96);
    HPEN rule = CreatePen(PS_SOLID, ruleWidth, toColorRef(shown.rule));
    HGDIOBJ old = SelectObject(dc, rule);
    MoveToEx(dc, left, top + height - (ruleWidth + 1) / 2, nullptr);
    LineTo(dc, left + width, top + height - (ruleWidth + 1) / 2);
    SelectObject(dc, old);
    DeleteObject(rule);
    paintCube(dc, left + MulDiv(shown.emblemLeft, dpi, 96), top + MulDiv(shown.emblemTop, dpi, 96),
              MulDiv(shown.emblemSize, dpi, 96));
}

}  // namespace artwork
