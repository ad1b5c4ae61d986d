// Where a control sits: the design's pixels at 96 DPI, relative to its parent's client area. A
// front-end scales them to its screen.
#pragma once

#include <cstdint>

#include "platform/Text.h"

struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Bounds&) const = default;
};

// A control with its caption (CP936).
struct Control {
    Text caption;
    Bounds bounds;
};

// A list's column: its header's caption (CP936) and its width.
struct Column {
    Text caption;
    int width = 0;
};

// The colours of the system's scheme as a front-end reads them (0xRRGGBB).
struct ColourScheme {
    std::uint32_t window;  // what the windows' texts stand on
    std::uint32_t text;
    std::uint32_t link;
    bool highContrast;  // the user turned high contrast on, where the system tells
};

// The texts a window colours itself: the about window's lines and the settings' change link.
enum class Ink { Label, Link };

// One rule for every window: a label is in the scheme's text colour (black in a standard scheme);
// the change link is red, except where the user reads with high contrast or on dark windows: there
// it takes the scheme's link colour, which is chosen to be read on those windows.
std::uint32_t inkColour(Ink ink, const ColourScheme& scheme);
