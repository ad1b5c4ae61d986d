#include "TableWriter.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "Allocator.h"
#include "DataPage.h"
#include "DataPageWriter.h"
#include "Format.h"
#include "Index.h"
#include "IndexKey.h"
#include "LongValue.h"
#include "LongValueWriter.h"
#include "Row.h"
#include "RowWriter.h"
#include "TableDefReader.h"
#include "Text.h"
#include "UsageMap.h"

namespace jet {

namespace {
using namespace format;

Guid randomGuid() {
    std::random_device rd;
    Guid g;
    for (std::size_t i = 0; i < g.bytes.size(); i += 4) put32(g.bytes.data() + i, rd());
    g.bytes[7] = std::uint8_t((g.bytes[7] & 0x0F) | 0x40);  // version 4, stored little-endian
    g.bytes[8] = std::uint8_t((g.bytes[8] & 0x3F) | 0x80);
    return g;
}
}  // namespace

Result<TableWriter> TableWriter::open(Pager& pager, std::uint32_t tdefPage) {
    JET_ASSIGN(TableDef def, readTableDef(pager, tdefPage));
    std::string table = "table at page " + std::to_string(tdefPage);
    if (def.usedPagesMap == 0) return makeError(Errc::WriteRefused, table + " has no page-usage map");
    for (const Column& c : def.columns)
        if (!columnType(c.type).writable)
            return makeError(Errc::WriteRefused, table + ": column " + toUtf8(c.name) + " has an unknown type " +
                                                     std::to_string(int(c.type)));
    // Rows on either side of a relationship need the other table checked as well, which this
    // engine does not do.
    for (const LogicalIndex& li : def.logicalIndexes)
        if (li.type == 0x02)
            return makeError(Errc::WriteRefused, table + " takes part in a relationship (" + toUtf8(li.name) +
                                                     "), whose integrity this engine does not enforce");
    for (const RealIndex& index : def.realIndexes) {
        auto ok = canMaintain(def, index);
        if (!ok) return makeError(Errc::WriteRefused, table + ": " + ok.error().message);
    }
    // Whether the table is damaged is the walk's business (refuseDamage, before any change); the
    // last page is where a new row goes.
    auto last = lastTablePage(pager, def);
    if (!last) return makeError(Errc::Damaged, table + ": " + last.error().message);
    TableWriter writer(pager, std::move(def));
    writer.lastPage_ = *last;
    return writer;
}

Result<void> TableWriter::patchTdef32(std::uint32_t offset, std::uint32_t value) {
    put32(def_.raw.data() + offset, value);
    PageOffset at = locateInTdef(def_, offset);
    JET_ASSIGN(std::uint8_t * page, pager_->modify(at.page));
    put32(page + at.offset, value);
    return {};
}

Result<std::int32_t> TableWriter::insert(const std::vector<NamedValue>& named) {
    std::vector<Value> values(def_.columns.size());
    for (const NamedValue& nv : named) {
        const Column* c = def_.column(nv.column);
        if (!c) return makeError(Errc::NoSuchColumn, "no column " + toUtf8(nv.column));
        values[std::size_t(c - def_.columns.data())] = nv.value;
    }
    return insert(std::move(values));
}

Result<std::int32_t> TableWriter::insert(std::vector<Value> values) {
    if (values.size() != def_.columns.size()) return makeError(Errc::BadValue, "one value per column is needed");
    std::int32_t autoValue = 0;
    // The counter holds the last number handed out, a signed 32-bit number like the column.
    std::int64_t lastAuto = std::int32_t(def_.autoNumber);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Column& c = def_.columns[i];
        if (c.autoNumber() && c.type == kLong) {
            if (isNull(values[i])) {
                if (!autoNumberChecked_) {
                    JET_ASSIGN(std::int32_t largest, largestValue(i));
                    // A counter at its end goes on after the largest number present, as compacting
                    // the file would: one row given the last number by hand and deleted since must
                    // not stop every later insert.
                    if (lastAuto >= std::numeric_limits<std::int32_t>::max()) lastAuto = largest;
                    lastAuto = std::max<std::int64_t>({lastAuto, 0, largest});
                    autoNumberChecked_ = true;
                }
                if (lastAuto >= std::numeric_limits<std::int32_t>::max())
                    return makeError(Errc::Exhausted, "column " + toUtf8(c.name) +
                                                          " has handed out its last autonumber, and a row holds it");
                values[i] = std::int32_t(++lastAuto);
            }
            if (auto* given = std::get_if<std::int32_t>(&values[i])) {
                autoValue = *given;
                lastAuto = std::max<std::int64_t>(lastAuto, *given);
            }
        } else if ((c.flags & kColumnAutoGuid) && c.type == kGuid && isNull(values[i])) {
            values[i] = randomGuid();
        }
    }

    std::vector<EncodedField> fields;
    fields.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        JET_ASSIGN(EncodedField f, encodeField(def_.columns[i], values[i]));
        fields.push_back(std::move(f));
    }

    // Long values: room in the row first goes to small values, in column order; the rest are
    // stored outside the row. Check the row fits at all before anything is written.
    std::size_t size = rowOverhead(def_);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Column& c = def_.columns[i];
        if (c.fixed() || !fields[i].present) continue;
        size += c.isLongValue() ? kLongValueHeaderSize : fields[i].bytes.size();
    }
    if (size > kMaxRowSize)
        return makeError(Errc::ValueTooLong,
                         "the row is " + std::to_string(size) + " bytes long, more than a data page takes");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Column& c = def_.columns[i];
        if (!c.isLongValue() || !fields[i].present) continue;
        Bytes& data = fields[i].bytes;
        if (data.size() <= kMaxInlineLongValue && size + data.size() <= kMaxRowSize) {
            size += data.size();
            data = inlineLongValue(data);
        } else {
            JET_ASSIGN(data, writeLongValue(*pager_, c, data));
        }
    }
    JET_ASSIGN(Bytes row, assembleRow(def_, fields));
    JET_ASSIGN(RowPointer where, place(row));

    JET_TRY(addRowToIndexes(*pager_, def_, values, where));
    def_.rowCount += 1;
    JET_TRY(patchTdef32(kTdefRowCount, def_.rowCount));
    if (std::uint32_t(lastAuto) != def_.autoNumber) {
        def_.autoNumber = std::uint32_t(lastAuto);
        JET_TRY(patchTdef32(kTdefAutoNumber, def_.autoNumber));
    }
    return autoValue;
}

// The map lists the table's pages in order; only its last page is tried before a new one is taken.
Result<RowPointer> TableWriter::place(const Bytes& row, std::uint16_t flags) {
    if (lastPage_ != 0) {
        JET_ASSIGN(const Page* page, pager_->read(lastPage_));
        if (roomForNewRow(page->data()) >= row.size()) {
            JET_ASSIGN(std::uint8_t * bytes, pager_->modify(lastPage_));
            JET_ASSIGN(std::uint8_t slot, addRowToPage(bytes, row.data(), row.size(), flags));
            return RowPointer{lastPage_, slot};
        }
    }
    JET_ASSIGN(std::uint32_t fresh, allocatePage(*pager_, def_.usedPagesMap));
    if (def_.freePagesMap) JET_TRY(addPageToUsageMap(*pager_, def_.freePagesMap, fresh));
    JET_ASSIGN(std::uint8_t * bytes, pager_->modify(fresh));
    initDataPage(bytes, def_.firstPage);
    JET_ASSIGN(std::uint8_t slot, addRowToPage(bytes, row.data(), row.size(), flags));
    lastPage_ = fresh;
    return RowPointer{fresh, slot};
}

// From the last entry of an ascending index led by the column when there is one, else from every
// row. NULL and negative numbers count as 0.
Result<std::int32_t> TableWriter::largestValue(std::size_t column) {
    const Column& c = def_.columns[column];
    for (const RealIndex& index : def_.realIndexes) {
        if (index.columns.empty() || index.columns[0].column != c.number || !index.columns[0].ascending) continue;
        JET_ASSIGN(std::optional<IndexEntry> last, lastIndexEntry(*pager_, index));
        // NULL keys (00) sort first, so a last key that is NULL means no row has a number.
        if (!last || last->key.empty() || last->key[0] == 0x00) return 0;
        if (last->key.size() < 5 || last->key[0] != 0x7F)
            return makeError(Errc::Damaged, "the last key of the index on " + toUtf8(c.name) + " is not a number");
        const std::uint8_t* k = last->key.data() + 1;
        const std::uint32_t flipped =
            std::uint32_t(k[0]) << 24 | std::uint32_t(k[1]) << 16 | std::uint32_t(k[2]) << 8 | k[3];
        return std::max(0, std::int32_t(flipped ^ 0x80000000u));
    }
    std::int32_t largest = 0;
    JET_TRY(forEachStoredRow(*pager_, def_, [&](RowPointer, std::span<const std::uint8_t> bytes) -> Result<void> {
        JET_ASSIGN(std::vector<FieldBytes> fields, splitRow(def_, bytes));
        JET_ASSIGN(Value v, decodeField(*pager_, c, fields[column]));
        if (const auto* n = std::get_if<std::int32_t>(&v)) largest = std::max(largest, *n);
        return {};
    }));
    return largest;
}

const RealIndex* TableWriter::primaryIndex() const {
    for (const LogicalIndex& li : def_.logicalIndexes)
        if (li.primaryKey())
            for (const RealIndex& ri : def_.realIndexes)
                if (ri.number == li.realIndex) return &ri;
    return nullptr;
}

Result<RowPointer> TableWriter::findByKey(std::int32_t key) {
    const RealIndex* index = primaryIndex();
    if (!index || index->columns.size() != 1)
        return makeError(Errc::WriteRefused, "rows are found by a single-column primary key, which this table lacks");
    std::size_t keyColumn = def_.columns.size();
    for (std::size_t i = 0; i < def_.columns.size(); ++i)
        if (def_.columns[i].number == index->columns[0].column) keyColumn = i;
    if (keyColumn == def_.columns.size() || def_.columns[keyColumn].type != kLong)
        return makeError(Errc::WriteRefused, "the primary key is not a long integer column");

    std::vector<Value> probe(def_.columns.size());
    probe[keyColumn] = key;
    JET_ASSIGN(Bytes wanted, encodeIndexKey(def_, *index, probe));
    JET_ASSIGN(std::vector<IndexEntry> entries, findIndexEntries(*pager_, *index, wanted));
    if (!entries.empty()) return entries.front().row;
    return makeError(Errc::NoSuchRow, "no row with key " + std::to_string(key));
}

Result<SlotInfo> TableWriter::liveSlot(RowPointer where) {
    JET_ASSIGN(const Page* page, pager_->read(where.page));
    if ((*page)[0] != kPageData || pageOwner(*page) != def_.firstPage)
        return makeError(Errc::Damaged, "row " + std::to_string(where.page) + ":" + std::to_string(where.slot) +
                                            " is not on one of the table's pages");
    JET_ASSIGN(SlotInfo slot, slotInfo(*page, where.slot));
    if (slot.deleted) return makeError(Errc::NoSuchRow, "the row is already deleted");
    return slot;
}

Result<RowPointer> TableWriter::overflowTarget(RowPointer where) {
    JET_ASSIGN(const Page* page, pager_->read(where.page));
    JET_ASSIGN(auto pointerBytes, rowBytes(*page, where.slot));
    if (pointerBytes.size() < 4) return makeError(Errc::Damaged, "overflow row is too short");
    RowPointer target = RowPointer::fromRaw(get32(pointerBytes.data()));
    if (target.page == 0 || target.page >= pager_->pageCount())
        return makeError(Errc::Damaged, "overflow row points outside the file");
    JET_ASSIGN(const Page* targetPage, pager_->read(target.page));
    if ((*targetPage)[0] != kPageData || pageOwner(*targetPage) != def_.firstPage)
        return makeError(Errc::Damaged, "overflow row points to another table's page");
    return target;
}

// The entry is looked up by the row's key and removed only when it points at this row. A key this
// engine cannot make (a sort order or characters it does not know) is found by walking the index
// instead, so such a row can still change or go.
Result<void> TableWriter::removeIndexEntry(RealIndex& index, const std::vector<Value>& values, RowPointer where) {
    std::vector<IndexEntry> entries;
    auto key = encodeIndexKey(def_, index, values);
    if (key) {
        JET_ASSIGN(entries, findIndexEntries(*pager_, index, *key));
    } else {
        JET_ASSIGN(entries, readIndexEntries(*pager_, index));
    }
    for (const IndexEntry& e : entries)
        if (e.row == where) JET_TRY(deleteIndexEntry(*pager_, def_, index, e));
    return {};
}

Result<void> TableWriter::deleteByKey(std::int32_t key) {
    JET_ASSIGN(RowPointer where, findByKey(key));
    return deleteAt(where);
}

Result<void> TableWriter::deleteAt(RowPointer where) {
    JET_ASSIGN(SlotInfo slot, liveSlot(where));
    JET_ASSIGN(Bytes row, readRow(*pager_, where, def_.firstPage));
    // An overflow slot holds a pointer to the real row elsewhere; both go.
    if (slot.overflow) {
        JET_ASSIGN(RowPointer target, overflowTarget(where));
        JET_ASSIGN(std::uint8_t * targetPage, pager_->modify(target.page));
        JET_TRY(deleteOverflowTarget(targetPage, target.slot));
    }
    JET_ASSIGN(std::vector<FieldBytes> fields, splitRow(def_, row));
    // The index keys need the values before their long values are freed.
    std::vector<Value> values(def_.columns.size());
    for (const RealIndex& index : def_.realIndexes)
        for (const IndexColumn& ic : index.columns)
            for (std::size_t i = 0; i < def_.columns.size(); ++i)
                if (def_.columns[i].number == ic.column && isNull(values[i])) {
                    JET_ASSIGN(values[i], decodeField(*pager_, def_.columns[i], fields[i]));
                }
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (def_.columns[i].isLongValue() && fields[i].present && !fields[i].bytes.empty())
            JET_TRY(freeLongValue(*pager_, def_.columns[i], fields[i].bytes));
    for (RealIndex& index : def_.realIndexes) JET_TRY(removeIndexEntry(index, values, where));
    JET_ASSIGN(std::uint8_t * bytes, pager_->modify(where.page));
    JET_TRY(deleteRowFromPage(bytes, where.slot));
    if (def_.rowCount > 0) def_.rowCount -= 1;
    JET_TRY(patchTdef32(kTdefRowCount, def_.rowCount));
    return {};
}

Result<void> TableWriter::update(std::int32_t key, const std::vector<NamedValue>& named) {
    JET_ASSIGN(RowPointer where, findByKey(key));
    JET_TRY(liveSlot(where));
    JET_ASSIGN(Bytes stored, readRow(*pager_, where, def_.firstPage));
    JET_ASSIGN(std::vector<FieldBytes> old, splitRow(def_, stored));
    JET_ASSIGN(const std::vector<Value> before, decodeRow(*pager_, def_, stored));
    std::vector<Value> values = before;
    for (const NamedValue& nv : named) {
        const Column* c = def_.column(nv.column);
        if (!c) return makeError(Errc::NoSuchColumn, "no column " + toUtf8(nv.column));
        values[std::size_t(c - def_.columns.data())] = nv.value;
    }
    std::vector<bool> changed(values.size());
    bool anything = false;
    const RealIndex* primary = primaryIndex();
    for (std::size_t i = 0; i < values.size(); ++i) {
        changed[i] = values[i] != before[i];
        anything = anything || changed[i];
        const Column& c = def_.columns[i];
        const bool inKey = primary && std::any_of(primary->columns.begin(), primary->columns.end(),
                                                  [&](const IndexColumn& ic) { return ic.column == c.number; });
        if (changed[i] && (inKey || c.autoNumber()))
            return makeError(Errc::BadValue, "column " + toUtf8(c.name) + " is the row's key, which an update keeps");
    }
    if (!anything) return {};

    // The values are encoded and the row's size checked before anything changes; a refusal after
    // that (a unique index) takes the whole transaction back with it. Unchanged fields keep their
    // stored bytes.
    std::vector<EncodedField> fields(values.size());
    // Memo and OLE data to be put in the row or out of it: the changed values, and the unchanged
    // ones kept in the row, which stay there while there is room.
    std::vector<std::optional<Bytes>> placeLongValue(values.size());
    std::vector<bool> wasInline(values.size());
    std::size_t size = rowOverhead(def_);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Column& c = def_.columns[i];
        if (changed[i]) {
            JET_ASSIGN(fields[i], encodeField(c, values[i]));
        } else {
            fields[i] = {old[i].present, Bytes(old[i].bytes.begin(), old[i].bytes.end())};
        }
        if (c.fixed() || !fields[i].present) continue;
        if (c.isLongValue() && !changed[i]) {
            JET_ASSIGN(LongValueHeader header, parseLongValueHeader(old[i].bytes));
            wasInline[i] = header.kind == kLongValueInline;
            if (wasInline[i])
                placeLongValue[i] = Bytes(old[i].bytes.begin() + kLongValueHeaderSize,
                                          old[i].bytes.begin() + kLongValueHeaderSize + std::ptrdiff_t(header.length));
        } else if (c.isLongValue()) {
            placeLongValue[i] = std::move(fields[i].bytes);
        }
        size += placeLongValue[i] ? kLongValueHeaderSize : fields[i].bytes.size();
    }
    if (size > kMaxRowSize)
        return makeError(Errc::ValueTooLong,
                         "the row would be " + std::to_string(size) + " bytes long, more than a data page takes");
    JET_TRY(changeIndexEntries(before, values, changed, where));

    // Long values that changed: the old pieces go, the new value stays in the row when it is small
    // and there is room, as on insert.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (changed[i] && def_.columns[i].isLongValue() && old[i].present && !old[i].bytes.empty())
            JET_TRY(freeLongValue(*pager_, def_.columns[i], old[i].bytes));
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!placeLongValue[i]) continue;
        const Bytes& data = *placeLongValue[i];
        if ((wasInline[i] || data.size() <= kMaxInlineLongValue) && size + data.size() <= kMaxRowSize) {
            size += data.size();
            if (!wasInline[i]) fields[i].bytes = inlineLongValue(data);
        } else {
            JET_ASSIGN(fields[i].bytes, writeLongValue(*pager_, def_.columns[i], data));
        }
    }
    JET_ASSIGN(Bytes row, assembleRow(def_, fields));
    return rewrite(where, row);
}

// Each index whose key changes loses the row's old entry and gains the new one.
Result<void> TableWriter::changeIndexEntries(const std::vector<Value>& before, const std::vector<Value>& after,
                                             const std::vector<bool>& changed, RowPointer where) {
    for (RealIndex& index : def_.realIndexes) {
        const bool touched = std::any_of(index.columns.begin(), index.columns.end(), [&](const IndexColumn& ic) {
            for (std::size_t i = 0; i < after.size(); ++i)
                if (def_.columns[i].number == ic.column) return bool(changed[i]);
            return false;
        });
        if (!touched) continue;
        const bool hadEntry = !(index.ignoreNulls() && allKeyColumnsNull(def_, index, before));
        std::optional<Bytes> added;
        if (!(index.ignoreNulls() && allKeyColumnsNull(def_, index, after))) {
            JET_ASSIGN(added, encodeIndexKey(def_, index, after));
        }
        auto oldKey = encodeIndexKey(def_, index, before);
        if (hadEntry && added && oldKey && *oldKey == *added) continue;  // e.g. text that changed only its case
        if (hadEntry) JET_TRY(removeIndexEntry(index, before, where));
        // A unique index refuses a key another row holds (Errc::BadValue).
        if (added) JET_TRY(insertIndexEntry(*pager_, def_, index, IndexEntry{*added, where}));
    }
    return {};
}

// The row keeps its slot: index entries address rows by slot, and scans list rows in slot order. A
// row that outgrows its page moves to another and leaves a pointer in its slot, as Access does (an
// overflow row, reached only through that pointer), never a chain of pointers.
Result<void> TableWriter::rewrite(RowPointer home, const Bytes& row) {
    JET_ASSIGN(SlotInfo slot, liveSlot(home));
    std::optional<RowPointer> target;
    if (slot.overflow) {
        JET_ASSIGN(target, overflowTarget(home));
        JET_ASSIGN(std::uint8_t * page, pager_->modify(target->page));
        JET_ASSIGN(std::size_t room, roomInPlace(page, target->slot));
        if (row.size() <= room) return replaceRow(page, target->slot, row.data(), row.size(), kSlotDeleted);
    }
    JET_ASSIGN(std::uint8_t * page, pager_->modify(home.page));
    JET_ASSIGN(std::size_t room, roomInPlace(page, home.slot));
    if (row.size() <= room) {
        JET_TRY(replaceRow(page, home.slot, row.data(), row.size(), 0));
    } else {
        JET_ASSIGN(RowPointer moved, place(row, kSlotDeleted));
        std::uint8_t pointer[4];
        put32(pointer, moved.raw());
        JET_ASSIGN(page, pager_->modify(home.page));
        JET_TRY(replaceRow(page, home.slot, pointer, sizeof pointer, kSlotOverflow));
    }
    if (target) {
        JET_ASSIGN(std::uint8_t * old, pager_->modify(target->page));
        JET_TRY(deleteOverflowTarget(old, target->slot));
    }
    return {};
}

}  // namespace jet
