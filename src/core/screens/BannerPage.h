// The page the banner's advertisement view shows: "ads.html" in the program folder, read without a
// browser engine into what a front-end draws: its background colour and its lines of text, each
// with its place, size, weight and colour, from the table the page is laid out in. Scripts, links
// and images are ignored; nothing is fetched, so start-up makes no network request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"

struct BannerLine {
    std::string text;  // UTF-8, entities decoded, white space collapsed
    int left = 0;      // pixels from the page's left edge, at 96 DPI as a browser's CSS pixels
    int top = 0;       // pixels from the page's top edge to the top of the line
    int pixelSize = 12;
    bool bold = false;
    std::uint32_t color = 0x000000;  // 0xRRGGBB
};

struct BannerPage {
    std::uint32_t background = 0xffffff;  // 0xRRGGBB
    std::vector<BannerLine> lines;
};

// A banner page is a few kilobytes; anything far larger is not one and is not held in memory.
inline constexpr std::size_t kLargestBannerPage = std::size_t{1} << 20;

// The page beside the running program.
BannerPage shippedBannerPage();
// The page in `file`. One that cannot be read (missing, not a file, larger than kLargestBannerPage)
// is the empty page: the view stays blank and the program does not react.
BannerPage readBannerPage(const Path& file);
// The page's bytes as UTF-8, decoded by the charset its markup declares (the first "charset=",
// as a meta tag gives it, within its first kilobyte): the GB family through the program's code
// page 936 converter, any other (or none) as UTF-8. What does not decode becomes U+FFFD.
std::string decodeBannerPage(std::string_view bytes);
// Reads UTF-8 markup: each table cell (or, without cells, the body) in turn; an empty cell adds its
// height, a cell with text becomes a line under the ones before.
BannerPage parseBannerPage(std::string_view html);
