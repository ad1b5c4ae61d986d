// The banner page as the Win32 front-end reads it without a browser engine: the lines it draws,
// where, and how.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "win32/AdvertisementPage.h"

namespace {

struct Expected {
    std::string text;
    int left, top, pixelSize;
    bool bold;
    std::uint32_t color;
};

void expectLines(const AdvertisementPage& page, const std::vector<Expected>& expected) {
    ASSERT_EQ(page.lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(page.lines[i].text, expected[i].text);
        EXPECT_EQ(page.lines[i].left, expected[i].left);
        EXPECT_EQ(page.lines[i].top, expected[i].top);
        EXPECT_EQ(page.lines[i].pixelSize, expected[i].pixelSize);
        EXPECT_EQ(page.lines[i].bold, expected[i].bold);
        EXPECT_EQ(page.lines[i].color, expected[i].color);
    }
}

}  // namespace

// The page the program ships: two lines on its own background, laid out by the table's rows.
TEST(AdvertisementPage, ShippedPageGivesItsTwoLinesInPlace) {
    std::ifstream file(CORVALT_SHIPPED_PAGE, std::ios::binary);
    ASSERT_TRUE(file) << CORVALT_SHIPPED_PAGE;
    std::stringstream html;
    html << file.rdbuf();
    const AdvertisementPage page = parseAdvertisementPage(html.str());
    EXPECT_EQ(page.background, 0xeef3faU);
    // 19 empty pixels, a 17-pixel line (a fifth more for its leading), 6 empty pixels, then the second.
    expectLines(page, {{"Corvalt终端服务管理器", 16, 19, 17, true, 0x1d4f96},
                       {"远程桌面主机集中管理 · 一键连接 · 状态一目了然", 16, 19 + 21 + 6, 12, false, 0x35506e}});
}

TEST(AdvertisementPage, TextIsTheMarkupStripped) {
    struct Case {
        const char* html;
        const char* text;
    };
    const Case cases[] = {
        // Tags inside a cell, comments, runs of white space, entities.
        {"<body><table><tr><td><b>A</b>  <i>b</i>\n c<!-- <td>hidden</td> --></td></tr></table></body>", "A b c"},
        {"<body><td>x &amp; y &lt;z&gt; &#x4e2d;&#25991; &middot; &bogus;</td></body>", "x & y <z> 中文 · &bogus;"},
        // Upper-case tags and an unclosed cell that ends where its row does.
        {"<BODY><TABLE><TR><TD>one<TR><TD>two</TABLE></BODY>", "one|two"},
        // No table: the body's text is one line; the head's title is not shown.
        {"<html><head><title>T</title></head><body bgcolor=#102030><p>plain  page</p></body></html>", "plain page"},
        // Not a page at all.
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        std::string joined;
        for (const AdvertisementLine& line : parseAdvertisementPage(c.html).lines)
            joined += (joined.empty() ? "" : "|") + line.text;
        EXPECT_EQ(joined, c.text);
    }
    EXPECT_EQ(parseAdvertisementPage("<body bgcolor=#102030>x</body>").background, 0x102030U);
    // A colour that is not #rrggbb keeps the default.
    EXPECT_EQ(parseAdvertisementPage("<body bgcolor=\"red\">x</body>").background, 0xffffffU);
}
