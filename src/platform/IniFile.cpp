#include "platform/IniFile.h"

#include <vector>

#include "platform/FileSystem.h"

namespace platform {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Length of the character at s[i]: two for a CP936 lead byte with a valid second byte.
std::size_t charLength(std::string_view s, std::size_t i) {
    auto lead = static_cast<unsigned char>(s[i]);
    if (lead >= 0x81 && lead <= 0xFE && i + 1 < s.size()) {
        auto trail = static_cast<unsigned char>(s[i + 1]);
        if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) return 2;
    }
    return 1;
}

// ASCII letters only, and never a second byte: 0x41-0x5A occur as second bytes of CP936 characters.
std::string fold(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = charLength(s, i);
        if (n == 1 && s[i] >= 'A' && s[i] <= 'Z')
            out += static_cast<char>(s[i] - 'A' + 'a');
        else
            out.append(s.substr(i, n));
        i += n;
    }
    return out;
}

// The first ']' that is a character of its own, not the second byte of a CP936 character.
std::size_t findCloseBracket(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); i += charLength(s, i))
        if (s[i] == ']') return i;
    return std::string_view::npos;
}

struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    std::size_t start = 0, end = 0, next = 0;  // end: before the line end; next: the following line
    std::string_view name;                     // section or key, trimmed
    std::size_t valueStart = 0;                // Key: the byte after the first '='
};

std::vector<Line> parse(std::string_view c) {
    std::vector<Line> lines;
    for (std::size_t start = 0; start < c.size();) {
        Line line;
        line.start = start;
        std::size_t nl = c.find('\n', start);  // 0x0A is never a second byte
        if (nl == std::string_view::npos) {
            // A CR ending the file is a line end too, so completing it with LF leaves the value alone.
            line.next = c.size();
            line.end = (c.size() > start && c.back() == '\r') ? c.size() - 1 : c.size();
        } else {
            line.next = nl + 1;
            line.end = (nl > start && c[nl - 1] == '\r') ? nl - 1 : nl;
        }
        std::string_view text = c.substr(start, line.end - start);
        std::string_view body = trim(text);
        if (!body.empty() && body.front() == '[') {
            std::string_view inner = body.substr(1);
            line.kind = Line::Section;
            line.name = trim(inner.substr(0, findCloseBracket(inner)));
        } else if (!body.empty() && body.front() != ';') {
            std::size_t eq = text.find('=');  // 0x3D is never a second byte
            if (eq != std::string_view::npos) {
                line.kind = Line::Key;
                line.name = trim(text.substr(0, eq));
                line.valueStart = start + eq + 1;
            }
        }
        lines.push_back(line);
        start = line.next;
    }
    return lines;
}

// What completes the file's last line before another is added.
std::string_view lastLineEnd(std::string_view contents, std::string_view eol) {
    if (contents.empty() || contents.back() == '\n') return {};
    return contents.back() == '\r' ? "\n" : eol;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A lone CP936 lead byte at the end would pair with the closing ']' and swallow it.
bool endsInLeadByte(std::string_view s) {
    if (s.empty()) return false;
    std::size_t i = 0, last = 0;
    for (; i < s.size(); i += charLength(s, i)) last = i;
    auto c = static_cast<unsigned char>(s[last]);
    return charLength(s, last) == 1 && c >= 0x81 && c <= 0xFE;
}

}  // namespace

std::optional<Text> iniLookup(std::string_view contents, std::string_view section, std::string_view key) {
    const std::string wantSection = fold(section), wantKey = fold(key);
    bool inSection = false, seenSection = false;
    for (const Line& line : parse(contents)) {
        if (line.kind == Line::Section) {
            if (inSection) return std::nullopt;  // the first matching section was the one
            inSection = !seenSection && fold(line.name) == wantSection;
            seenSection = seenSection || inSection;
        } else if (inSection && line.kind == Line::Key && fold(line.name) == wantKey) {
            return Text(contents.substr(line.valueStart, line.end - line.valueStart));
        }
    }
    return std::nullopt;
}

std::optional<std::string> iniStore(std::string_view contents, std::string_view section, std::string_view key,
                                    std::string_view value) {
    if (section.empty() || trim(section) != section || hasLineBreak(section) ||
        findCloseBracket(section) != std::string_view::npos || endsInLeadByte(section))
        return std::nullopt;
    if (key.empty() || trim(key) != key || hasLineBreak(key) || key.find('=') != std::string_view::npos ||
        key.front() == ';' || key.front() == '[')
        return std::nullopt;
    if (hasLineBreak(value)) return std::nullopt;

    // New lines take the file's own line end; a new file gets the Windows one.
    std::size_t firstNl = contents.find('\n');
    std::string eol =
        (firstNl != std::string_view::npos && (firstNl == 0 || contents[firstNl - 1] != '\r')) ? "\n" : "\r\n";
    std::string keyLine = std::string(key) + "=" + std::string(value);

    const std::string wantSection = fold(section), wantKey = fold(key);
    std::vector<Line> lines = parse(contents);
    std::size_t i = 0;
    while (i < lines.size() && !(lines[i].kind == Line::Section && fold(lines[i].name) == wantSection)) ++i;
    if (i == lines.size()) {
        std::string out(contents);
        out += lastLineEnd(contents, eol);
        return out + "[" + std::string(section) + "]" + eol + keyLine + eol;
    }
    std::size_t last = i;  // the last line of the section that is not blank
    for (std::size_t j = i + 1; j < lines.size() && lines[j].kind != Line::Section; ++j) {
        const Line& line = lines[j];
        if (line.kind == Line::Key && fold(line.name) == wantKey) {
            std::string out(contents.substr(0, line.valueStart));
            out.append(value);
            out.append(contents.substr(line.end));
            return out;
        }
        if (!trim(contents.substr(line.start, line.end - line.start)).empty()) last = j;
    }
    std::size_t at = lines[last].next;
    std::string out(contents.substr(0, at));
    if (at == contents.size()) out += lastLineEnd(contents, eol);
    out += keyLine + eol;
    out.append(contents.substr(at));
    return out;
}

Text readIniValue(const Text& path, const Text& section, const Text& key, const Text& fallback) {
    std::string contents;
    if (!readWholeFile(path, contents)) return fallback;
    return iniLookup(contents, section, key).value_or(fallback);
}

bool writeIniValue(const Text& path, const Text& section, const Text& key, const Text& value) {
    std::string contents;
    // A file that exists but cannot be read is not ours to replace.
    if (!readWholeFile(path, contents) && fileExists(path)) return false;
    std::optional<std::string> updated = iniStore(contents, section, key, value);
    return updated && writeWholeFile(path, *updated);
}

}  // namespace platform
