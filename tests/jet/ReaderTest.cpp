// Reading real Access files, and the hand-made layouts no licensed fixture carries (reference usage
// maps, compressed memos across a chain, rows older than their table's last column).
#include <gtest/gtest.h>

#include <map>

#include "jet/Catalog.h"
#include "jet/DataPage.h"
#include "jet/Database.h"
#include "jet/DatabaseImpl.h"
#include "jet/LongValue.h"
#include "jet/Row.h"
#include "jet/TableDefReader.h"
#include "jet/Text.h"
#include "jet/UsageMap.h"
#include "support/FixtureFiles.h"

namespace jet {
namespace {

using testing::fixture;
using testing::utf8;

// Opens the named fixture read-only, so a test cannot change the shared file. A failed open is
// recorded with EXPECT, which lets the test run on, and comes back as nullptr; a caller therefore
// needs its own ASSERT_TRUE before it uses the pointer. The message after << is evaluated only
// when the check fails, so db.error() is not touched on success.
std::unique_ptr<Database> openFixture(const std::string& name, std::u16string password = {}) {
    OpenOptions options;
    options.writable = false;
    options.password = std::move(password);
    auto db = Database::open(fixture(name), options);
    EXPECT_TRUE(db) << name << ": " << db.error().message;
    return db ? std::move(*db) : nullptr;
}

// Looks a value up by column name. The pointer returned by def.column() points into def.columns,
// so subtracting the start of that vector gives the column's position, and row.values runs in the
// same order. The position is not Column::number, which may have gaps. The result refers into the
// row, so the row must outlive it.
const Value& field(const Row& row, const TableDef& def, std::u16string_view column) {
    const Column* c = def.column(column);
    EXPECT_NE(c, nullptr) << utf8(std::u16string(column));
    return row.values.at(std::size_t(c - def.columns.data()));
}

// 64-bit FNV-1a: XOR the byte in first, then multiply, with unsigned arithmetic wrapping modulo
// 2^64. It lets a test pin the content of a long value with one constant instead of carrying
// thousands of bytes.
std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}
// Writes each UTF-16 unit low byte first whatever the host's byte order, so U+6F22 becomes 22 6F
// and the hash of a text is the same on any machine.
std::vector<std::uint8_t> utf16le(const std::u16string& s) {
    std::vector<std::uint8_t> out;
    for (char16_t c : s) out.insert(out.end(), {std::uint8_t(c), std::uint8_t(c >> 8)});
    return out;
}

// ---- every fixture ----

struct FixtureTables {
    std::string file;
    std::u16string password;
    std::map<std::u16string, std::size_t> rowCounts;  // every user table and its rows
};

// Compares three sources for the number of rows: the count stored in the table definition, the
// rows actually decoded, and the literal in the case list.
TEST(Reader, EveryFixtureOpensAndEveryTableReads) {
    const std::vector<FixtureTables> cases = {
        {"compIndexTestV2000.mdb", u"", {{u"Table1", 512}}},
        {"overflowTestV2000.mdb", u"", {{u"Table1", 7}}},
        {"testUnicodeCompV2003.mdb", u"", {{u"Table", 8}}},
        {"test2V2000.mdb", u"", {{u"MSP_PROJECTS", 1}}},
        {"testAccess2_2000.mdb", u"", {{u"Table1", 2}, {u"Table2", 1}}},
        {"V2000_with-password.mdb", u"password", {{u"Table1", 3}}},
        {"linq2db_TestData.mdb",
         u"",
         {{u"DataTypeTest", 2},
          {u"Dual", 1},
          {u"InheritanceParent", 3},
          {u"InheritanceChild", 3},
          {u"Person", 4},
          {u"Doctor", 1},
          {u"Patient", 1},
          {u"Parent", 7},
          {u"Child", 17},
          {u"GrandChild", 22},
          {u"LinqDataTypes", 12},
          {u"TestIdentity", 0},
          {u"AllTypes", 14},
          {u"TestMerge1", 4},
          {u"TestMerge2", 4}}},
    };
    for (const FixtureTables& c : cases) {
        SCOPED_TRACE(c.file);
        auto db = openFixture(c.file, c.password);
        ASSERT_TRUE(db);
        auto names = db->tableNames();
        ASSERT_TRUE(names) << names.error().message;
        std::map<std::u16string, std::size_t> seen;
        for (const std::u16string& name : *names) {
            auto rows = db->rows(name);
            ASSERT_TRUE(rows) << utf8(name) << ": " << rows.error().message;
            auto def = db->table(name);
            ASSERT_TRUE(def);
            EXPECT_EQ(def->rowCount, rows->size()) << utf8(name);
            // Even a row that stores fewer columns than the table has must come back with one
            // value per column, because field() indexes values by column position.
            for (const Row& r : *rows) ASSERT_EQ(r.values.size(), def->columns.size());
            seen[name] = rows->size();
        }
        // Comparing whole maps catches a missing table, an unexpected extra one and a wrong count
        // in a single check.
        EXPECT_EQ(seen, c.rowCounts);

        // System tables read too (MSysAccessObjects has a column type of its own).
        ReadLock lock(pagerOf(*db));
        auto catalog = readCatalog(pagerOf(*db));
        ASSERT_TRUE(catalog);
        for (const CatalogEntry& e : *catalog) {
            // The catalog lists other kinds of object too. Only for a table is the id used as the
            // page where its definition starts, so the rest must be skipped before readTableDef.
            if (!e.isTable()) continue;
            auto def = readTableDef(pagerOf(*db), std::uint32_t(e.id));
            ASSERT_TRUE(def) << utf8(e.name) << ": " << def.error().message;
            auto rows = readRows(pagerOf(*db), *def);
            EXPECT_TRUE(rows) << utf8(e.name) << ": " << rows.error().message;
        }
    }
}

TEST(Reader, TableNamesKeepCatalogOrderAndMatchWithoutCase) {
    auto db = openFixture("linq2db_TestData.mdb");
    ASSERT_TRUE(db);
    auto names = db->tableNames();
    ASSERT_TRUE(names);
    EXPECT_EQ(names->front(), u"DataTypeTest");
    EXPECT_EQ(names->back(), u"TestMerge2");
    for (const std::u16string& n : *names) EXPECT_NE(n.substr(0, 4), u"MSys");

    auto dual = db->table(u"dUAL");
    ASSERT_TRUE(dual);
    EXPECT_EQ(db->table(u"Dual")->firstPage, dual->firstPage);
    // A longer name that merely begins with a real table's name is no match, and an empty name
    // gets the same error code as an unknown one.
    EXPECT_EQ(db->table(u"Duals").error().code, Errc::NoSuchTable);
    EXPECT_EQ(db->rows(u"").error().code, Errc::NoSuchTable);
}

TEST(Reader, TableDefinitionSpanningTwoPages) {
    auto db = openFixture("test2V2000.mdb");
    ASSERT_TRUE(db);
    auto def = db->table(u"MSP_PROJECTS");
    ASSERT_TRUE(def);
    EXPECT_EQ(def->pages.size(), 2u);
    EXPECT_EQ(def->columns.size(), 74u);
    // Strictly rising numbers show that the columns are sorted and that none was read twice, for
    // instance at the page boundary. Gaps between numbers are allowed.
    for (std::size_t i = 1; i < def->columns.size(); ++i) EXPECT_LT(def->columns[i - 1].number, def->columns[i].number);
    // The columns named last in the definition sit on the second page.
    EXPECT_GT(def->raw.size(), format::kPageSize);
    EXPECT_EQ(def->realIndexes.size(), 2u);
    EXPECT_EQ(def->logicalIndexes.size(), 2u);
}

TEST(Reader, IndexDefinitions) {
    auto db = openFixture("testUnicodeCompV2003.mdb");
    ASSERT_TRUE(db);
    auto def = db->table(u"Table");
    ASSERT_TRUE(def);
    const LogicalIndex* pk = nullptr;
    // The name and the primary-key flag belong to the logical index, while key columns, uniqueness
    // and root page belong to the real index it refers to. The test finds the first, then follows
    // realIndex to the second.
    for (const LogicalIndex& l : def->logicalIndexes)
        if (l.primaryKey()) pk = &l;
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->name, u"PrimaryKey");
    const RealIndex& real = def->realIndexes.at(pk->realIndex);
    ASSERT_EQ(real.columns.size(), 1u);
    // An index column names its table column by Column::number, not by its position in
    // def->columns, so the two numbers are compared here.
    EXPECT_EQ(def->column(u"ID")->number, real.columns[0].column);
    EXPECT_TRUE(real.unique());
    EXPECT_NE(real.rootPage, 0u);

    auto comp = openFixture("compIndexTestV2000.mdb");
    auto compDef = comp->table(u"Table1");
    ASSERT_TRUE(compDef);
    // One descending column anywhere in the table's indexes is enough, so the flag gathers the
    // results of all of them with OR.
    bool sawDescending = false;
    for (const RealIndex& r : compDef->realIndexes)
        for (const IndexColumn& c : r.columns) sawDescending |= !c.ascending;
    EXPECT_TRUE(sawDescending);
}

TEST(Reader, CompressedAndPlainUnicodeText) {
    auto db = openFixture("testUnicodeCompV2003.mdb");
    ASSERT_TRUE(db);
    auto def = db->table(u"Table");
    auto rows = db->rows(u"Table");
    ASSERT_TRUE(def && rows);
    std::u16string all;
    // Builds U+0001 to U+00FF, 255 characters: the whole range that fits one byte in compressed
    // text. U+0000 is left out because a zero byte there is the switch between one-byte and
    // two-byte mode.
    for (char16_t c = 1; c <= 0xFF; ++c) all.push_back(c);
    const std::map<std::int32_t, std::u16string> expected = {
        {1, u"only ascii chars"},
        {2, u"\u00e4\u00e4kk\u00f6si\u00e4"},
        {3, u"\u041c\u0438\u0440"},
        {4, u"\u03f0\u03b1\u1f76 \u03c4\u1f79\u03c4' \u1f10\u03b3\u1f7c \u039a\u1f7b\u03f0\u03bb\u03c9\u03c0\u03b1"},
        {5, u"\u6f22\u5b57\u4eee\u540d\u4ea4\u3058\u308a\u6587"},
        {6, u"3L9\u001d52\u0002_AB(\u00a5\u0005!!V"},
        {7, u"\u00fcmlaut"},
        {8, all},
    };
    ASSERT_EQ(rows->size(), expected.size());
    for (const Row& r : *rows) {
        std::int32_t id = std::get<std::int32_t>(field(r, *def, u"ID"));
        EXPECT_EQ(std::get<std::u16string>(field(r, *def, u"Unicode")), expected.at(id)) << "ID " << id;
    }

    // The file really holds both kinds: ID 2 compressed, ID 3 plain.
    ReadLock lock(pagerOf(*db));
    // Decoded rows no longer show how their text was stored. The raw row is therefore fetched
    // again through r.where and split into fields, which run in the order of def->columns, so
    // pointer subtraction gives the index of the text field.
    const Column* text = def->column(u"Unicode");
    std::map<std::int32_t, bool> compressed;
    for (const Row& r : *rows) {
        auto bytes = readRow(pagerOf(*db), r.where);
        ASSERT_TRUE(bytes);
        auto fields = splitRow(*def, *bytes);
        ASSERT_TRUE(fields);
        compressed[std::get<std::int32_t>(field(r, *def, u"ID"))] =
            isCompressedText((*fields)[text - def->columns.data()].bytes);
    }
    EXPECT_TRUE(compressed[2]);
    EXPECT_TRUE(compressed[7]);
    EXPECT_FALSE(compressed[3]);
}

TEST(Reader, OverflowRowsAreFollowedAndTheirTargetsNotReadTwice) {
    auto db = openFixture("overflowTestV2000.mdb");
    ASSERT_TRUE(db);
    auto def = db->table(u"Table1");
    auto rows = db->rows(u"Table1");
    ASSERT_TRUE(def && rows);
    ASSERT_EQ(rows->size(), 7u);
    // Slots 2 and 4 of page 27 point to rows on pages 28 and 31.
    const Row& third = rows->at(2);
    // A row that has moved keeps the address of the slot that points to it, not of the page where
    // its bytes now lie. Had the targets on pages 28 and 31 also been read as rows of their own,
    // the count above would exceed 7.
    EXPECT_EQ(third.where, (RowPointer{27, 2}));
    EXPECT_EQ(std::get<std::u16string>(field(third, *def, u"data3")), u"row3col3");
    EXPECT_EQ(std::get<std::u16string>(field(third, *def, u"data9")), u"row3col9");
    EXPECT_TRUE(isNull(field(third, *def, u"data1")));
    const Row& fifth = rows->at(4);
    EXPECT_EQ(fifth.where, (RowPointer{27, 4}));
    EXPECT_EQ(std::get<std::u16string>(field(fifth, *def, u"data3")), u"row5col2");
}

TEST(Reader, DeletedSlotsAreSkipped) {
    auto db = openFixture("linq2db_TestData.mdb");
    ASSERT_TRUE(db);
    auto rows = db->rows(u"Parent");
    ASSERT_TRUE(rows);
    ReadLock lock(pagerOf(*db));
    // The raw page is read straight from the pager, under the lock taken just before, because the
    // Database interface returns live rows and does not show deleted slots.
    auto page = pagerOf(*db).read(rows->front().where.page);
    ASSERT_TRUE(page);
    // The page holds far more slots than live rows; every slot we return is live.
    EXPECT_GT(slotCount(**page), rows->size());
    for (const Row& r : *rows) {
        // The check covers the page loaded above, so a row on another page has to be passed over:
        // its slot number would mean something else here.
        if (r.where.page != rows->front().where.page) continue;
        EXPECT_FALSE(slotInfo(**page, r.where.slot)->deleted);
    }
}

TEST(Reader, LongValuesInlineSingleRowAndChain) {
    auto test2 = openFixture("test2V2000.mdb");
    ASSERT_TRUE(test2);
    auto def = test2->table(u"MSP_PROJECTS");
    auto rows = test2->rows(u"MSP_PROJECTS");
    ASSERT_TRUE(def && rows);
    const Row& project = rows->at(0);
    // A 696-byte memo in one long-value row, and a 22 970-byte OLE value over six pages.
    const auto& author = std::get<std::u16string>(field(project, *def, u"PROJ_PROP_AUTHOR"));
    // 348 UTF-16 units are the 696 bytes mentioned above. The hash runs over those bytes, so
    // utf16le() turns the decoded text back into them first.
    EXPECT_EQ(author.size(), 348u);
    EXPECT_EQ(fnv1a(utf16le(author)), 0x08ca1cc8e782f148ull);
    const auto& blob = std::get<std::vector<std::uint8_t>>(field(project, *def, u"RESERVED_BINARY_DATA"));
    EXPECT_EQ(blob.size(), 22970u);
    EXPECT_EQ(fnv1a(blob), 0x24b8257f024feb01ull);

    auto access2 = openFixture("testAccess2_2000.mdb");
    ASSERT_TRUE(access2);
    auto def2 = access2->table(u"Table1");
    auto rows2 = access2->rows(u"Table1");
    ASSERT_TRUE(def2 && rows2);
    const auto& ole = std::get<std::vector<std::uint8_t>>(field(rows2->at(0), *def2, u"OLEObject"));
    EXPECT_EQ(ole.size(), 121036u);
    EXPECT_EQ(fnv1a(ole), 0xec86110cc9a97920ull);
    // Inline and compressed; an empty memo is "" and not NULL.
    EXPECT_EQ(std::get<std::u16string>(field(rows2->at(0), *def2, u"PlainTextMemo")), u"red and brown");
    EXPECT_EQ(std::get<std::u16string>(field(rows2->at(1), *def2, u"PlainTextMemo")), u"");
    EXPECT_TRUE(isNull(field(rows2->at(1), *def2, u"RichTextMemo")));
    EXPECT_EQ(std::get<std::u16string>(field(rows2->at(1), *def2, u"ShortTextField")),
              u"\u666e\u6797\u65af\u987f\u5927\u5b66");
    // Currency is held as an integer count of ten-thousandths, so 62300 units are 6.23 and no
    // rounding enters the comparison. The date is a whole number of days, which means its time of
    // day is midnight.
    EXPECT_EQ(std::get<Currency>(field(rows2->at(0), *def2, u"CurrencyField")).units, 62300);
    EXPECT_EQ(std::get<DateTime>(field(rows2->at(0), *def2, u"DateField")).days, 42179.0);
    EXPECT_EQ(std::get<bool>(field(rows2->at(0), *def2, u"YesNoField")), true);
    EXPECT_EQ(std::get<bool>(field(rows2->at(1), *def2, u"YesNoField")), false);
}

TEST(Reader, DecimalGuidAndExtremeNumbers) {
    auto db = openFixture("linq2db_TestData.mdb");
    ASSERT_TRUE(db);
    auto def = db->table(u"TestMerge1");
    auto rows = db->rows(u"TestMerge1");
    ASSERT_TRUE(def && rows);
    // Indexes the rows by Id so that the checks do not depend on storage order. The pointers refer
    // into *rows, which must stay alive and unchanged while byId is in use.
    std::map<std::int32_t, const Row*> byId;
    for (const Row& r : *rows) byId[std::get<std::int32_t>(field(r, *def, u"Id"))] = &r;

    // 12345678.9012345678 and -99999999.9999999999 (as mdb-reader reads them): a sign byte, then
    // the words most significant first, so a wrong word order gives a huge or a zero value.
    const Decimal& d2 = std::get<Decimal>(field(*byId.at(2), *def, u"FieldDecimal"));
    EXPECT_FALSE(d2.negative);
    EXPECT_EQ(d2.scale, 10);
    EXPECT_EQ(d2.precision, 24);
    // magnitude[0] is the least significant 32-bit word. The value needs more than 32 bits, so two
    // words are joined: 123456789012345678 with scale 10 reads as 12345678.9012345678. The upper
    // two words must then be zero.
    EXPECT_EQ((std::uint64_t(d2.magnitude[1]) << 32) | d2.magnitude[0], 123456789012345678ull);
    EXPECT_EQ(d2.magnitude[2], 0u);
    EXPECT_EQ(d2.magnitude[3], 0u);
    const Decimal& d3 = std::get<Decimal>(field(*byId.at(3), *def, u"FieldDecimal"));
    EXPECT_TRUE(d3.negative);
    // The sign lives in its own flag and the magnitude stays positive, so a negative decimal is
    // not stored as two's complement.
    EXPECT_EQ((std::uint64_t(d3.magnitude[1]) << 32) | d3.magnitude[0], 999999999999999999ull);

    EXPECT_EQ(std::get<double>(field(*byId.at(2), *def, u"FieldDouble")), -1.7976931348623157e+308);
    EXPECT_EQ(std::get<float>(field(*byId.at(3), *def, u"FieldFloat")), 3.40282002e+38f);
    EXPECT_EQ(std::get<std::int32_t>(field(*byId.at(3), *def, u"Field1")), 2147483647);
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(field(*byId.at(3), *def, u"FieldBinary")),
              (std::vector<std::uint8_t>{0, 1, 2, 3, 0, 4}));
    // A text of one NUL character is not an empty text. The count constructor is needed because a
    // plain literal would be taken to end at the NUL.
    EXPECT_EQ(std::get<std::u16string>(field(*byId.at(3), *def, u"FieldEnumString")), std::u16string(1, u'\0'));
    Guid ones;
    ones.bytes.fill(0xFF);
    EXPECT_EQ(std::get<Guid>(field(*byId.at(3), *def, u"FieldGuid")), ones);

    auto types = db->table(u"DataTypeTest");
    auto typeRows = db->rows(u"DataTypeTest");
    ASSERT_TRUE(types && typeRows);
    Guid one;
    one.bytes[0] = 1;  // {00000001-0000-...}: the first group is stored little-endian
    EXPECT_EQ(std::get<Guid>(field(typeRows->at(1), *types, u"Guid_")), one);
    EXPECT_EQ(std::get<std::uint8_t>(field(typeRows->at(1), *types, u"Byte_")), 255);
    // 123456 units stand for 12.3456, so all four decimal places of the currency type are in use.
    EXPECT_EQ(std::get<Currency>(field(typeRows->at(1), *types, u"Money_")).units, 123456);
}

// Puts a false row count into a copy of the file. The definition has to report the stored 13,
// while reading the table still finds its 8 rows, so the stored count must not limit or pad the
// scan.
TEST(Reader, StaleRowCountIsReadAsStoredButRowsAreCounted) {
    testing::TempDir dir;
    const std::string path = testing::copyFixture(dir, "testUnicodeCompV2003.mdb");
    std::uint32_t tdef = 0;
    {
        // The inner scope closes the database before the file is read and rewritten below. Only
        // the number of the definition page is carried out of it.
        auto db = Database::open(path);
        ASSERT_TRUE(db);
        tdef = (*db)->table(u"Table")->firstPage;
    }
    auto bytes = testing::readFile(path);
    // Page n starts at byte n * kPageSize. The cast to size_t comes first so that the product is
    // not computed in 32 bits.
    put32(&bytes[std::size_t(tdef) * format::kPageSize + format::kTdefRowCount], 13);
    testing::writeFile(path, bytes);

    auto db = Database::open(path);
    ASSERT_TRUE(db);
    EXPECT_EQ((*db)->table(u"Table")->rowCount, 13u);
    EXPECT_EQ((*db)->rows(u"Table")->size(), 8u);
}

// ---- hand-made pages ----

Page dataPage(std::uint32_t owner, const std::vector<Bytes>& rows) {
    // Builds a data page the way the format lays it out: slots grow upwards from kDataFirstSlot
    // while rows are packed downwards from the end of the page. For rows of 13 and 11 bytes, slot
    // 0 holds kPageSize - 13 and slot 1 holds kPageSize - 24. A row's end is the start of the row
    // before it, so the order must be kept. Rows and slots together have to fit in one page.
    Page p{};
    p[0] = format::kPageData;
    p[1] = 0x01;
    put32(&p[format::kDataOwner], owner);
    put16(&p[format::kDataRowCount], std::uint16_t(rows.size()));
    std::uint32_t end = format::kPageSize;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::uint32_t start = end - std::uint32_t(rows[i].size());
        std::copy(rows[i].begin(), rows[i].end(), p.begin() + start);
        put16(&p[format::kDataFirstSlot + 2 * i], std::uint16_t(start));
        end = start;
    }
    // What remains lies between the last two-byte slot and the lowest row, so both the slot table
    // and the rows are subtracted.
    put16(&p[format::kDataFreeSpace], std::uint16_t(end - format::kDataFirstSlot - 2 * rows.size()));
    return p;
}

// One link of a long-value chain: four bytes pointing to the next piece, then the data. The
// pointer is the page number shifted left by 8 with the slot in the low byte, so 2 << 8 is page 2,
// slot 0. Zero ends the chain.
Bytes chainPiece(std::uint32_t next, const Bytes& data) {
    Bytes row(4);
    put32(row.data(), next);
    row.insert(row.end(), data.begin(), data.end());
    return row;
}

TEST(Reader, CompressedMemoIsDecodedAfterItsPiecesAreJoined) {
    // One-byte run, a switch, then two-byte characters; the split falls inside a character.
    const std::u16string text = u"memo \u6f22\u5b57\u4eee\u540d";
    // The marker, five one-byte characters, the switch and four two-byte characters make 2 + 5 + 1
    // + 8 = 16 bytes, against 18 plain, so the encoder does choose the compressed form.
    Bytes stored = encodeText(text, true);
    ASSERT_TRUE(isCompressedText(stored));
    // Decoding each piece by itself would fail here: the second piece has no FF FE marker and
    // starts with the high byte of a character. The test passes only if the bytes are joined
    // before they are decoded.
    const std::size_t split = 9;  // FF FE "memo " 00 then one byte of U+6F22
    Bytes first(stored.begin(), stored.begin() + split), second(stored.begin() + split, stored.end());

    testing::TempDir dir;
    const std::string path = dir.file("chain.mdb");
    // The position in the list is the page number. Page 0 is a blank filler, so the two pieces
    // land on pages 1 and 2, as the pointers expect.
    testing::writePages(path, {Page{}, dataPage(format::kLvalOwner, {chainPiece(2 << 8, first)}),
                               dataPage(format::kLvalOwner, {chainPiece(0, second)})});
    auto pager = Pager::open(path, Pager::Mode::ReadOnly);
    ASSERT_TRUE(pager);
    ReadLock lock(**pager);

    Bytes header(format::kLongValueHeaderSize);
    // The header holds the total length in three bytes, the storage kind in the fourth and then
    // the pointer to the first piece, here page 1, slot 0. The length counts stored bytes (16),
    // without the four-byte links and before decompression.
    put24(header.data(), std::uint32_t(stored.size()));
    header[3] = format::kLongValueChain;
    put32(&header[4], 1 << 8);
    Column memo;
    memo.type = format::kMemo;
    auto value = decodeField(**pager, memo, FieldBytes{true, header});
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ(std::get<std::u16string>(*value), text);

    // A length that the pieces do not add up to is damage, not a short value.
    put24(header.data(), std::uint32_t(stored.size() + 1));
    // The header now claims 17 bytes while the chain ends after 16.
    EXPECT_EQ(readLongValue(**pager, header).error().code, Errc::Damaged);
}

TEST(Reader, UsageMapsInlineAndByReference) {
    Page bitmapPage{};
    bitmapPage[0] = format::kPageUsageMap;
    bitmapPage[1] = 0x01;
    // The bitmap starts at byte 4, after the page's own header. Bits count from the lowest, and
    // the first bitmap page starts at page 0, so bits 3 and 5 are pages 3 and 5.
    bitmapPage[4] = 0b00101000;  // pages 3 and 5
    // After the type byte come four-byte page numbers of bitmap pages: here page 2, then a 0,
    // which means no bitmap page for that stretch and adds nothing.
    Bytes reference = {format::kMapReference, 2, 0, 0, 0, 0, 0, 0, 0};
    // An inline map gives its first page in four bytes and the bits follow directly. Bits 0 and 2
    // with first page 2 give 2 + 0 and 2 + 2.
    Bytes inlineMap = {format::kMapInline, 2, 0, 0, 0, 0b00000101};  // pages 2 and 4
    Bytes pastEnd = {format::kMapInline, 2, 0, 0, 0, 0b10000000};    // page 9, past the end

    testing::TempDir dir;
    const std::string path = dir.file("maps.mdb");
    Page empty{};
    // Six pages, numbered 0 to 5. The empty ones must exist so that pages 3, 4 and 5 are inside
    // the file; page 9 (2 + 7) from the third map is not, and has to be reported as damage rather
    // than dropped.
    testing::writePages(path, {Page{}, dataPage(1, {reference, inlineMap, pastEnd}), bitmapPage, empty, empty, empty});
    auto pager = Pager::open(path, Pager::Mode::ReadOnly);
    ASSERT_TRUE(pager);
    ReadLock lock(**pager);
    EXPECT_EQ(*readUsageMap(**pager, (1 << 8) | 0), (std::vector<std::uint32_t>{3, 5}));
    EXPECT_EQ(*readUsageMap(**pager, (1 << 8) | 1), (std::vector<std::uint32_t>{2, 4}));
    EXPECT_EQ(readUsageMap(**pager, (1 << 8) | 2).error().code, Errc::Damaged);
    // A map pointer of 0 yields an empty list, not an error.
    EXPECT_TRUE(readUsageMap(**pager, 0)->empty());
    // A reference to a page that is not a bitmap page.
    EXPECT_EQ(decodeUsageMap(**pager, Bytes{format::kMapReference, 3, 0, 0, 0}).error().code, Errc::Damaged);
}

// Table: ID long #0 (fixed 0), Name text #1 (var 0), Added long #2 (fixed 4), Note text #3 (var 1).
TableDef tableWithAddedColumns() {
    TableDef def;
    // The meaning of place depends on fixed: a byte offset in the fixed area, or an index in the
    // offset table of the variable fields. The two are counted apart, which is why ID and Name
    // both have place 0.
    auto add = [&](std::u16string name, format::ColumnType type, std::uint16_t number, bool fixed, std::uint16_t place,
                   std::uint16_t length) {
        Column c;
        c.name = std::move(name);
        c.type = type;
        c.number = number;
        c.flags = fixed ? format::kColumnFixed : 0;
        (fixed ? c.fixedOffset : c.varIndex) = place;
        c.length = length;
        def.columns.push_back(c);
    };
    add(u"ID", format::kLong, 0, true, 0, 4);
    add(u"Name", format::kText, 1, false, 0, 20);
    add(u"Added", format::kLong, 2, true, 4, 4);
    add(u"Note", format::kText, 3, false, 1, 20);
    return def;
}

TEST(Reader, RowLayouts) {
    const TableDef def = tableWithAddedColumns();
    // Written when the table had two columns: [2][ID][ "hi" ][eod][off 0][n][mask]
    const Bytes oldRow = {2, 0, 7, 0, 0, 0, 'h', 0, 'i', 0, 10, 0, 6, 0, 1, 0, 0x03};
    // Four columns, Added NULL, Note "" (present, empty).
    const Bytes newRow = {4, 0, 9, 0, 0, 0, 0, 0, 0, 0, 'h', 0, 12, 0, 12, 0, 10, 0, 2, 0, 0x0B};

    struct Case {
        const char* name;
        Bytes row;
        bool ok;
        std::vector<Value> values;
    };
    // In the older row the count 2 makes Added (#2) NULL, and one variable field makes Note (var
    // 1) NULL. In the current row the offsets stand in reverse, 12 for Note and then 10 for Name:
    // Name is bytes 10 to 12, and Note starts and ends at 12, so it is empty. A set mask bit means
    // present: 0x0B is 1011 in binary, so Added is NULL although its four bytes are there. Among
    // the damaged rows, offset 12 lies past eod 10, and nine offsets need 18 bytes in a 17-byte
    // row.
    const std::vector<Case> cases = {
        {"older row", oldRow, true, {std::int32_t(7), std::u16string(u"hi"), Null{}, Null{}}},
        {"current row", newRow, true, {std::int32_t(9), std::u16string(u"h"), Null{}, std::u16string()}},
        {"offset past eod", {2, 0, 7, 0, 0, 0, 'h', 0, 'i', 0, 10, 0, 12, 0, 1, 0, 0x03}, false, {}},
        {"offset table larger than row", {2, 0, 7, 0, 0, 0, 'h', 0, 'i', 0, 10, 0, 6, 0, 9, 0, 0x03}, false, {}},
        {"eod inside offset table", {2, 0, 7, 0, 0, 0, 'h', 0, 'i', 0, 14, 0, 6, 0, 1, 0, 0x03}, false, {}},
        {"too short", {2}, false, {}},
        {"odd-length text", {2, 0, 7, 0, 0, 0, 'h', 0, 'i', 10, 0, 6, 0, 1, 0, 0x03}, false, {}},
    };
    testing::TempDir dir;
    // decodeRow takes a pager, so a one-page file supplies one. The table has just long and text
    // columns, whose values lie in the row itself.
    testing::writePages(dir.file("none.mdb"), {Page{}});
    auto pager = Pager::open(dir.file("none.mdb"), Pager::Mode::ReadOnly);
    ASSERT_TRUE(pager);
    for (const Case& c : cases) {
        auto values = decodeRow(**pager, def, c.row);
        EXPECT_EQ(bool(values), c.ok) << c.name;
        if (values && c.ok) {
            EXPECT_EQ(*values, c.values) << c.name;
        } else if (!values) {
            // A bad row must be reported as damage, not merely as some failure.
            EXPECT_EQ(values.error().code, Errc::Damaged) << c.name;
        }
    }
}

TEST(Text, DecodeAndEncode) {
    struct Case {
        const char* name;
        std::u16string text;
        bool compress;
        Bytes stored;
    };
    const Bytes plainMir = {0x1C, 0x04, 0x38, 0x04, 0x40, 0x04};
    // Compression is used when it is strictly shorter. With "ab", two ideographs and "cd", marker
    // and two switches bring it to 12 bytes, the same as plain, so it stays plain; with three
    // letters on each side it is 14 against 16. A 00 byte where a character starts is the switch,
    // so a NUL or a character such as U+0100, stored 00 01, rules compression out. A leading
    // U+FEFF would itself look like the marker, so it gets a real marker and a switch even without
    // the flag.
    const std::vector<Case> cases = {
        {"latin-1 compresses", u"\u00e4\u00e4kk", true, {0xFF, 0xFE, 0xE4, 0xE4, 'k', 'k'}},
        {"column without the flag", u"\u00e4\u00e4kk", false, {0xE4, 0, 0xE4, 0, 'k', 0, 'k', 0}},
        {"two-byte only stays plain", u"\u041c\u0438\u0440", true, plainMir},
        {"one character gains nothing", u"a", true, {'a', 0}},
        {"empty", u"", true, {}},
        {"switches both ways",
         u"abc\u6f22\u5b57def",
         true,
         {0xFF, 0xFE, 'a', 'b', 'c', 0, 0x22, 0x6F, 0x57, 0x5B, 0, 'd', 'e', 'f'}},
        {"no gain, stays plain", u"ab\u6f22\u5b57cd", true, {'a', 0, 'b', 0, 0x22, 0x6F, 0x57, 0x5B, 'c', 0, 'd', 0}},
        {"NUL cannot be compressed",
         std::u16string(u"abc\0def", 7),
         true,
         {'a', 0, 'b', 0, 'c', 0, 0, 0, 'd', 0, 'e', 0, 'f', 0}},
        {"leading U+FEFF needs the marker", u"\ufeff\u6f22", false, {0xFF, 0xFE, 0, 0xFF, 0xFE, 0x22, 0x6F}},
        {"zero low byte cannot be compressed",
         u"abcd\u0100efg",
         true,
         {'a', 0, 'b', 0, 'c', 0, 'd', 0, 0, 1, 'e', 0, 'f', 0, 'g', 0}},
    };
    // Each case runs both ways, so the stored bytes also have to decode to the text they came
    // from.
    for (const Case& c : cases) {
        EXPECT_EQ(encodeText(c.text, c.compress), c.stored) << c.name;
        EXPECT_EQ(*decodeText(c.stored), c.text) << c.name;
    }
    // Long texts stay plain, as Access leaves long memos.
    EXPECT_EQ(encodeText(std::u16string(1024, u'x'), true).size(), 1026u);
    // The limit lies between these two lengths: 1024 characters give 2 + 1024 bytes, while 1025
    // are stored plain as 2 * 1025.
    EXPECT_EQ(encodeText(std::u16string(1025, u'x'), true).size(), 2050u);
    // Access's own: starts with a switch, ends in two-byte mode.
    const Bytes address = {0xFF, 0xFE, 0x00, 0xC4, 0x9E, 0xF0, 0x53, 0x17, 0x53, 0xEF,
                           0x8D, 0x00, 0x20, 0x37, 0x38, 0x30, 0x20, 0x00, 0xF7, 0x53};
    // The switch right after the marker opens two-byte mode, the next 00 returns to one byte for "
    // 780 ", and the last one leads to the final character. Text may end without switching back.
    EXPECT_EQ(*decodeText(address), u"\u9ec4\u53f0\u5317\u8def 780 \u53f7");
    // After the switch one byte is left where a character needs two. The next case has no marker
    // and three bytes, again half a character at the end. Both must be errors, not shortened text.
    EXPECT_EQ(decodeText(Bytes{0xFF, 0xFE, 0x00, 0x41}).error().code, Errc::Damaged);
    EXPECT_EQ(decodeText(Bytes{0x41, 0x00, 0x42}).error().code, Errc::Damaged);
}

}  // namespace
}  // namespace jet
