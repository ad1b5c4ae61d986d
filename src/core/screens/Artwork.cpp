#include "screens/Artwork.h"

#include <algorithm>
#include <cmath>

Emblem emblemIn(double left, double top, double size) {
    const double margin = size * 0.06;
    const double radius = (size - 2 * margin) / 2;
    const double halfWidth = radius * std::sqrt(3.0) / 2;
    const double cx = left + size / 2;
    const double cy = top + size / 2;
    const Emblem::Point centre{cx, cy};
    const Emblem::Point upper{cx, cy - radius};
    const Emblem::Point upperRight{cx + halfWidth, cy - radius / 2};
    const Emblem::Point lowerRight{cx + halfWidth, cy + radius / 2};
    const Emblem::Point bottom{cx, cy + radius};
    const Emblem::Point lowerLeft{cx - halfWidth, cy + radius / 2};
    const Emblem::Point upperLeft{cx - halfWidth, cy - radius / 2};

    Emblem emblem{
        .faces = {{
            {{upper, upperRight, centre, upperLeft}, 0x86b8f2},
            {{upperLeft, centre, bottom, lowerLeft}, 0x3574c8},
            {{centre, upperRight, lowerRight, bottom}, 0x20529a},
        }},
        .outline = 0x14366a,
        .edge = std::max(1.0, size / 48),
        .highlights = {},
        .highlight = 0xffffff,
        .highlightAlpha = 150,
    };
    if (size >= 24) emblem.highlights = {{upperLeft, centre}, {centre, upperRight}, {centre, bottom}};
    return emblem;
}
