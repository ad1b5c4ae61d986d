// A new database: the pages of an empty Jet 4 file as the Jet engine lays one out, plus the host
// table "RD", written through the pager in one transaction.
//
//   0      header               9      MSysACEs.ObjectId leaf
//   1      database-wide map    10     MSysQueries leaf
//   2-5    system tdefs         11-13  MSysRelationships leaves
//   6      usage-map rows       14     MSysObjects rows
//   7, 8   MSysObjects leaves   15     MSysACEs rows
//                               16, 17 RD tdef and its primary-key leaf
//
// Usage-map rows on page 6 go table by table: used pages, free pages, then a pair per memo/OLE
// column, then one per index. The owner and SID bytes are per-file values in Access; we use one
// fixed value so that two new files differ only in their creation date.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Bytes.h"
#include "DataPageWriter.h"
#include "Database.h"
#include "Header.h"
#include "Index.h"
#include "IndexKey.h"
#include "RowWriter.h"
#include "SystemTables.h"
#include "TableDefReader.h"

namespace jet {

namespace systables {

namespace {

constexpr std::uint32_t kMapPage = 6;
constexpr std::uint32_t kFirstLeafPage = 7;
constexpr std::uint32_t kCatalogDataPage = 14;
constexpr std::uint32_t kAcesDataPage = 15;
constexpr std::uint32_t kHostTdefPage = 16;
constexpr std::uint32_t kHostLeafPage = 17;
constexpr std::uint32_t kPageCount = 18;

constexpr std::uint32_t kMapRowSize = 69;  // type, first page, 64 bitmap bytes (512 pages)

// Container and object ids of the Jet catalog.
constexpr std::int32_t kRootContainer = 0x0F000000;
constexpr std::int32_t kTables = 0x0F000001;
constexpr std::int32_t kDatabases = 0x0F000002;
constexpr std::int32_t kRelationships = 0x0F000003;
constexpr std::int32_t kMSysDb = 0x10000000;
constexpr std::int32_t kSystemObject = std::int32_t(0x80000000u);

// The database owner's SID; the other SIDs differ from it in fixed bits, as in every Jet file.
constexpr std::uint8_t kOwner[2] = {0xA6, 0x33};
Bytes sid(std::uint8_t x0, std::uint8_t x1) {
    return Bytes{std::uint8_t(kOwner[0] ^ x0), std::uint8_t(kOwner[1] ^ x1)};
}

struct PlacedTable {
    TableSpec schema;
    std::uint32_t tdefPage = 0;
    std::uint32_t dataPage = 0;  // 0 = no rows
    std::vector<std::uint32_t> leafPages;
    std::vector<std::vector<Value>> rows;
    TablePlacement placement;
};

Bytes mapRow(std::uint32_t firstSetPage = 0, std::uint32_t page = 0) {
    // Inline map starting at page 0; `page` (if not 0) is the one page listed, and every page from
    // firstSetPage (if not 0) on is set too.
    Bytes row(kMapRowSize, 0);
    auto set = [&](std::uint32_t p) { row[5 + p / 8] |= std::uint8_t(1u << (p % 8)); };
    if (page) set(page);
    if (firstSetPage)
        for (std::uint32_t p = firstSetPage; p < 512; ++p) set(p);
    return row;
}

Result<Page> dataPage(std::uint32_t owner, const std::vector<Bytes>& rows) {
    Page page{};
    initDataPage(page.data(), owner);
    for (const Bytes& row : rows) {
        if (row.size() > roomForNewRow(page.data()))
            return makeError(Errc::WriteRefused, "new database: a page overflows");
        JET_TRY(addRowToPage(page.data(), row.data(), row.size()));
    }
    return page;
}

Result<Bytes> encodeRow(const TableDef& def, const std::vector<Value>& values) {
    std::vector<EncodedField> fields;
    for (const Column& c : def.columns) {
        JET_ASSIGN(EncodedField field, encodeField(c, values.at(c.number)));
        fields.push_back(std::move(field));
    }
    return assembleRow(def, fields);
}

std::vector<Value> catalogRow(std::int32_t id, std::int32_t parent, std::u16string name, std::int16_t type,
                              std::int32_t flags, DateTime created, Bytes owner) {
    std::vector<Value> v(17, Null{});
    v[0] = id;
    v[1] = parent;
    v[2] = std::move(name);
    v[3] = type;
    v[4] = created;
    v[5] = created;
    v[6] = std::move(owner);
    v[7] = flags;
    return v;
}

std::vector<Value> aceRow(std::int32_t object, Bytes sid, std::uint32_t acm, bool inheritable) {
    return {object, std::move(sid), std::int32_t(acm), inheritable};
}

TableDef rowView(const TableSpec& schema) {
    TableDef def;
    def.columns = layoutColumns(schema);
    return def;
}

}  // namespace

Result<void> writeNewDatabase(Pager& pager, double created) {
    const DateTime when{created};
    // D is the owner's SID: MSysDb and user tables carry it, Jet's own objects D ^ 01 02; the
    // permission entries use D, D ^ 01 00 and D ^ 01 05.
    const Bytes d = sid(0x00, 0x00), d1 = sid(0x01, 0x00), d2 = sid(0x01, 0x02), d5 = sid(0x01, 0x05);

    std::vector<PlacedTable> tables(5);
    tables[0].schema = msysObjects();
    tables[1].schema = msysAces();
    tables[2].schema = msysQueries();
    tables[3].schema = msysRelationships();
    tables[4].schema = hostTable();
    for (std::uint32_t i = 0; i < 4; ++i) tables[i].tdefPage = 2 + i;
    tables[4].tdefPage = kHostTdefPage;
    tables[0].dataPage = kCatalogDataPage;
    tables[1].dataPage = kAcesDataPage;

    tables[0].rows = {
        catalogRow(kTables, kRootContainer, u"Tables", 3, kSystemObject, when, d2),
        catalogRow(kDatabases, kRootContainer, u"Databases", 3, kSystemObject, when, d2),
        catalogRow(kRelationships, kRootContainer, u"Relationships", 3, kSystemObject, when, d2),
        catalogRow(kMSysDb, kDatabases, u"MSysDb", 2, kSystemObject, when, d),
        catalogRow(2, kTables, u"MSysObjects", 1, kSystemObject, when, d2),
        catalogRow(3, kTables, u"MSysACEs", 1, kSystemObject, when, d2),
        catalogRow(4, kTables, u"MSysQueries", 1, kSystemObject, when, d2),
        catalogRow(5, kTables, u"MSysRelationships", 1, kSystemObject, when, d2),
        // A user table: its id is its tdef page, and Access gives it the database owner.
        catalogRow(std::int32_t(kHostTdefPage), kTables, std::u16string(kHostTable), 1, 0, when, d),
    };
    tables[1].rows = {
        aceRow(2, d, 0x60000, false),
        aceRow(3, d, 0x60000, false),
        aceRow(4, d, 0x60000, false),
        aceRow(5, d, 0xE0000, false),
        aceRow(kTables, d5, 0xF01FE, true),
        aceRow(kTables, d, 0x60001, false),
        aceRow(kRelationships, d5, 0xF01FE, true),
        aceRow(kRelationships, d, 0x60001, false),
        aceRow(kDatabases, d, 0x60000, false),
        aceRow(kMSysDb, d, 0x6000E, false),
        aceRow(kMSysDb, d1, 0xE, false),
        aceRow(4, d1, 0x14, false),
        aceRow(5, d1, 0x14, false),
        aceRow(2, d1, 0x14, false),
        aceRow(kTables, d1, 0xFFEFF, true),
        aceRow(kRelationships, d1, 0xFFFFF, true),
        // A new table gets a copy of each Tables-container entry with full rights, not inherited.
        aceRow(std::int32_t(kHostTdefPage), d1, 0xFFEFF, false),
    };

    std::vector<Page> pages(kPageCount);
    std::vector<Bytes> mapRows;
    auto newMap = [&](Bytes row) {
        mapRows.push_back(std::move(row));
        return (kMapPage << 8) | std::uint32_t(mapRows.size() - 1);
    };

    std::uint32_t nextLeaf = kFirstLeafPage;
    for (PlacedTable& t : tables) {
        for (std::size_t i = 0; i < t.schema.indexes.size(); ++i)
            t.leafPages.push_back(t.tdefPage == kHostTdefPage ? kHostLeafPage : nextLeaf++);

        TablePlacement& pl = t.placement;
        pl.rowCount = std::uint32_t(t.rows.size());
        pl.usedPagesMap = newMap(mapRow(0, t.dataPage));
        pl.freePagesMap = newMap(mapRow(0, t.dataPage));
        for (const ColumnSpec& c : t.schema.columns)
            if (columnType(c.type).longValue) {
                const std::uint32_t used = newMap(mapRow());
                pl.longValueMaps.push_back({used, newMap(mapRow())});
            }

        const TableDef view = rowView(t.schema);
        std::vector<Bytes> encodedRows;
        for (const std::vector<Value>& row : t.rows) {
            JET_ASSIGN(Bytes bytes, encodeRow(view, row));
            encodedRows.push_back(std::move(bytes));
        }
        if (t.dataPage) {
            JET_ASSIGN(pages[t.dataPage], dataPage(t.tdefPage, encodedRows));
        }

        for (std::size_t i = 0; i < t.schema.indexes.size(); ++i) {
            // The entries go in through Index.h below, like any later insert.
            pages[t.leafPages[i]] = emptyIndexLeaf(t.tdefPage);
            pl.indexes.push_back({newMap(mapRow(0, t.leafPages[i])), t.leafPages[i], 0});
        }

        JET_ASSIGN(pages[t.tdefPage], writeTableDef(t.schema, pl));
    }

    JET_ASSIGN(pages[kMapPage], dataPage(0, mapRows));
    // Page 1: the database-wide map; its first row marks every page past the end of the file.
    JET_ASSIGN(pages[1], dataPage(1, {mapRow(kPageCount), mapRow()}));

    Header header;
    header.created = created;
    pages[0] = encodeHeader(header);

    if (pager.pageCount() != 0) return makeError(Errc::Exists, "new database: the file is not empty");
    for (std::uint32_t i = 0; i < pages.size(); ++i) {
        JET_ASSIGN(std::uint32_t n, pager.appendPage());
        if (n != i) return makeError(Errc::Io, "new database: a page landed out of place");
        JET_ASSIGN(std::uint8_t * p, pager.modify(n));
        std::memcpy(p, pages[i].data(), pages[i].size());
    }
    // The catalog's entries go through the same index code that maintains them later, which also
    // keeps the distinct-key counters in the tdefs.
    for (const PlacedTable& t : tables) {
        if (t.rows.empty()) continue;
        JET_ASSIGN(TableDef def, readTableDef(pager, t.tdefPage));
        for (RealIndex& index : def.realIndexes) {
            for (std::size_t r = 0; r < t.rows.size(); ++r) {
                JET_ASSIGN(Bytes key, encodeIndexKey(def, index, t.rows[r]));
                JET_TRY(insertIndexEntry(pager, def, index,
                                         IndexEntry{std::move(key), RowPointer{t.dataPage, std::uint8_t(r)}}));
            }
        }
    }
    return {};
}

}  // namespace systables

namespace {

// Access stores local time as days since 1899-12-30.
double accessNow() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    // Days from the civil date (proleptic Gregorian), shifted to Access's epoch.
    int y = local.tm_year + 1900, m = local.tm_mon + 1, d = local.tm_mday;
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long unixDays = long(era) * 146097 + doe - 719468;
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
    return double(unixDays + 25569) + seconds / 86400.0;
}

}  // namespace

Result<void> Database::create(const std::string& path, FaultInjector* faults) {
    JET_ASSIGN(std::unique_ptr<Pager> pager, Pager::create(path, faults));
    auto write = [&]() -> Result<void> {
        JET_TRY(pager->begin());
        JET_TRY(systables::writeNewDatabase(*pager, accessNow()));
        return pager->commit();
    };
    Result<void> written = write();
    if (!written) {
        if (pager->inTransaction()) pager->abort();
        pager.reset();
        // The empty file we made is ours to take back, unless the test hook says we died.
        if (!(faults && faults->dead)) std::remove(path.c_str());
        return written.error();
    }
    return {};
}

}  // namespace jet
