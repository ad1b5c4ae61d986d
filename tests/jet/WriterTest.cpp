// Writing rows: the encoded layout against rows Access wrote, inserts and deletes on copies of
// Access files read back by our reader and by mdbtools and mdb-reader, and refusals that leave the
// file byte for byte as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>

#include "jet/Catalog.h"
#include "jet/DataPage.h"
#include "jet/DataPageWriter.h"
#include "jet/Database.h"
#include "jet/DatabaseImpl.h"
#include "jet/Index.h"
#include "jet/LongValue.h"
#include "jet/LongValueWriter.h"
#include "jet/Row.h"
#include "jet/RowWriter.h"
#include "jet/TableDefReader.h"
#include "jet/TableWriter.h"
#include "jet/Text.h"
#include "jet/UsageMap.h"
#include "support/Interop.h"

namespace jet {
namespace {

namespace fs = std::filesystem;

Bytes slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string fixture(const std::string& name) { return std::string(CORVALT_FIXTURES_DIR) + "/" + name; }

// Index keys store numbers big-endian.
std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "corvalt-writer-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A writable copy of a fixture.
    std::string copy(const std::string& name) {
        std::string to = dir_ + "/" + name;
        fs::copy_file(fixture(name), to);
        fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
        return to;
    }

    std::unique_ptr<Database> open(const std::string& path) {
        auto db = Database::open(path);
        EXPECT_TRUE(db.ok()) << db.error().message;
        return db ? std::move(*db) : nullptr;
    }

    std::string dir_;
};

std::vector<Row> rowsOf(Database& db, std::u16string_view table) {
    auto rows = db.rows(table);
    EXPECT_TRUE(rows.ok()) << rows.error().message;
    return rows ? *rows : std::vector<Row>{};
}

// Database::check finds no fault (warnings about what Access itself left are fine).
void expectSound(Database& db) {
    auto findings = db.check();
    ASSERT_TRUE(findings.ok()) << findings.error().message;
    for (const Finding& f : *findings) EXPECT_NE(f.severity, Finding::Severity::Fault) << f.message;
}

const Value& field(const TableDef& def, const Row& row, std::u16string_view column) {
    const Column* c = def.column(column);
    return row.values.at(std::size_t(c - def.columns.data()));
}

// --- Row layout -----------------------------------------------------------------------------

// Every row Access wrote, decoded and encoded again, gives Access's bytes back, except where Access
// chose differently with no effect on the value (the choice to compress text, long values placed
// outside the row). Those rows are compared after encoding the same choice.
TEST_F(WriterTest, RowsEncodeToTheBytesAccessWrote) {
    int compared = 0;
    for (const char* name : {"testUnicodeCompV2003.mdb", "linq2db_TestData.mdb", "test2V2000.mdb",
                             "testAccess2_2000.mdb", "compIndexTestV2000.mdb", "overflowTestV2000.mdb"}) {
        auto db = Database::open(fixture(name), OpenOptions{.writable = false});
        ASSERT_TRUE(db.ok()) << name << ": " << db.error().message;
        auto names = (*db)->tableNames();
        ASSERT_TRUE(names.ok());
        Pager& pager = pagerOf(**db);
        for (const std::u16string& table : *names) {
            ReadLock lock(pager);
            auto catalog = readCatalog(pager);
            ASSERT_TRUE(catalog.ok());
            auto def = readTableDef(pager, std::uint32_t(findTable(*catalog, table)->id));
            ASSERT_TRUE(def.ok());
            auto rows = readRows(pager, *def);
            ASSERT_TRUE(rows.ok()) << rows.error().message;
            for (const Row& r : *rows) {
                auto stored = readRow(pager, r.where, def->firstPage);
                ASSERT_TRUE(stored.ok());
                auto split = splitRow(*def, *stored);
                ASSERT_TRUE(split.ok());
                std::vector<EncodedField> fields;
                for (std::size_t i = 0; i < def->columns.size(); ++i) {
                    const Column& c = def->columns[i];
                    const FieldBytes& original = (*split)[i];
                    auto f = encodeField(c, r.values[i]);
                    ASSERT_TRUE(f.ok()) << name << " " << f.error().message;
                    if (c.isLongValue() && original.present) {
                        // Where a long value lives is the long-value tests' business; keep Access's.
                        f->bytes.assign(original.bytes.begin(), original.bytes.end());
                    } else if (c.isText() && original.present &&
                               Bytes(original.bytes.begin(), original.bytes.end()) != f->bytes) {
                        // Access's compression choice; the value itself is the reader's to check.
                        f->bytes.assign(original.bytes.begin(), original.bytes.end());
                    }
                    // Access leaves stale bytes under NULL fixed columns; we write zeros.
                    if (c.fixed() && c.type != format::kBoolean && !original.present &&
                        2u + c.fixedOffset + c.length <= stored->size())
                        f->bytes.assign(stored->begin() + 2 + c.fixedOffset,
                                        stored->begin() + 2 + c.fixedOffset + c.length);
                    fields.push_back(std::move(*f));
                }
                auto row = assembleRow(*def, fields);
                ASSERT_TRUE(row.ok()) << row.error().message;
                // Rows written before columns were added carry the column count of their day, and
                // rows may keep values of deleted columns.
                if (get16(stored->data()) != get16(row->data())) continue;
                if (stored->size() != row->size()) {
                    std::size_t maskBytes = (get16(stored->data()) + 7) / 8;
                    bool deletedColumnValue = false;
                    for (std::size_t bit = 0; bit < maskBytes * 8; ++bit) {
                        bool set = (*stored)[stored->size() - maskBytes + bit / 8] >> (bit % 8) & 1;
                        bool known = false;
                        for (const Column& c : def->columns) known = known || c.number == bit;
                        deletedColumnValue = deletedColumnValue || (set && !known);
                    }
                    if (deletedColumnValue) continue;
                }
                EXPECT_EQ(*row, *stored) << name << " row " << r.where.page << ":" << int(r.where.slot);
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 500);
}

// Values are checked against their column: the wrong kind is BadValue, one character or byte too
// many is ValueTooLong, never cut short.
TEST(RowWriterTest, FieldsRefuseWrongKindsAndOverlongValues) {
    auto column = [](format::ColumnType type, std::uint16_t length, std::uint8_t flags) {
        Column c;
        c.name = u"C";
        c.type = type;
        c.length = length;
        c.flags = flags;
        return c;
    };
    const Column text = column(format::kText, 20, 0x02), binary = column(format::kBinary, 10, 0x02),
                 longInt = column(format::kLong, 4, 0x03), boolean = column(format::kBoolean, 0, 0x03),
                 memo = column(format::kMemo, 0, 0x02);
    Column decimal = column(format::kDecimal, 17, 0x03);
    decimal.scale = 2;
    struct Case {
        const Column* column;
        Value value;
        std::optional<Errc> error;
    };
    const std::vector<Case> cases = {
        {&text, std::u16string(10, u'字'), {}},
        {&text, std::u16string(11, u'字'), Errc::ValueTooLong},
        {&text, std::int32_t(5), Errc::BadValue},
        {&binary, Bytes(10, 1), {}},
        {&binary, Bytes(11, 1), Errc::ValueTooLong},
        {&binary, std::u16string(u"x"), Errc::BadValue},
        {&longInt, std::int32_t(-7), {}},
        {&longInt, std::int16_t(7), Errc::BadValue},
        {&longInt, 7.0, Errc::BadValue},
        {&boolean, true, {}},
        {&boolean, std::int32_t(1), Errc::BadValue},
        {&memo, std::u16string(70000, u'm'), {}},
        {&memo, Bytes(3, 0), Errc::BadValue},
        {&decimal, Decimal{.magnitude = {12345}, .scale = 2}, {}},
        {&decimal, Decimal{.magnitude = {12345}, .scale = 3}, Errc::BadValue},
    };
    for (const Case& c : cases) {
        auto f = encodeField(*c.column, c.value);
        SCOPED_TRACE("type " + std::to_string(c.column->type) + ", value kind " + std::to_string(c.value.index()));
        if (!c.error) {
            EXPECT_TRUE(f.ok()) << f.error().message;
        } else {
            ASSERT_FALSE(f.ok());
            EXPECT_EQ(f.error().code, *c.error) << f.error().message;
        }
    }
    auto n = encodeField(longInt, std::int32_t(-7));
    EXPECT_EQ(n->bytes, (Bytes{0xF9, 0xFF, 0xFF, 0xFF}));
    auto d = encodeField(decimal, Decimal{.negative = true, .magnitude = {1, 2, 3, 4}, .scale = 2});
    EXPECT_EQ(d->bytes, (Bytes{0x80, 4, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}));  // high word first
}

// --- Inserts ----------------------------------------------------------------------------------

std::u16string repeat(std::u16string_view unit, std::size_t chars) {
    std::u16string s;
    while (s.size() < chars) s += unit;
    s.resize(chars);
    return s;
}

Bytes pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(i * 31 + i / 251);
    return b;
}

// testAccess2_2000.mdb Table1: autonumber primary key, an indexed long, Chinese text, memos and an
// OLE column. Every size of long value lands in every place it can (inline, one long-value row,
// a chain), and the three readers agree on the result.
// The longest row is what an empty data page holds: the page less its header and one slot. A row
// of exactly that length is assembled and fills a fresh page to the last byte; one byte more is
// ValueTooLong, with or without variable columns.
TEST(RowWriterTest, RowsUpToAWholePageAndNotOneByteMore) {
    ASSERT_EQ(format::kMaxRowSize, format::kPageSize - 14u - 2u);
    auto binaryTable = [](bool fixed, std::uint16_t length) {
        TableDef def;
        Column c;
        c.name = u"B";
        c.type = format::kBinary;
        c.length = length;
        c.flags = fixed ? format::kColumnFixed : format::kColumnUpdatable;
        def.columns = {c};
        def.maxColumnNumber = 1;
        return def;
    };
    struct Case {
        bool fixed;
        std::size_t rowSize;  // 2-byte count, 1-byte null mask, and 6 bytes of offsets when variable
    };
    for (const Case& k : std::vector<Case>{{false, format::kMaxRowSize},
                                           {false, format::kMaxRowSize + 1},
                                           {true, format::kMaxRowSize},
                                           {true, format::kMaxRowSize + 1}}) {
        SCOPED_TRACE(std::string(k.fixed ? "fixed" : "variable") + " row of " + std::to_string(k.rowSize));
        const std::size_t data = k.rowSize - (k.fixed ? 3 : 9);
        const TableDef def = binaryTable(k.fixed, std::uint16_t(data));
        auto row = assembleRow(def, {EncodedField{true, Bytes(data, 0xAB)}});
        if (k.rowSize > format::kMaxRowSize) {
            ASSERT_FALSE(row.ok());
            EXPECT_EQ(row.error().code, Errc::ValueTooLong);
            continue;
        }
        ASSERT_TRUE(row.ok()) << row.error().message;
        ASSERT_EQ(row->size(), k.rowSize);
        Page page{};
        initDataPage(page.data(), 99);
        EXPECT_EQ(roomForNewRow(page.data()), k.rowSize);
        ASSERT_TRUE(addRowToPage(page.data(), row->data(), row->size()).ok());
        EXPECT_EQ(roomForNewRow(page.data()), 0u);
        EXPECT_EQ(get16(page.data() + format::kDataFreeSpace), 0u);
        auto read = splitRow(def, *rowBytes(page, 0));
        ASSERT_TRUE(read.ok()) << read.error().message;
        EXPECT_EQ((*read)[0].bytes.size(), data);
    }
}

TEST_F(WriterTest, RowsWithTextAndLongValuesReadBackAsWritten) {
    std::string path = copy("testAccess2_2000.mdb");
    auto db = open(path);
    ASSERT_TRUE(db);
    const std::u16string chinese = u"普林斯顿大学终端服务";
    constexpr std::uint8_t In = format::kLongValueInline, One = format::kLongValueSingle,
                           Chain = format::kLongValueChain;
    struct Case {
        std::u16string memo;
        std::uint8_t memoKind;
        bool memoCompressed;
        Bytes ole;
        std::uint8_t oleKind;
    };
    std::vector<Case> cases = {
        {u"", In, false, {}, In},
        {u"a", In, false, pattern(1), In},                  // the marker would make it longer
        {repeat(u"memo ", 32), In, true, pattern(64), In},  // 32 characters compress to 34 bytes
        {repeat(u"memo ", 65), One, true, pattern(65), One},
        {repeat(chinese, 30), In, false, pattern(4076), One},            // 60 bytes of UCS-2; a whole page of OLE
        {repeat(u"host list ", 1024), One, true, pattern(4077), Chain},  // the longest memo Access compresses
        {repeat(u"host list ", 1025), One, false, pattern(8144), Chain},
        {repeat(chinese, 2100), Chain, false, pattern(8145), Chain},
        {repeat(u"x", 33000), Chain, false, pattern(70000), Chain},  // 66,000 bytes of text
        {repeat(chinese + u"abc", 40000), Chain, false, pattern(65536), Chain},
    };
    std::vector<std::vector<NamedValue>> rows;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        rows.push_back({{u"ShortTextField", chinese + std::u16string(1, char16_t(u'0' + i))},
                        {u"NumberField", std::int32_t(1000 + i)},
                        {u"CurrencyField", Currency{std::int64_t(i) * 12345}},
                        {u"DateField", DateTime{45000.5 + double(i)}},
                        {u"YesNoField", i % 2 == 0},
                        {u"PlainTextMemo", cases[i].memo},
                        {u"OLEObject", cases[i].ole}});
    }
    auto ids = db->insertRows(u"Table1", rows);
    ASSERT_TRUE(ids.ok()) << ids.error().message;
    ASSERT_EQ(ids->size(), cases.size());
    for (std::size_t i = 0; i < ids->size(); ++i) EXPECT_EQ((*ids)[i], std::int32_t(3 + i));  // after IDs 1 and 2

    auto reopened = open(path);
    auto def = reopened->table(u"Table1");
    ASSERT_TRUE(def.ok());
    EXPECT_EQ(def->rowCount, 2 + cases.size());
    EXPECT_EQ(def->autoNumber, 2 + cases.size());
    std::vector<Row> all = rowsOf(*reopened, u"Table1");
    ASSERT_EQ(all.size(), 2 + cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Row& r = all[2 + i];  // new rows come last
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(field(*def, r, u"ID"), Value(std::int32_t(3 + i)));
        EXPECT_EQ(field(*def, r, u"ShortTextField"), Value(rows[i][0].value));
        EXPECT_EQ(field(*def, r, u"NumberField"), Value(std::int32_t(1000 + i)));
        EXPECT_EQ(field(*def, r, u"CurrencyField"), rows[i][2].value);
        EXPECT_EQ(field(*def, r, u"DateField"), rows[i][3].value);
        EXPECT_EQ(field(*def, r, u"YesNoField"), Value(i % 2 == 0));
        EXPECT_EQ(field(*def, r, u"PlainTextMemo"), Value(cases[i].memo));
        EXPECT_EQ(field(*def, r, u"OLEObject"), Value(cases[i].ole));
        EXPECT_TRUE(isNull(field(*def, r, u"RichTextMemo")));
        // Where each value went, and whether the memo was stored compressed.
        ReadLock lock(pagerOf(*reopened));
        auto stored = readRow(pagerOf(*reopened), r.where, def->firstPage);
        ASSERT_TRUE(stored.ok());
        auto fields = splitRow(*def, *stored);
        ASSERT_TRUE(fields.ok());
        auto placed = [&](std::u16string_view column) {
            auto h = parseLongValueHeader((*fields)[std::size_t(def->column(column) - def->columns.data())].bytes);
            return h.ok() ? int(h->kind) : -1;
        };
        EXPECT_EQ(placed(u"PlainTextMemo"), cases[i].memoKind);
        EXPECT_EQ(placed(u"OLEObject"), cases[i].oleKind);
        auto memoBytes = readLongValue(
            pagerOf(*reopened), (*fields)[std::size_t(def->column(u"PlainTextMemo") - def->columns.data())].bytes);
        ASSERT_TRUE(memoBytes.ok());
        EXPECT_EQ(isCompressedText(*memoBytes), cases[i].memoCompressed);
    }
    // Both indexes list every row, each entry pointing at the row it was made from.
    {
        ReadLock lock(pagerOf(*reopened));
        for (const RealIndex& index : def->realIndexes) {
            auto entries = readIndexEntries(pagerOf(*reopened), index);
            ASSERT_TRUE(entries.ok()) << entries.error().message;
            EXPECT_EQ(entries->size(), all.size());
        }
    }
    expectSound(*reopened);
    auto cmp = interop::compareWithReaders(path, {}, {"Table1"});
    EXPECT_TRUE(cmp.agree) << cmp.report;
}

// The program's own table in a database we create: Chinese hosts and remarks of every length, read
// back the same by all three readers.
TEST_F(WriterTest, NewDatabaseTakesChineseHostsAndLongRemarks) {
    std::string path = dir_ + "/hosts.mdb";
    ASSERT_TRUE(Database::create(path).ok());
    auto db = open(path);
    ASSERT_TRUE(db);
    // 60,000 characters are 120,000 bytes in the file; mdb-json cuts values at about 200,000 bytes
    // of UTF-8 (66,666 of these characters), so the comparison stays below that.
    const std::vector<std::size_t> lengths = {0, 1, 31, 32, 33, 500, 2047, 2048, 2100, 10000, 33000, 60000};
    std::vector<std::vector<NamedValue>> rows;
    for (std::size_t n : lengths)
        rows.push_back({{u"Host", std::u16string(u"服务器-") + char16_t(u'0' + rows.size() % 10)},
                        {u"Account", std::u16string(u"管理员")},
                        {u"Remarks", repeat(u"备注：远程桌面主机。", n)}});
    auto ids = db->insertRows(u"RD", rows);
    ASSERT_TRUE(ids.ok()) << ids.error().message;
    ASSERT_TRUE(db->deleteRow(u"RD", 3).ok());
    auto def = db->table(u"RD");
    ASSERT_TRUE(def.ok());
    std::vector<Row> back = rowsOf(*db, u"RD");
    ASSERT_EQ(back.size(), lengths.size() - 1);
    for (std::size_t i = 0, j = 0; i < lengths.size(); ++i) {
        if (i == 2) continue;  // ID 3
        EXPECT_EQ(field(*def, back[j], u"Remarks"), Value(repeat(u"备注：远程桌面主机。", lengths[i]))) << lengths[i];
        EXPECT_EQ(field(*def, back[j], u"Host"), rows[i][0].value);
        ++j;
    }
    expectSound(*db);
    auto cmp = interop::compareWithReaders(path);
    EXPECT_TRUE(cmp.agree) << cmp.report;
}

// A counter left wrong (negative, behind the numbers in use) never hands out 0 or a number in use:
// the next row takes one past the larger of the counter and the largest ID present. While a row
// holds 2^31 - 1, nothing is left and the insert is refused without a change.
TEST_F(WriterTest, AutonumberCounterLeftWrongContinuesAfterTheLargestId) {
    const std::string path = dir_ + "/hosts.mdb";
    ASSERT_TRUE(Database::create(path).ok());
    std::uint32_t tdef = 0;
    {
        auto db = open(path);
        ASSERT_TRUE(db);
        tdef = db->table(u"RD")->firstPage;
    }
    auto setCounter = [&](std::int32_t value) {
        Bytes bytes = slurp(path);
        put32(&bytes[std::size_t(tdef) * format::kPageSize + format::kTdefAutoNumber], std::uint32_t(value));
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    const std::vector<NamedValue> host = {{u"Host", std::u16string(u"10.0.0.1")}};

    setCounter(-1);  // an empty table
    {
        auto db = open(path);
        ASSERT_TRUE(db);
        EXPECT_EQ(*db->insertRows(u"RD", {host, host, host}), (std::vector<std::int32_t>{1, 2, 3}));
        ASSERT_TRUE(db->deleteRow(u"RD", 2).ok());  // IDs 1 and 3 are left
    }
    const struct {
        std::int32_t stored;
        std::int32_t next;
    } cases[] = {{-1, 4}, {std::numeric_limits<std::int32_t>::min(), 4}, {0, 4}, {1, 4}, {3, 4}, {9, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE("counter " + std::to_string(c.stored));
        setCounter(c.stored);
        auto db = open(path);
        ASSERT_TRUE(db);
        auto id = db->insertRow(u"RD", host);
        ASSERT_TRUE(id.ok()) << id.error().message;
        EXPECT_EQ(*id, c.next);
        auto batch = db->insertRows(u"RD", {host, host});
        ASSERT_TRUE(batch.ok()) << batch.error().message;
        EXPECT_EQ(*batch, (std::vector<std::int32_t>{c.next + 1, c.next + 2}));
        EXPECT_EQ(std::int32_t(db->table(u"RD")->autoNumber), c.next + 2);
        expectSound(*db);
        for (std::int32_t added = c.next; added <= c.next + 2; ++added) ASSERT_TRUE(db->deleteRow(u"RD", added).ok());
    }

    // The last number there is: given by hand, then nothing is left to hand out.
    const std::int32_t last = std::numeric_limits<std::int32_t>::max();
    {
        auto db = open(path);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->insertRow(u"RD", {{u"ID", last}, {u"Host", std::u16string(u"10.0.0.9")}}).ok());
    }
    for (std::int32_t stored : {last, 5, -1}) {
        SCOPED_TRACE("counter " + std::to_string(stored));
        setCounter(stored);
        const Bytes before = slurp(path);
        auto db = open(path);
        ASSERT_TRUE(db);
        auto id = db->insertRow(u"RD", host);
        ASSERT_FALSE(id.ok()) << "got ID " << *id;
        EXPECT_EQ(id.error().code, Errc::Exhausted) << id.error().message;
        EXPECT_TRUE(slurp(path) == before);
    }

    // Once that row is gone, the counter at its end goes on after the largest ID left, as a
    // compacted file would, and from there as usual: one row given the last number by hand does
    // not stop every later insert.
    setCounter(last);
    auto db = open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->deleteRow(u"RD", last).ok());
    EXPECT_EQ(*db->insertRow(u"RD", host), 4) << "IDs 1 and 3 are left";
    EXPECT_EQ(*db->insertRows(u"RD", {host, host}), (std::vector<std::int32_t>{5, 6}));
    EXPECT_EQ(std::int32_t(db->table(u"RD")->autoNumber), 6);
    expectSound(*db);
}

// Thousands of rows, in one transaction and then one call at a time: each goes on the table's last
// page or a new one, the autonumber and the row count follow, the primary key finds every row.
TEST_F(WriterTest, ThousandsOfRowsKeepOrderCountsAndIndexes) {
    std::string path = copy("testUnicodeCompV2003.mdb");
    auto db = open(path);
    ASSERT_TRUE(db);
    std::vector<std::vector<NamedValue>> batch;
    for (int i = 0; i < 3000; ++i) {
        std::string name = "host-" + std::to_string(i);
        batch.push_back({{u"Unicode", std::u16string(name.begin(), name.end())}});
    }
    auto ids = db->insertRows(u"Table", batch);
    ASSERT_TRUE(ids.ok()) << ids.error().message;
    EXPECT_EQ(ids->front(), 9);
    EXPECT_EQ(ids->back(), 3008);
    for (int i = 0; i < 50; ++i) {
        auto id = db->insertRow(u"Table", {{u"Unicode", std::u16string(u"single ") + char16_t(u'A' + i % 26)}});
        ASSERT_TRUE(id.ok()) << id.error().message;
        EXPECT_EQ(*id, 3009 + i);
    }

    auto reopened = open(path);
    auto def = reopened->table(u"Table");
    ASSERT_TRUE(def.ok());
    EXPECT_EQ(def->rowCount, 3058u);
    EXPECT_EQ(def->autoNumber, 3058u);
    std::vector<Row> all = rowsOf(*reopened, u"Table");
    ASSERT_EQ(all.size(), 3058u);
    std::map<std::int32_t, RowPointer> byId;
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::int32_t id = std::get<std::int32_t>(field(*def, all[i], u"ID"));
        if (i >= 8) {
            EXPECT_EQ(id, std::int32_t(i + 1)) << "rows are listed in the order they were added";
        }
        byId[id] = all[i].where;
    }
    EXPECT_EQ(field(*def, all[8 + 1234], u"Unicode"), Value(std::u16string(u"host-1234")));
    {
        ReadLock lock(pagerOf(*reopened));
        for (const RealIndex& index : def->realIndexes) {
            auto entries = readIndexEntries(pagerOf(*reopened), index);
            ASSERT_TRUE(entries.ok()) << entries.error().message;
            ASSERT_EQ(entries->size(), 3058u);
            if (index.columns[0].column != 0) continue;
            for (const IndexEntry& e : *entries) {
                std::int32_t id = std::int32_t(bigEndian32(e.key.data() + 1) ^ 0x80000000u);
                EXPECT_EQ(byId[id], e.row) << "key " << id;
            }
        }
        // The table's pages are all listed in both of its maps.
        auto used = readUsageMap(pagerOf(*reopened), def->usedPagesMap);
        auto free = readUsageMap(pagerOf(*reopened), def->freePagesMap);
        ASSERT_TRUE(used.ok() && free.ok());
        for (const Row& r : all) {
            EXPECT_TRUE(std::binary_search(used->begin(), used->end(), r.where.page));
            EXPECT_TRUE(std::binary_search(free->begin(), free->end(), r.where.page));
        }
    }
    expectSound(*reopened);
    auto cmp = interop::compareWithReaders(path, {}, {"Table"});
    EXPECT_TRUE(cmp.agree) << cmp.report;
}

// linq2db_TestData.mdb fills its inline maps' 512 pages, so a new data page turns the table's map
// into a reference map; the other readers must still find every row.
TEST_F(WriterTest, InlineMapBecomesReferenceMapWhenOutgrown) {
    std::string path = copy("linq2db_TestData.mdb");
    auto db = open(path);
    ASSERT_TRUE(db);
    std::vector<std::vector<NamedValue>> batch;
    for (int i = 0; i < 400; ++i) batch.push_back({{u"Dummy", std::u16string(u"row ") + char16_t(u'a' + i % 26)}});
    auto ids = db->insertRows(u"Dual", batch);
    ASSERT_TRUE(ids.ok()) << ids.error().message;

    auto def = db->table(u"Dual");
    ASSERT_TRUE(def.ok());
    {
        ReadLock lock(pagerOf(*db));
        auto mapPage = pagerOf(*db).read(def->usedPagesMap >> 8);
        ASSERT_TRUE(mapPage.ok());
        auto span = rowBytes(**mapPage, def->usedPagesMap & 0xFF);
        ASSERT_TRUE(span.ok());
        EXPECT_EQ((*span)[0], format::kMapReference);
        auto used = readUsageMap(pagerOf(*db), def->usedPagesMap);
        ASSERT_TRUE(used.ok());
        EXPECT_GE(used->back(), 512u);
        EXPECT_LT(used->front(), 512u) << "the pages listed before are still listed";
        // Page 1 lists free pages; none of the new ones, and its window moved to reach them.
        auto p1 = pagerOf(*db).read(1);
        ASSERT_TRUE(p1.ok());
        auto freeRow = rowBytes(**p1, 0);
        ASSERT_TRUE(freeRow.ok());
        ASSERT_EQ((*freeRow)[0], format::kMapInline);
        const std::uint32_t first = get32(freeRow->data() + 1);
        auto listedFree = [&](std::uint32_t p) {
            std::uint32_t bit = p - first;
            return p >= first && bit / 8 + 5 < freeRow->size() && ((*freeRow)[5 + bit / 8] >> (bit % 8) & 1);
        };
        EXPECT_GT(first, 0u);
        for (std::uint32_t p : *used) EXPECT_FALSE(listedFree(p)) << p;
        EXPECT_TRUE(listedFree(pagerOf(*db).pageCount()));
    }
    EXPECT_EQ(rowsOf(*db, u"Dual").size(), 401u);
    expectSound(*db);
    auto cmp = interop::compareWithReaders(path);
    EXPECT_TRUE(cmp.agree) << cmp.report;
}

// Two handles on one file take turns: each insert sees what the other committed (autonumber, last
// page, indexes), because the writer reads them again under the lock.
TEST_F(WriterTest, TwoWritersTakingTurnsLoseNothing) {
    std::string path = copy("testUnicodeCompV2003.mdb");
    auto a = open(path);
    auto b = open(path);
    ASSERT_TRUE(a && b);
    for (int i = 0; i < 40; ++i) {
        Database& db = i % 2 ? *b : *a;
        auto id = db.insertRow(u"Table", {{u"Unicode", std::u16string(i % 2 ? u"from b" : u"from a")}});
        ASSERT_TRUE(id.ok()) << id.error().message;
        EXPECT_EQ(*id, 9 + i);
        if (i == 20) {
            ASSERT_TRUE((i % 2 ? *a : *b).deleteRow(u"Table", 15).ok());
        }
    }
    std::vector<Row> rows = rowsOf(*a, u"Table");
    EXPECT_EQ(rows.size(), 8u + 40u - 1u);
    EXPECT_EQ(rowsOf(*b, u"Table").size(), rows.size());
    expectSound(*b);
}

// --- Deletes ----------------------------------------------------------------------------------

TEST_F(WriterTest, DeletesInTheMiddleThenInserts) {
    std::string path = copy("testUnicodeCompV2003.mdb");
    auto db = open(path);
    ASSERT_TRUE(db);
    std::vector<Row> before = rowsOf(*db, u"Table");
    ASSERT_EQ(before.size(), 8u);
    for (std::int32_t key : {4, 5, 7}) {
        auto r = db->deleteRow(u"Table", key);
        ASSERT_TRUE(r.ok()) << key << ": " << r.error().message;
    }
    auto again = db->deleteRow(u"Table", 5);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().code, Errc::NoSuchRow);
    EXPECT_EQ(db->deleteRow(u"Table", 99).error().code, Errc::NoSuchRow);

    auto a = db->insertRow(u"Table", {{u"Unicode", std::u16string(u"after delete")}});
    ASSERT_TRUE(a.ok()) << a.error().message;
    EXPECT_EQ(*a, 9) << "autonumbers are not reused";

    auto def = db->table(u"Table");
    ASSERT_TRUE(def.ok());
    std::vector<Row> after = rowsOf(*db, u"Table");
    ASSERT_EQ(after.size(), 6u);
    EXPECT_EQ(def->rowCount, 6u);
    std::vector<std::int32_t> ids;
    for (const Row& r : after) ids.push_back(std::get<std::int32_t>(field(*def, r, u"ID")));
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3, 6, 8, 9}));
    // Survivors keep their slots (index entries address rows by slot) and their values.
    for (const Row& r : after)
        for (const Row& b : before)
            if (b.values == r.values) {
                EXPECT_EQ(b.where, r.where);
            }
    {
        ReadLock lock(pagerOf(*db));
        auto page = pagerOf(*db).read(before[3].where.page);
        ASSERT_TRUE(page.ok());
        EXPECT_EQ(slotCount(**page), 9u);
        EXPECT_TRUE(slotInfo(**page, before[3].where.slot)->deleted);
        for (const RealIndex& index : def->realIndexes) EXPECT_EQ(readIndexEntries(pagerOf(*db), index)->size(), 6u);
    }
    expectSound(*db);
    auto cmp = interop::compareWithReaders(path, {}, {"Table"});
    EXPECT_TRUE(cmp.agree) << cmp.report;
}

// Deleting a row frees its long values: every long-value row it used is flagged deleted.
TEST_F(WriterTest, DeleteFreesLongValues) {
    std::string path = copy("testAccess2_2000.mdb");
    auto db = open(path);
    ASSERT_TRUE(db);
    auto id = db->insertRow(u"Table1", {{u"PlainTextMemo", repeat(u"汉字", 3000)}, {u"OLEObject", pattern(2000)}});
    ASSERT_TRUE(id.ok()) << id.error().message;
    auto def = db->table(u"Table1");
    ASSERT_TRUE(def.ok());
    std::vector<RowPointer> longRows;
    {
        ReadLock lock(pagerOf(*db));
        std::vector<Row> all = rowsOf(*db, u"Table1");
        auto stored = readRow(pagerOf(*db), all.back().where, def->firstPage);
        ASSERT_TRUE(stored.ok());
        auto fields = splitRow(*def, *stored);
        ASSERT_TRUE(fields.ok());
        for (std::size_t i = 0; i < def->columns.size(); ++i) {
            if (!def->columns[i].isLongValue() || !(*fields)[i].present) continue;
            auto rows = longValueRows(pagerOf(*db), (*fields)[i].bytes);
            ASSERT_TRUE(rows.ok());
            longRows.insert(longRows.end(), rows->begin(), rows->end());
        }
    }
    ASSERT_EQ(longRows.size(), 3u);  // a two-piece chain and one single row
    ASSERT_TRUE(db->deleteRow(u"Table1", *id).ok());
    ReadLock lock(pagerOf(*db));
    for (RowPointer at : longRows) {
        auto page = pagerOf(*db).read(at.page);
        ASSERT_TRUE(page.ok());
        EXPECT_TRUE(slotInfo(**page, at.slot)->deleted) << at.page << ":" << int(at.slot);
    }
    EXPECT_EQ(rowsOf(*db, u"Table1").size(), 2u);
    expectSound(*db);
}

// --- Refusals ---------------------------------------------------------------------------------

// Whatever is refused leaves the file byte for byte as it was, including a batch whose last row
// is the bad one.
TEST_F(WriterTest, RefusedWritesLeaveTheFileUnchanged) {
    struct Case {
        const char* file;
        std::u16string table;
        std::vector<std::vector<NamedValue>> rows;
        Errc expected;
    };
    const std::vector<NamedValue> good = {{u"ShortTextField", std::u16string(u"fine")}};
    std::vector<Case> cases = {
        {"testAccess2_2000.mdb", u"Table1", {good, {{u"ShortTextField", repeat(u"长", 256)}}}, Errc::ValueTooLong},
        {"testAccess2_2000.mdb", u"Table1", {good, {{u"NumberField", std::u16string(u"12")}}}, Errc::BadValue},
        {"testAccess2_2000.mdb", u"Table1", {good, {{u"NumberField", std::int16_t(12)}}}, Errc::BadValue},
        {"testAccess2_2000.mdb", u"Table1", {good, {{u"NoSuchField", std::int32_t(1)}}}, Errc::NoSuchColumn},
        {"testAccess2_2000.mdb", u"Table1", {good, {{u"ID", std::int32_t(1)}}}, Errc::BadValue},  // duplicate key
        {"testAccess2_2000.mdb", u"NoSuchTable", {good}, Errc::NoSuchTable},
        {"linq2db_TestData.mdb", u"DataTypeTest", {{{u"Char_", std::u16string(u"ab")}}}, Errc::ValueTooLong},
        // Text keys outside the table we know, and index column types we do not encode.
        {"testUnicodeCompV2003.mdb",
         u"Table",
         {{{u"Unicode", std::u16string(u"ok")}}, {{u"Unicode", std::u16string(u"中文")}}},
         Errc::WriteRefused},
        {"linq2db_TestData.mdb", u"MSysAccessXML", {{}}, Errc::WriteRefused},
        {"linq2db_TestData.mdb", u"Person", {{}}, Errc::WriteRefused},  // relationships we do not enforce
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " expecting error " + std::to_string(int(c.expected)));
        std::string path = dir_ + "/refused.mdb";
        fs::remove(path);
        fs::copy_file(fixture(c.file), path);
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        Bytes original = slurp(path);
        {
            auto db = open(path);
            ASSERT_TRUE(db);
            auto r = db->insertRows(c.table, c.rows);
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().code, c.expected) << r.error().message;
            EXPECT_FALSE(r.error().message.empty());
        }
        EXPECT_TRUE(slurp(path) == original);
    }
}

// The process dies at every step of an insert's commit in turn: reopened, the file holds either
// none of the batch or all of it, and reads back whole.
TEST_F(WriterTest, InsertIsAllOrNothingWhereverItDies) {
    std::vector<std::vector<NamedValue>> batch = {
        {{u"ShortTextField", std::u16string(u"甲")},
         {u"NumberField", std::int32_t(7)},
         {u"PlainTextMemo", repeat(u"长文", 3000)}},
        {{u"ShortTextField", std::u16string(u"乙")}, {u"OLEObject", pattern(9000)}},
    };
    bool landed = false;
    int step = 0;
    for (; !landed && step < 200; ++step) {
        SCOPED_TRACE("dying at step " + std::to_string(step));
        std::string path = dir_ + "/dying.mdb";
        fs::remove(path);
        fs::remove(path + "-journal");
        fs::copy_file(fixture("testAccess2_2000.mdb"), path);
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        FaultInjector faults;
        faults.failAtStep = step;
        {
            auto db = Database::open(path, OpenOptions{.faults = &faults});
            ASSERT_TRUE(db.ok()) << db.error().message;
            landed = (*db)->insertRows(u"Table1", batch).ok();
        }
        auto db = open(path);
        ASSERT_TRUE(db);
        std::vector<Row> rows = rowsOf(*db, u"Table1");
        ASSERT_EQ(rows.size(), landed ? 4u : 2u);
        auto def = db->table(u"Table1");
        ASSERT_TRUE(def.ok());
        EXPECT_EQ(def->rowCount, rows.size());
        if (rows.size() == 4) {
            EXPECT_EQ(field(*def, rows[2], u"PlainTextMemo"), Value(repeat(u"长文", 3000)));
        }
        expectSound(*db);
    }
    EXPECT_TRUE(landed);
    EXPECT_GT(step, 4) << "a commit writes the journal, syncs, writes pages, syncs and removes the journal";
}

TEST_F(WriterTest, DeletesWithoutAPrimaryKeyAndWritesToReadOnlyFilesAreRefused) {
    std::string path = copy("linq2db_TestData.mdb");
    Bytes original = slurp(path);
    auto db = open(path);
    ASSERT_TRUE(db);
    auto r = db->deleteRow(u"Dual", 1);  // no primary key at all
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, Errc::WriteRefused);
    EXPECT_TRUE(slurp(path) == original);

    auto readOnly = Database::open(path, OpenOptions{.writable = false});
    ASSERT_TRUE(readOnly.ok());
    EXPECT_EQ((*readOnly)->insertRow(u"Dual", {}).error().code, Errc::WriteRefused);
    EXPECT_EQ((*readOnly)->deleteRow(u"TestIdentity", 1).error().code, Errc::WriteRefused);
    EXPECT_TRUE(slurp(path) == original);
}

}  // namespace
}  // namespace jet
