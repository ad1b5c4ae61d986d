/*
 * Answers questions about a parsed table definition by walking its columns or page list; nothing
 * is cached.
 */
#include "TableDef.h"

namespace jet {

namespace {
char16_t foldAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }
}  // namespace

bool equalsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    return true;
}

const Column* TableDef::column(std::u16string_view name) const {
    for (const Column& c : columns)
        if (equalsIgnoringAsciiCase(c.name, name)) return &c;
    return nullptr;
}

std::uint16_t TableDef::varColumnCount() const {
    std::uint16_t n = 0;
    for (const Column& c : columns)
        if (!c.fixed()) ++n;
    return n;
}

// Takes the furthest end, not a sum, so gaps count: 4 bytes at 0 and 8 at 8 give 16. Columns kept
// in the null mask take no room.
std::uint16_t TableDef::fixedAreaEnd() const {
    std::uint16_t end = 0;
    for (const Column& c : columns)
        if (c.fixed() && !c.valueInNullMask()) end = std::max<std::uint16_t>(end, c.fixedOffset + c.length);
    return end;
}

PageOffset locateInTdef(const TableDef& def, std::uint32_t offset) {
    constexpr std::uint32_t kFirst = format::kPageSize;
    constexpr std::uint32_t kPerContinuation = format::kPageSize - format::kTdefContinuationHeader;
    if (offset < kFirst) return {def.pages.at(0), offset};
    // Continuation pages lose their 8-byte header in `raw`. Offset 4100 is 4 past the first
    // 4096-byte page, so it lies at byte 12 of pages[1]. An offset beyond the chain makes at()
    // throw.
    std::uint32_t rest = offset - kFirst;
    return {def.pages.at(1 + rest / kPerContinuation), format::kTdefContinuationHeader + rest % kPerContinuation};
}

}  // namespace jet
