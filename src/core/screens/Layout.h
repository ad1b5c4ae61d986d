// Where a control sits: the design's pixels at 96 DPI, relative to its parent's client area. A
// front-end scales them to its screen.
#pragma once

#include "platform/Text.h"

struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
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
