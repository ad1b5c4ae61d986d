// The program's pictures, described once for both front-ends: the emblem, a cube (three faces of
// a pointy-top hexagon, lit from the upper left), and the banner picture that carries it.
// corvalt.svg beside this file is the same emblem at 256 pixels, for the icon files the build
// makes from it (tests/core/screens holds the two together).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct Emblem {
    struct Point {
        double x, y;
    };
    struct Face {
        std::array<Point, 4> corners;
        std::uint32_t fill;  // 0xRRGGBB
    };
    struct Line {
        Point from, to;
    };

    // Filled in this order, each outlined in `outline` (round joins), `edge` wide.
    std::array<Face, 3> faces;
    std::uint32_t outline;
    double edge;
    // Along the three front edges, as wide as the outline: they keep the faces apart. None below
    // 24 pixels, where there is no room for them.
    std::vector<Line> highlights;
    std::uint32_t highlight;
    int highlightAlpha;  // of 255
};

// The emblem in the square at (left, top) with side `size`, in pixels. Its outline is a 48th of
// its size and never thinner than one pixel.
Emblem emblemIn(double left, double top, double size);

// 405 x 67: a light gradient from top to bottom with a one-pixel rule along its bottom edge, and
// the emblem at its left end, the part of the banner that the advertisement frame leaves uncovered.
struct BannerPicture {
    int width, height;
    std::uint32_t top, bottom, rule;  // 0xRRGGBB
    int emblemLeft, emblemTop, emblemSize;
};
inline constexpr BannerPicture kBannerPicture{405, 67, 0xffffff, 0xe3ebf5, 0xb6c6da, 14, 4, 58};
