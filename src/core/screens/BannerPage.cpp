#include "screens/BannerPage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// The value of `name` inside one tag's text ("td style=... height=19"), quoted or not.
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
    const std::string lowered = lower(tag);
    for (std::size_t at = lowered.find(name); at != std::string::npos; at = lowered.find(name, at + 1)) {
        const bool starts = at > 0 && std::isspace(static_cast<unsigned char>(lowered[at - 1]));
        std::size_t next = at + name.size();
        while (next < tag.size() && tag[next] == ' ') ++next;
        if (!starts || next >= tag.size() || tag[next] != '=') continue;
        ++next;
        while (next < tag.size() && tag[next] == ' ') ++next;
        if (next < tag.size() && (tag[next] == '"' || tag[next] == '\'')) {
            const std::size_t end = tag.find(tag[next], next + 1);
            return std::string(tag.substr(next + 1, end == std::string_view::npos ? end : end - next - 1));
        }
        std::size_t end = next;
        while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) && tag[end] != '>') ++end;
        return std::string(tag.substr(next, end - next));
    }
    return std::nullopt;
}

// One property of an inline style ("font-size:17px; color:#1d4f96").
std::optional<std::string> styleProperty(std::string_view style, std::string_view name) {
    std::size_t start = 0;
    while (start < style.size()) {
        std::size_t end = style.find(';', start);
        if (end == std::string_view::npos) end = style.size();
        const std::string_view declaration = style.substr(start, end - start);
        const std::size_t colon = declaration.find(':');
        if (colon != std::string_view::npos && lower(trim(declaration.substr(0, colon))) == name)
            return trim(declaration.substr(colon + 1));
        start = end + 1;
    }
    return std::nullopt;
}

int pixels(const std::optional<std::string>& value, int fallback) {
    if (!value || value->empty() || !std::isdigit(static_cast<unsigned char>((*value)[0]))) return fallback;
    return std::atoi(value->c_str());
}

std::optional<std::uint32_t> colour(const std::optional<std::string>& value) {
    if (!value || value->size() != 7 || (*value)[0] != '#') return std::nullopt;
    if (!std::all_of(value->begin() + 1, value->end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    return static_cast<std::uint32_t>(std::strtoul(value->c_str() + 1, nullptr, 16));
}

// A character reference's code point; one that names no character reads as U+FFFD.
void appendReferenced(std::string& out, unsigned long code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    platform::appendUtf8(out, static_cast<char32_t>(code));
}

// The text of a stretch of markup: tags and comments dropped, entities decoded, runs of white
// space made one space, trimmed.
std::string textOf(std::string_view markup) {
    std::string out;
    bool space = false;
    auto put = [&](std::string_view piece) {
        if (space && !out.empty()) out += ' ';
        space = false;
        out += piece;
    };
    for (std::size_t i = 0; i < markup.size();) {
        const char c = markup[i];
        if (markup.compare(i, 4, "<!--") == 0) {
            const std::size_t end = markup.find("-->", i + 4);
            i = end == std::string_view::npos ? markup.size() : end + 3;
        } else if (c == '<') {
            const std::size_t end = markup.find('>', i);
            i = end == std::string_view::npos ? markup.size() : end + 1;
            space = true;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            space = true;
            ++i;
        } else if (c == '&') {
            const std::size_t end = markup.find(';', i);
            const std::string name = end == std::string_view::npos || end - i > 10
                                         ? std::string()
                                         : lower(markup.substr(i + 1, end - i - 1));
            std::string decoded;
            if (name == "amp")
                decoded = "&";
            else if (name == "lt")
                decoded = "<";
            else if (name == "gt")
                decoded = ">";
            else if (name == "quot")
                decoded = "\"";
            else if (name == "apos")
                decoded = "'";
            else if (name == "nbsp")
                decoded = " ";
            else if (name == "middot")
                appendReferenced(decoded, 0xB7);
            else if (name.size() > 1 && name[0] == '#')
                appendReferenced(decoded, name[1] == 'x' ? std::strtoul(name.c_str() + 2, nullptr, 16)
                                                         : std::strtoul(name.c_str() + 1, nullptr, 10));
            if (decoded.empty()) {
                put("&");
                ++i;
            } else {
                put(decoded);
                i = end + 1;
            }
        } else {
            put(markup.substr(i, 1));
            ++i;
        }
    }
    return out;
}

// Where the element that starts with `open` begins and its content ends, from `from` on.
struct Element {
    std::size_t tagStart, contentStart, contentEnd, end;
};

std::optional<Element> findElement(const std::string& lowered, std::string_view name, std::size_t from) {
    const std::string open = "<" + std::string(name);
    for (std::size_t at = lowered.find(open, from); at != std::string::npos; at = lowered.find(open, at + 1)) {
        const char after = at + open.size() < lowered.size() ? lowered[at + open.size()] : '>';
        if (after != '>' && !std::isspace(static_cast<unsigned char>(after))) continue;
        const std::size_t tagEnd = lowered.find('>', at);
        if (tagEnd == std::string::npos) return std::nullopt;
        const std::string close = "</" + std::string(name);
        std::size_t contentEnd = lowered.find(close, tagEnd + 1);
        // An unclosed cell ends where the next one, or its row, begins.
        if (name == "td")
            contentEnd = std::min({contentEnd, lowered.find("<td", tagEnd + 1), lowered.find("</tr", tagEnd + 1)});
        if (contentEnd == std::string::npos) contentEnd = lowered.size();
        const std::size_t closeEnd = lowered.find('>', contentEnd);
        return Element{at, tagEnd + 1, contentEnd, closeEnd == std::string::npos ? lowered.size() : closeEnd + 1};
    }
    return std::nullopt;
}

constexpr int kDefaultPixelSize = 12;

// The page without what is never shown: comments, scripts, style sheets and the head (its title).
std::string withoutHidden(std::string_view html) {
    std::string out;
    const std::string lowered = lower(html);
    std::size_t at = 0;
    while (at < html.size()) {
        std::size_t next = std::string::npos;
        std::string_view close;
        for (auto [open, end] : {std::pair<std::string_view, std::string_view>{"<!--", "-->"},
                                 {"<script", "</script"},
                                 {"<style", "</style"},
                                 {"<head>", "</head"}}) {
            const std::size_t found = lowered.find(open, at);
            if (found < next) {
                next = found;
                close = end;
            }
        }
        out.append(html.substr(at, next == std::string::npos ? std::string_view::npos : next - at));
        if (next == std::string::npos) break;
        const std::size_t closeAt = lowered.find(close, next);
        if (closeAt == std::string::npos) break;
        const std::size_t afterClose = close == "-->" ? closeAt + 3 : lowered.find('>', closeAt);
        at = afterClose == std::string::npos ? html.size() : (close == "-->" ? afterClose : afterClose + 1);
        out += ' ';
    }
    return out;
}

}  // namespace

BannerPage parseBannerPage(std::string_view html) {
    BannerPage page;
    const std::string whole = withoutHidden(html);
    const std::string lowered = lower(whole);
    const std::optional<Element> body = findElement(lowered, "body", 0);
    if (body) {
        if (auto background = colour(attribute(
                std::string_view(whole).substr(body->tagStart, body->contentStart - body->tagStart), "bgcolor")))
            page.background = *background;
    }
    const std::size_t from = body ? body->contentStart : 0;
    const std::size_t to = body ? body->contentEnd : whole.size();

    auto addLine = [&](std::string_view tag, std::string text, int& top, int height) {
        const std::optional<std::string> style = attribute(tag, "style");
        BannerLine line;
        line.text = std::move(text);
        line.top = top;
        line.left = pixels(style ? styleProperty(*style, "padding-left") : std::nullopt, 0);
        line.pixelSize = pixels(style ? styleProperty(*style, "font-size") : std::nullopt, kDefaultPixelSize);
        const std::optional<std::string> weight = style ? styleProperty(*style, "font-weight") : std::nullopt;
        line.bold = weight && (lower(*weight) == "bold" || pixels(weight, 400) >= 600);
        line.color = colour(style ? styleProperty(*style, "color") : std::nullopt).value_or(0x000000);
        // A line is about a fifth taller than its letters; a taller cell keeps its height.
        top += std::max(height, line.pixelSize + (line.pixelSize + 4) / 5);
        page.lines.push_back(std::move(line));
    };

    int top = 0;
    bool anyCell = false;
    for (std::size_t at = from; at < to;) {
        const std::optional<Element> cell = findElement(lowered, "td", at);
        if (!cell || cell->tagStart >= to) break;
        anyCell = true;
        const std::string_view tag =
            std::string_view(whole).substr(cell->tagStart, cell->contentStart - cell->tagStart);
        const int height = pixels(attribute(tag, "height"), 0);
        std::string text =
            textOf(std::string_view(whole).substr(cell->contentStart, cell->contentEnd - cell->contentStart));
        if (text.empty())
            top += height;
        else
            addLine(tag, std::move(text), top, height);
        at = cell->contentEnd;
    }
    if (!anyCell) {
        std::string text = textOf(std::string_view(whole).substr(from, to - from));
        if (!text.empty()) addLine({}, std::move(text), top, 0);
    }
    return page;
}

std::string decodeBannerPage(std::string_view bytes) {
    // Where a browser looks for the declaration too: early in the page.
    const std::string head = lower(bytes.substr(0, 1024));
    std::string charset;
    if (const std::size_t at = head.find("charset="); at != std::string::npos) {
        std::size_t from = at + 8;
        while (from < head.size() && (head[from] == '"' || head[from] == '\'' || head[from] == ' ')) ++from;
        std::size_t to = from;
        while (to < head.size() && (std::isalnum(static_cast<unsigned char>(head[to])) || head[to] == '-' || head[to] == '_'))
            ++to;
        charset = head.substr(from, to - from);
    }
    if (charset == "gb2312" || charset == "gbk" || charset == "x-gbk" || charset == "cp936" || charset == "gb18030")
        return platform::toUtf8(bytes);
    if (platform::isValidUtf8(bytes)) return std::string(bytes);
    std::string valid;
    platform::utf16ToUtf8(platform::utf8ToUtf16(bytes), valid);
    return valid;
}

BannerPage readBannerPage(const Path& file) {
    std::string bytes;
    if (platform::readFile(file, bytes, kLargestBannerPage) != platform::ReadFailure::None) return {};
    return parseBannerPage(decodeBannerPage(bytes));
}

BannerPage shippedBannerPage() {
    const std::optional<Path> folder = platform::programFolder();
    return folder ? readBannerPage(*folder + "\\ads.html") : BannerPage{};
}
