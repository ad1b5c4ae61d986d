// Jet 4 format constants in one place. The layouts are described in the files that read them:
// Header.cpp (page 0), TableDef.cpp (tdef pages), Row.cpp (data rows), UsageMap.cpp, LongValue.cpp,
// Index*.cpp.
#pragma once

#include <cstdint>

namespace jet::format {

constexpr std::uint32_t kPageSize = 4096;
// Jet 4 files stop at 2 GiB: a longer one is not a database, whatever its first pages say.
constexpr std::uint32_t kMaxPages = 0x80000000u / kPageSize;

enum PageType : std::uint8_t {
    kPageDatabase = 0x00,
    kPageData = 0x01,
    kPageTableDef = 0x02,
    kPageIndexNode = 0x03,
    kPageIndexLeaf = 0x04,
    kPageUsageMap = 0x05,
};

// Data pages
constexpr std::uint32_t kDataFreeSpace = 0x02;
constexpr std::uint32_t kDataOwner = 0x04;  // tdef page of the owning table, or "LVAL"
constexpr std::uint32_t kDataRowCount = 0x0C;
constexpr std::uint32_t kDataFirstSlot = 0x0E;
constexpr std::uint32_t kDataSlotSize = 2;
// The longest row there is: alone on a data page it has the page less the 14-byte header and its
// own 2-byte slot. Every row is checked against this before anything is written, so a row that
// could never be placed is refused rather than half stored.
constexpr std::uint32_t kMaxRowSize = kPageSize - kDataFirstSlot - kDataSlotSize;  // 4080
constexpr std::uint16_t kSlotOffsetMask = 0x1FFF;
constexpr std::uint16_t kSlotOverflow = 0x4000;
constexpr std::uint16_t kSlotDeleted = 0x8000;
constexpr std::uint32_t kLvalOwner = 0x4C41564C;  // "LVAL" read little-endian

// Table definition pages: offsets on the first tdef page
constexpr std::uint32_t kTdefNextPage = 0x04;
constexpr std::uint32_t kTdefLength = 0x08;
constexpr std::uint32_t kTdefRowCount = 0x10;
constexpr std::uint32_t kTdefAutoNumber = 0x14;
constexpr std::uint32_t kTdefTableType = 0x28;
constexpr std::uint32_t kTdefMaxColumns = 0x29;
constexpr std::uint32_t kTdefVarColumns = 0x2B;
constexpr std::uint32_t kTdefColumnCount = 0x2D;
constexpr std::uint32_t kTdefLogicalIndexCount = 0x2F;
constexpr std::uint32_t kTdefRealIndexCount = 0x33;
constexpr std::uint32_t kTdefUsedPagesMap = 0x37;
constexpr std::uint32_t kTdefFreePagesMap = 0x3B;
constexpr std::uint32_t kTdefFixedEnd = 0x3F;
constexpr std::uint32_t kTdefContinuationHeader = 8;  // bytes before the definition continues on a next page
constexpr std::uint32_t kRealIndexCounterSize = 12;
constexpr std::uint32_t kColumnDescriptorSize = 25;
constexpr std::uint32_t kRealIndexSize = 52;
constexpr std::uint32_t kLogicalIndexSize = 28;
constexpr std::uint8_t kTableUser = 0x4E;
constexpr std::uint8_t kTableSystem = 0x53;

// Column types
enum ColumnType : std::uint8_t {
    kBoolean = 0x01,
    kByte = 0x02,
    kInteger = 0x03,
    kLong = 0x04,
    kCurrency = 0x05,
    kSingle = 0x06,
    kDouble = 0x07,
    kDateTime = 0x08,
    kBinary = 0x09,
    kText = 0x0A,
    kOle = 0x0B,
    kMemo = 0x0C,
    kGuid = 0x0F,
    kDecimal = 0x10,
    kAccessObjectData = 0x11,
};

// Column flags (descriptor byte 15) and extra flags (byte 16)
constexpr std::uint8_t kColumnFixed = 0x01;
constexpr std::uint8_t kColumnUpdatable = 0x02;
constexpr std::uint8_t kColumnAutoLong = 0x04;
constexpr std::uint8_t kColumnAutoGuid = 0x40;
constexpr std::uint8_t kColumnHyperlink = 0x80;
constexpr std::uint8_t kExtraCompressed = 0x01;

// Long values (memo, OLE): the 12-byte header in the row
constexpr std::uint32_t kLongValueHeaderSize = 12;
constexpr std::uint8_t kLongValueInline = 0x80;
constexpr std::uint8_t kLongValueSingle = 0x40;
constexpr std::uint8_t kLongValueChain = 0x00;

// Usage maps
constexpr std::uint8_t kMapInline = 0x00;
constexpr std::uint8_t kMapReference = 0x01;
// A reference map's bitmap pages (type 0x05): a 4-byte header, then one bit per page, so bitmap
// page i of a map covers the pages from i * kPagesPerMapPage on.
constexpr std::uint32_t kMapPageBitmap = 4;
constexpr std::uint32_t kPagesPerMapPage = (kPageSize - kMapPageBitmap) * 8;

// Index pages
constexpr std::uint32_t kIndexPrevPage = 0x0C;
constexpr std::uint32_t kIndexNextPage = 0x10;
constexpr std::uint32_t kIndexTailPage = 0x14;
constexpr std::uint32_t kIndexPrefixLength = 0x18;
constexpr std::uint32_t kIndexEntryBitmap = 0x1B;
constexpr std::uint32_t kIndexFirstEntry = 0x1E0;

// Sort orders
constexpr std::uint16_t kSortGeneral = 1033;
constexpr std::uint16_t kCodePageChinese = 936;

}  // namespace jet::format
