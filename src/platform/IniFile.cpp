#include "platform/IniFile.h"

#include <vector>

#include "platform/Codepage.h"
#include "platform/FileSystem.h"

namespace platform {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// One pair of enclosing quotes, single or double, taken off. Blanks and quotes are never second
// bytes of CP936 characters, so both ends can be looked at byte by byte.
std::string_view unquote(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

// A value that reading would trim or unquote goes into quotes of its own, and so reads back as it is.
std::string quotedIfNeeded(std::string_view value) {
    if (trim(value) == value && unquote(value) == value) return std::string(value);
    return "\"" + std::string(value) + "\"";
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
    // Key: the value as read, inside the blanks and the quotes around it, if any.
    std::size_t valueStart = 0, valueEnd = 0;
    bool quoted = false;
};

// Where the line starting at `start` ends: CR LF, LF or CR alone (0x0D and 0x0A are never second
// bytes). `end` is before the line end, `next` after it.
void findLineEnd(std::string_view c, std::size_t start, std::size_t& end, std::size_t& next) {
    end = c.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
        end = next = c.size();
        return;
    }
    next = (c[end] == '\r' && end + 1 < c.size() && c[end + 1] == '\n') ? end + 2 : end + 1;
}

std::vector<Line> parse(std::string_view c) {
    std::vector<Line> lines;
    for (std::size_t start = 0; start < c.size();) {
        Line line;
        line.start = start;
        findLineEnd(c, start, line.end, line.next);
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
                // Windows hands a value out up to a NUL byte (0x00 is never a second byte).
                std::string_view raw = text.substr(eq + 1);
                raw = raw.substr(0, raw.find('\0'));
                const std::string_view trimmed = trim(raw), value = unquote(trimmed);
                line.valueStart = std::size_t(value.data() - c.data());
                line.valueEnd = line.valueStart + value.size();
                line.quoted = value.size() != trimmed.size();
            }
        }
        lines.push_back(line);
        start = line.next;
    }
    return lines;
}

// The file's own line end, that of its first line; a file without one gets the Windows one.
std::string_view lineEndOf(std::string_view contents) {
    std::size_t end = 0, next = 0;
    findLineEnd(contents, 0, end, next);
    if (end == contents.size()) return "\r\n";
    return contents.substr(end, next - end);
}

// What completes the file's last line before another is added. A CR ending a file of CR LF lines
// is a line end cut short, completed with LF.
std::string_view lastLineEnd(std::string_view contents, std::string_view eol) {
    if (contents.empty() || contents.back() == '\n') return {};
    if (contents.back() == '\r') return eol == "\r\n" ? "\n" : "";
    return eol;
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
            return Text(contents.substr(line.valueStart, line.valueEnd - line.valueStart));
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
    if (hasLineBreak(value) || value.find('\0') != std::string_view::npos) return std::nullopt;

    // New lines take the file's own line end.
    const std::string eol(lineEndOf(contents));
    std::string keyLine = std::string(key) + "=" + quotedIfNeeded(value);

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
            // The line keeps its blanks and its quotes; only what is read between them changes.
            std::string out(contents.substr(0, line.valueStart));
            out.append(line.quoted ? std::string(value) : quotedIfNeeded(value));
            out.append(contents.substr(line.valueEnd));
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

std::optional<IniText> iniDecode(std::string_view bytes) {
    IniText file;
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        file.encoding = IniEncoding::Utf8;
        if (!utf8ToCp936(bytes.substr(3), file.text)) return std::nullopt;
        return file;
    }
    const bool le = bytes.starts_with("\xFF\xFE"), be = bytes.starts_with("\xFE\xFF");
    if (!le && !be) {
        file.text.assign(bytes);
        return file;
    }
    file.encoding = le ? IniEncoding::Utf16Le : IniEncoding::Utf16Be;
    std::string units(bytes.substr(2));
    if (units.size() % 2 != 0) return std::nullopt;
    if (be)
        for (std::size_t i = 0; i < units.size(); i += 2) std::swap(units[i], units[i + 1]);
    if (!utf16ToCp936(utf16FromLeBytes(units), file.text)) return std::nullopt;
    return file;
}

std::optional<std::string> iniEncode(const IniText& file) {
    if (file.encoding == IniEncoding::Cp936) return file.text;
    if (file.encoding == IniEncoding::Utf8) {
        std::string utf8;
        if (!cp936ToUtf8(file.text, utf8)) return std::nullopt;
        return "\xEF\xBB\xBF" + utf8;
    }
    std::u16string utf16;
    if (!cp936ToUtf16(file.text, utf16)) return std::nullopt;
    std::string units = utf16ToLeBytes(utf16);
    if (file.encoding == IniEncoding::Utf16Le) return "\xFF\xFE" + units;
    for (std::size_t i = 0; i < units.size(); i += 2) std::swap(units[i], units[i + 1]);
    return "\xFE\xFF" + units;
}

namespace {

enum class Loaded { File, Missing, Unreadable };

Loaded load(const Path& path, IniText& file, std::string& bytes) {
    switch (readFile(path, bytes)) {
        case ReadFailure::None:
            break;
        case ReadFailure::Missing:
            return Loaded::Missing;
        default:
            return Loaded::Unreadable;
    }
    std::optional<IniText> decoded = iniDecode(bytes);
    if (!decoded) return Loaded::Unreadable;
    file = std::move(*decoded);
    return Loaded::File;
}

}  // namespace

std::optional<Text> readIniValueIfReadable(const Path& path, const Text& section, const Text& key,
                                           const Text& fallback) {
    IniText file;
    std::string bytes;
    switch (load(path, file, bytes)) {
        case Loaded::Missing:
            return fallback;
        case Loaded::Unreadable:
            return std::nullopt;
        case Loaded::File:
            break;
    }
    return iniLookup(file.text, section, key).value_or(fallback);
}

Text readIniValue(const Path& path, const Text& section, const Text& key, const Text& fallback) {
    return readIniValueIfReadable(path, section, key, fallback).value_or(fallback);
}

bool writeIniValue(const Path& path, const Text& section, const Text& key, const Text& value) {
    IniText file;
    std::string bytes;
    const Loaded loaded = load(path, file, bytes);
    // A file that exists but cannot be read is not ours to replace; nor is one that its own
    // encoding would not give back unchanged (two characters that CP936 holds as one, say).
    if (loaded == Loaded::Unreadable) return false;
    if (loaded == Loaded::File && iniEncode(file) != bytes) return false;
    std::optional<std::string> updated = iniStore(file.text, section, key, value);
    if (!updated) return false;
    file.text = std::move(*updated);
    std::optional<std::string> encoded = iniEncode(file);
    return encoded && writeWholeFile(path, *encoded);
}

}  // namespace platform
