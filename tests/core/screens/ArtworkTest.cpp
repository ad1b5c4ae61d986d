// The emblem as the front-ends draw it and as the icon files are made from it (corvalt.svg): one
// picture, the same shapes, colours and widths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "screens/Artwork.h"

namespace {

std::string attribute(const std::string& element, const std::string& name) {
    std::smatch match;
    const std::regex pattern(" " + name + "=\"([^\"]*)\"");
    return std::regex_search(element, match, pattern) ? match[1].str() : std::string();
}

std::uint32_t colour(const std::string& hex) {
    EXPECT_EQ(hex.size(), 7u) << hex;
    return static_cast<std::uint32_t>(std::strtoul(hex.c_str() + 1, nullptr, 16));
}

std::vector<std::string> elements(const std::string& svg, const std::string& name) {
    std::vector<std::string> found;
    const std::regex pattern("<" + name + "\\b[^>]*>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), pattern); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

// The SVG's coordinates carry one decimal.
void expectNear(double svg, double drawn, const char* what) { EXPECT_NEAR(svg, drawn, 0.051) << what; }

}  // namespace

TEST(Artwork, TheIconsSvgIsTheEmblemAt256Pixels) {
    std::ifstream file(CORVALT_EMBLEM_SVG, std::ios::binary);
    ASSERT_TRUE(file) << CORVALT_EMBLEM_SVG;
    std::stringstream text;
    text << file.rdbuf();
    const std::string svg = text.str();
    const Emblem emblem = emblemIn(0, 0, 256);

    const std::vector<std::string> polygons = elements(svg, "polygon");
    ASSERT_EQ(polygons.size(), emblem.faces.size());
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        SCOPED_TRACE(polygons[i]);
        const Emblem::Face& face = emblem.faces[i];
        EXPECT_EQ(colour(attribute(polygons[i], "fill")), face.fill);
        EXPECT_EQ(colour(attribute(polygons[i], "stroke")), emblem.outline);
        EXPECT_EQ(attribute(polygons[i], "stroke-linejoin"), "round");
        expectNear(std::stod(attribute(polygons[i], "stroke-width")), emblem.edge, "outline width");
        std::istringstream points(attribute(polygons[i], "points"));
        for (const Emblem::Point& corner : face.corners) {
            double x = 0, y = 0;
            char comma = 0;
            ASSERT_TRUE(points >> x >> comma >> y);
            expectNear(x, corner.x, "x");
            expectNear(y, corner.y, "y");
        }
        points >> std::ws;
        EXPECT_TRUE(points.eof()) << "more corners than the emblem's";
    }

    const std::vector<std::string> lines = elements(svg, "line");
    ASSERT_EQ(lines.size(), emblem.highlights.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(colour(attribute(lines[i], "stroke")), emblem.highlight);
        EXPECT_NEAR(std::stod(attribute(lines[i], "stroke-opacity")), emblem.highlightAlpha / 255.0, 0.005);
        expectNear(std::stod(attribute(lines[i], "stroke-width")), emblem.edge, "highlight width");
        expectNear(std::stod(attribute(lines[i], "x1")), emblem.highlights[i].from.x, "x1");
        expectNear(std::stod(attribute(lines[i], "y1")), emblem.highlights[i].from.y, "y1");
        expectNear(std::stod(attribute(lines[i], "x2")), emblem.highlights[i].to.x, "x2");
        expectNear(std::stod(attribute(lines[i], "y2")), emblem.highlights[i].to.y, "y2");
    }
}

// The outline is a 48th of the emblem's size, never under a pixel; the highlights need 24 pixels.
TEST(Artwork, OutlineAndHighlightsFollowTheSize) {
    struct Case {
        double size, edge;
        bool highlights;
    };
    const Case cases[] = {{16, 1, false}, {23, 1, false}, {24, 1, true}, {48, 1, true},
                          {58, 58.0 / 48, true}, {96, 2, true}, {256, 256.0 / 48, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const Emblem emblem = emblemIn(10, 20, c.size);
        EXPECT_DOUBLE_EQ(emblem.edge, c.edge);
        EXPECT_EQ(emblem.highlights.size(), c.highlights ? 3u : 0u);
        // Every corner inside the square it was given.
        for (const Emblem::Face& face : emblem.faces)
            for (const Emblem::Point& corner : face.corners) {
                EXPECT_GE(corner.x, 10);
                EXPECT_LE(corner.x, 10 + c.size);
                EXPECT_GE(corner.y, 20);
                EXPECT_LE(corner.y, 20 + c.size);
            }
    }
}
