/*
 * Turns the stored field of a memo or OLE column into the value's bytes, or into the list of rows
 * that hold them. Both readers parse and check the header first; an inline value is then copied
 * straight from the field, while the other kinds go through one shared walk over their rows.
 * Damage found on the way comes back as an error, without a partial value.
 */
#include "LongValue.h"

#include <set>
#include <string>

#include "DataPage.h"

namespace jet {

namespace {
// Collects the row pointers in value order. `out` may be null: the rows are still read and their
// lengths checked, but no data is copied. After an error `out` can hold part of a value, so the
// caller must drop it.
Result<std::vector<RowPointer>> walk(Pager& pager, const LongValueHeader& h, Bytes* out) {
    std::vector<RowPointer> rows;
    if (h.kind == format::kLongValueInline) return rows;
    if (h.kind == format::kLongValueSingle) {
        RowPointer at = RowPointer::fromRaw(h.pointer);
        auto row = readRow(pager, at, format::kLvalOwner);
        if (!row) return makeError(Errc::Damaged, "long value: " + row.error().message);
        // A longer row is accepted, and only its first `length` bytes belong to the value.
        if (row->size() < h.length) return makeError(Errc::Damaged, "long value shorter than its stated length");
        if (out) out->assign(row->begin(), row->begin() + h.length);
        rows.push_back(at);
        return rows;
    }
    std::set<std::uint32_t> seen;
    std::uint32_t next = h.pointer;
    std::size_t total = 0;
    if (out) out->reserve(h.length);
    // Pointer 0 ends the chain. A 5000-byte value cut at 4072 is met as rows of 4076 and 932
    // bytes, since each starts with its 4-byte pointer.
    while (next != 0) {
        if (!seen.insert(next).second) return makeError(Errc::Damaged, "long-value chain loops");
        RowPointer at = RowPointer::fromRaw(next);
        auto row = readRow(pager, at, format::kLvalOwner);
        if (!row) return makeError(Errc::Damaged, "long value: " + row.error().message);
        if (row->size() < 4) return makeError(Errc::Damaged, "long-value piece too short");
        next = get32(row->data());
        std::size_t piece = row->size() - 4;
        total += piece;
        // Checked before the copy, so `out` never outgrows the stated length.
        if (total > h.length) return makeError(Errc::Damaged, "long-value chain is longer than its stated length");
        if (out) out->insert(out->end(), row->begin() + 4, row->end());
        rows.push_back(at);
    }
    if (total != h.length) return makeError(Errc::Damaged, "long-value chain is shorter than its stated length");
    return rows;
}
}  // namespace

Result<LongValueHeader> parseLongValueHeader(std::span<const std::uint8_t> field) {
    if (field.size() < format::kLongValueHeaderSize)
        return makeError(Errc::Damaged, "memo/OLE field shorter than its header");
    LongValueHeader h;
    h.length = get24(field.data());
    h.kind = field[3];
    h.pointer = get32(&field[4]);
    if (h.kind != format::kLongValueInline && h.kind != format::kLongValueSingle && h.kind != format::kLongValueChain)
        return makeError(Errc::Damaged, "unknown long-value kind " + std::to_string(h.kind));
    // The size check at the top keeps this unsigned subtraction from wrapping.
    if (h.kind == format::kLongValueInline && field.size() - format::kLongValueHeaderSize < h.length)
        return makeError(Errc::Damaged, "inline memo/OLE value longer than its field");
    // An empty value needs no long-value row, whatever kind the writer put down.
    if (h.length == 0 && h.pointer == 0) h.kind = format::kLongValueInline;
    return h;
}

Result<Bytes> readLongValue(Pager& pager, std::span<const std::uint8_t> field, std::vector<RowPointer>* pieces) {
    JET_ASSIGN(LongValueHeader h, parseLongValueHeader(field));
    if (h.kind == format::kLongValueInline) {
        const std::uint8_t* data = field.data() + format::kLongValueHeaderSize;
        return Bytes(data, data + h.length);
    }
    Bytes out;
    JET_ASSIGN(std::vector<RowPointer> rows, walk(pager, h, &out));
    // Reached only after a complete walk, so a damaged value adds nothing to `pieces`.
    if (pieces) pieces->insert(pieces->end(), rows.begin(), rows.end());
    return out;
}

Result<std::vector<RowPointer>> longValueRows(Pager& pager, std::span<const std::uint8_t> field) {
    JET_ASSIGN(LongValueHeader h, parseLongValueHeader(field));
    return walk(pager, h, nullptr);
}

}  // namespace jet
