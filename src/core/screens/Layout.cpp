#include "screens/Layout.h"

namespace {

bool isDark(std::uint32_t rgb) {
    const std::uint32_t red = (rgb >> 16) & 0xff, green = (rgb >> 8) & 0xff, blue = rgb & 0xff;
    return 299 * red + 587 * green + 114 * blue < 128 * 1000;
}

}  // namespace

std::uint32_t inkColour(Ink ink, const ColourScheme& scheme) {
    if (ink == Ink::Label) return scheme.text;
    return scheme.highContrast || isDark(scheme.window) ? scheme.link : 0xff0000;
}
