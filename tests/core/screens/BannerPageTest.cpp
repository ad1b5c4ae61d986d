// The banner page as both front-ends draw it: which lines, where and how; the page's file read
// with its cap and decoded by its declared charset. Real files in a folder of the test's own.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../../platform/TempHome.h"
#include "platform/Codepage.h"
#include "screens/BannerPage.h"

namespace {

struct Expected {
    std::string text;
    int left, top, pixelSize;
    bool bold;
    std::uint32_t color;
};

void expectLines(const BannerPage& page, const std::vector<Expected>& expected) {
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

std::string joinedText(const BannerPage& page) {
    std::string joined;
    for (const BannerLine& line : page.lines) joined += (joined.empty() ? "" : "|") + line.text;
    return joined;
}

// The shipped page's text in code page 936.
Text cp936(const std::string& utf8) {
    Text out;
    EXPECT_TRUE(platform::utf8ToCp936(utf8, out)) << utf8;
    return out;
}

}  // namespace

// The page the program ships: two lines on its own background, laid out by the table's rows.
TEST(BannerPage, ShippedPageGivesItsTwoLinesInPlace) {
    std::ifstream file(CORVALT_SHIPPED_PAGE, std::ios::binary);
    ASSERT_TRUE(file) << CORVALT_SHIPPED_PAGE;
    std::stringstream html;
    html << file.rdbuf();
    const BannerPage page = parseBannerPage(decodeBannerPage(html.str()));
    EXPECT_EQ(page.background, 0xeef3faU);
    // 14 empty pixels, a 17-pixel line (a fifth more for its leading), 13 empty pixels, then the second.
    expectLines(page, {{"Corvalt终端服务管理器", 16, 14, 17, true, 0x1d4f96},
                       {"远程桌面主机集中管理 · 一键连接 · 状态一目了然", 16, 14 + 21 + 13, 12, false, 0x35506e}});
}

TEST(BannerPage, TextIsTheMarkupStripped) {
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
        // Scripts and style sheets are never shown.
        {"<body><script>alert('x')</script><style>p{}</style><td>shown</td></body>", "shown"},
        // Not a page at all.
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(joinedText(parseBannerPage(c.html)), c.text);
    }
    EXPECT_EQ(parseBannerPage("<body bgcolor=#102030>x</body>").background, 0x102030U);
    // A colour that is not #rrggbb keeps the default.
    EXPECT_EQ(parseBannerPage("<body bgcolor=\"red\">x</body>").background, 0xffffffU);
}

// The charset the page declares decides how its bytes read; without one they are UTF-8.
TEST(BannerPage, BytesAreDecodedByTheDeclaredCharset) {
    const std::string shown = "横幅广告 banner";
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"gb2312 in an http-equiv meta tag",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head><body><p>" +
             cp936(shown) + "</p></body></html>",
         shown},
        {"GBK in a meta charset, quoted", "<meta charset=\"GBK\"><p>" + cp936(shown) + "</p>", shown},
        {"no charset: UTF-8", "<html><body><p>" + shown + "</p></body></html>", shown},
        {"utf-8 declared", "<meta charset=utf-8><p>" + shown + "</p>", shown},
        // Bytes that do not decode never reach a front-end as they are.
        {"bad UTF-8", "<p>a\xff" "b</p>", "a\xEF\xBF\xBD" "b"},
        {"bad GBK", "<meta charset=gbk><body>a\x81", "a\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(joinedText(parseBannerPage(decodeBannerPage(c.bytes))), c.text);
    }
}

// A page that cannot be read is the empty page (the view stays blank); one over the cap is not read.
TEST(BannerPage, FileIsReadWholeUpToTheCap) {
    TempHome temp;
    const std::string folder = temp.root();
    const std::string page = "<meta charset=\"gbk\"><body bgcolor=#102030><p>" + cp936("本地页面") + "</p></body>";
    TempHome::writeFile(folder + "/ads.html", page);
    const BannerPage read = readBannerPage(Path(folder + "\\ads.html"));
    EXPECT_EQ(read.background, 0x102030U);
    EXPECT_EQ(joinedText(read), "本地页面");

    // At the cap it is still a page; a byte more and it is none.
    const std::string filler = "<!--" + std::string(kLargestBannerPage - page.size() - 7, 'x') + "-->";
    TempHome::writeFile(folder + "/full.html", page + filler);
    EXPECT_EQ(joinedText(readBannerPage(Path(folder + "\\full.html"))), "本地页面");
    TempHome::writeFile(folder + "/over.html", page + filler + " ");
    const BannerPage over = readBannerPage(Path(folder + "\\over.html"));
    EXPECT_TRUE(over.lines.empty());
    EXPECT_EQ(over.background, 0xffffffU);

    for (const char* unreadable : {"\\missing.html", ""}) {  // nothing there; the folder itself
        SCOPED_TRACE(unreadable);
        const BannerPage none = readBannerPage(Path(folder + unreadable));
        EXPECT_TRUE(none.lines.empty());
        EXPECT_EQ(none.background, 0xffffffU);
    }
}
