// The bundled banner page read without a browser engine: its background colour and its lines of
// text, each with its place, size, weight and colour, from the table the page is laid out in.
// Scripts, links and images are ignored; nothing is fetched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct AdvertisementLine {
    std::string text;  // UTF-8, entities decoded, white space collapsed
    int left = 0;      // pixels from the page's left edge
    int top = 0;       // pixels from the page's top edge
    int pixelSize = 16;
    bool bold = false;
    std::uint32_t color = 0x000000;  // 0xRRGGBB
};

struct AdvertisementPage {
    std::uint32_t background = 0xffffff;  // 0xRRGGBB
    std::vector<AdvertisementLine> lines;
};

// Reads a UTF-8 page: each table cell (or, without cells, the body) in turn; an empty cell adds
// its height, a cell with text becomes a line under the ones before.
AdvertisementPage parseAdvertisementPage(std::string_view html);
