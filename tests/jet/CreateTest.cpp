// A new database: refusing to overwrite, the host table and the catalog as read back, the index keys
// against the ones Access writes, the header, and the file as the other readers see it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "jet/Catalog.h"
#include "jet/Database.h"
#include "jet/DatabaseImpl.h"
#include "jet/Header.h"
#include "jet/Index.h"
#include "jet/SystemTables.h"
#include "jet/TableDefReader.h"
#include "support/Interop.h"

namespace jet {
namespace {

namespace fs = std::filesystem;

// Opening in binary keeps the bytes exact on every platform. A path that cannot be opened gives an
// empty result rather than an error, so a test has to establish that the file exists before it
// compares contents.
Bytes slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Turns spaced hex such as "7F 8F 01" into the bytes 7F, 8F, 01. Digits must come in whole pairs:
// each step takes two characters and moves on by two, and only the loop condition looks for the
// end of the text.
Bytes hex(const char* text) {
    Bytes out;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(std::uint8_t(std::stoul(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

std::string utf8(std::u16string_view s) { return std::string(s.begin(), s.end()); }  // ASCII names only

// Gives each test a temporary directory of its own. path_ names a file that does not exist yet,
// which matters because Database::create refuses a path that is taken.
class CreateTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "corvalt-create-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, which is why the string is not
        // const and is handed over as a buffer. A fatal failure here makes gtest skip the test
        // body.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/new.mdb";
    }
    // Removes the directory with everything a test put beside the database: twins, text files and
    // leftover journals.
    void TearDown() override { fs::remove_all(dir_); }

    // Opens the file again through Database::open, so the tests look at what reads back from disk.
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value; a
    // failed open comes back as nullptr, and callers assert on that before they use it.
    std::unique_ptr<Database> createAndOpen() {
        auto created = Database::create(path_);
        EXPECT_TRUE(created.ok()) << created.error().message;
        auto db = Database::open(path_);
        EXPECT_TRUE(db.ok()) << db.error().message;
        return db ? std::move(*db) : nullptr;
    }

    std::string dir_;
    std::string path_;
};

// Tries three kinds of occupied path: a real database, an unrelated text file and a directory. All
// of them must give Errc::Exists, with the contents of the two files unchanged.
TEST_F(CreateTest, RefusesAnythingAlreadyThereAndLeavesItAlone) {
    ASSERT_TRUE(Database::create(path_).ok());
    const std::string other = dir_ + "/notes.txt";
    std::ofstream(other) << "not a database";
    fs::create_directory(dir_ + "/folder");

    for (const std::string& target : {path_, other, dir_ + "/folder"}) {
        SCOPED_TRACE(target);
        // A directory has no bytes to compare, so for it only the error code is checked.
        const bool isFile = fs::is_regular_file(target);
        const Bytes before = isFile ? slurp(target) : Bytes{};
        auto again = Database::create(target);
        ASSERT_FALSE(again.ok());
        EXPECT_EQ(again.error().code, Errc::Exists);
        if (isFile) {
            EXPECT_EQ(slurp(target), before);
        }
    }
    // A refused create must not leave a rollback journal next to the existing database, and
    // neither may the successful create that came before it.
    EXPECT_FALSE(fs::exists(path_ + "-journal"));
}

TEST_F(CreateTest, HostTableReadsBackAsDefined) {
    auto db = createAndOpen();
    ASSERT_TRUE(db);
    auto names = db->tableNames();
    ASSERT_TRUE(names.ok()) << names.error().message;
    EXPECT_EQ(*names, std::vector<std::u16string>{u"RD"});

    // The table is called RD but is looked up as rd, so this also checks that lookup ignores case.
    auto def = db->table(u"rd");
    ASSERT_TRUE(def.ok()) << def.error().message;
    EXPECT_FALSE(def->systemTable);
    // Page 16 is also the Id that the catalog row of RD carries; the catalog test expects the same
    // number.
    EXPECT_EQ(def->firstPage, 16u);
    EXPECT_EQ(def->rowCount, 0u);
    // With the counter at 0 the first row inserted gets ID 1, which the insert test below relies
    // on.
    EXPECT_EQ(def->autoNumber, 0u);

    struct Expected {
        const char16_t* name;
        format::ColumnType type;
        // Length in bytes, not characters. Text takes two bytes a character, so 100 is the Text
        // (50) and 510 the Text (255) that mdb-schema prints in a later test; the memo column has
        // 0.
        std::uint16_t length;
        std::uint8_t flags;
        bool compressed;
    };
    const Expected expected[] = {
        {u"ID", format::kLong, 4, 0x07, false},        {u"Host", format::kText, 100, 0x02, true},
        {u"Port", format::kText, 100, 0x02, true},     {u"Account", format::kText, 100, 0x02, true},
        {u"Abstract", format::kText, 510, 0x02, true}, {u"Remarks", format::kMemo, 0, 0x02, true},
    };
    // Fatal, because the loop indexes both lists with the same i and would run past the end of the
    // shorter one.
    ASSERT_EQ(def->columns.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Column& c = def->columns[i];
        SCOPED_TRACE(utf8(expected[i].name));
        EXPECT_EQ(c.name, expected[i].name);
        EXPECT_EQ(c.number, i);
        EXPECT_EQ(c.type, expected[i].type);
        EXPECT_EQ(c.length, expected[i].length);
        EXPECT_EQ(c.flags, expected[i].flags);
        EXPECT_EQ(c.compressed(), expected[i].compressed);
        // The sort order only matters for text columns. Version 0 of General is the one the key
        // encoder supports; with version 1 it refuses to make text keys.
        if (c.isText()) {
            EXPECT_EQ(c.sortOrder, format::kSortGeneral);
            EXPECT_EQ(c.sortVersion, 0);
        }
    }
    EXPECT_TRUE(def->columns[0].autoNumber());

    // A logical index carries the name and the role, a real index the columns and pages. The host
    // table has one of each, both describing the primary key on column 0.
    ASSERT_EQ(def->logicalIndexes.size(), 1u);
    EXPECT_EQ(def->logicalIndexes[0].name, u"PrimaryKey");
    EXPECT_TRUE(def->logicalIndexes[0].primaryKey());
    ASSERT_EQ(def->realIndexes.size(), 1u);
    const RealIndex& pk = def->realIndexes[0];
    ASSERT_EQ(pk.columns.size(), 1u);
    EXPECT_EQ(pk.columns[0].column, 0);
    EXPECT_TRUE(pk.columns[0].ascending);
    EXPECT_EQ(pk.flags, 0x89);  // unique and required
    // An index without rows still needs a root page that can be walked. This must succeed with no
    // entries, not fail.
    auto entries = readIndexEntries(pagerOf(*db), pk);
    ASSERT_TRUE(entries.ok()) << entries.error().message;
    EXPECT_TRUE(entries->empty());

    auto rows = db->rows(u"RD");
    ASSERT_TRUE(rows.ok()) << rows.error().message;
    EXPECT_TRUE(rows->empty());
}

// Reads the catalog table first, then both of its indexes, and uses the row pointers to tie each
// index entry to the row it should describe.
TEST_F(CreateTest, CatalogRowsAndTheirKeysAreWhatAccessWrites) {
    auto db = createAndOpen();
    ASSERT_TRUE(db);
    Pager& pager = pagerOf(*db);
    // Held to the end of the test, so the catalog, the table definition and the index pages are
    // all read under one lock.
    ReadLock lock(pager);
    ASSERT_TRUE(lock.result().ok());

    // Name, Id, ParentId, Type, Flags, and the ParentIdName key Access stores for that row.
    struct Expected {
        const char16_t* name;
        std::uint32_t id, parent;
        std::int16_t type;
        std::uint32_t flags;
        // Two key parts, each led by 7F. For RD the parent 0x0F000001 has its top bit flipped and
        // is stored high byte first, giving 7F 8F 00 00 01; the name follows as 7F 69 4F, closed
        // by 01 00.
        const char* key;
    };
    // Listed in the order the rows are read from the catalog, since entry i is compared with
    // expected[i]. Tables and Databases are themselves parents: their Ids come back as the
    // ParentId of the rows below them.
    const Expected expected[] = {
        {u"Tables", 0x0F000001, 0x0F000000, 3, 0x80000000, "7F 8F 00 00 00 7F 6D 4A 4C 5E 51 6B 01 00"},
        {u"Databases", 0x0F000002, 0x0F000000, 3, 0x80000000, "7F 8F 00 00 00 7F 4F 4A 6D 4A 4C 4A 6B 51 6B 01 00"},
        {u"Relationships", 0x0F000003, 0x0F000000, 3, 0x80000000,
         "7F 8F 00 00 00 7F 69 51 5E 4A 6D 59 64 62 6B 57 59 66 6B 01 00"},
        {u"MSysDb", 0x10000000, 0x0F000002, 2, 0x80000000, "7F 8F 00 00 02 7F 60 6B 76 6B 4F 4C 01 00"},
        {u"MSysObjects", 2, 0x0F000001, 1, 0x80000000, "7F 8F 00 00 01 7F 60 6B 76 6B 64 4C 5B 51 4D 6D 6B 01 00"},
        {u"MSysACEs", 3, 0x0F000001, 1, 0x80000000, "7F 8F 00 00 01 7F 60 6B 76 6B 4A 4D 51 6B 01 00"},
        {u"MSysQueries", 4, 0x0F000001, 1, 0x80000000, "7F 8F 00 00 01 7F 60 6B 76 6B 68 6F 51 69 59 51 6B 01 00"},
        {u"MSysRelationships", 5, 0x0F000001, 1, 0x80000000,
         "7F 8F 00 00 01 7F 60 6B 76 6B 69 51 5E 4A 6D 59 64 62 6B 57 59 66 6B 01 00"},
        {u"RD", 16, 0x0F000001, 1, 0, "7F 8F 00 00 01 7F 69 4F 01 00"},
    };

    auto catalog = readCatalog(pager);
    ASSERT_TRUE(catalog.ok()) << catalog.error().message;
    ASSERT_EQ(catalog->size(), std::size(expected));
    // Maps where a row is stored to its position in expected. Index order differs from catalog
    // order: Tables is the first row, but in ParentIdName it follows Databases and Relationships,
    // whose names sort lower under the same parent.
    std::map<RowPointer, std::size_t> rowOf;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const CatalogEntry& e = (*catalog)[i];
        SCOPED_TRACE(utf8(expected[i].name));
        EXPECT_EQ(e.name, expected[i].name);
        EXPECT_EQ(std::uint32_t(e.id), expected[i].id);
        EXPECT_EQ(std::uint32_t(e.parentId), expected[i].parent);
        EXPECT_EQ(e.type, expected[i].type);
        EXPECT_EQ(e.flags, expected[i].flags);
        rowOf[e.where] = i;
    }
    // Entry 8 is RD, the one table whose flags are 0; the four MSys tables share its type but
    // carry 0x80000000.
    EXPECT_TRUE((*catalog)[8].isUserTable());

    auto objects = readTableDef(pager, kCatalogPage);
    ASSERT_TRUE(objects.ok()) << objects.error().message;
    EXPECT_EQ(objects->rowCount, std::size(expected));
    std::map<std::u16string, const RealIndex*> byName;
    // A logical index refers to its real index by number, and at() throws if that number is out of
    // range. The stored pointers refer into objects, which therefore has to outlive the map.
    for (const LogicalIndex& l : objects->logicalIndexes) byName[l.name] = &objects->realIndexes.at(l.realIndex);
    // Without this check a lookup of an absent name would insert a null pointer, which the code
    // below would then dereference.
    ASSERT_TRUE(byName.count(u"ParentIdName") && byName.count(u"Id"));

    // Every key byte for byte, in index order, each pointing at its own row.
    auto names = readIndexEntries(pager, *byName[u"ParentIdName"]);
    ASSERT_TRUE(names.ok()) << names.error().message;
    ASSERT_EQ(names->size(), std::size(expected));
    for (std::size_t i = 0; i < names->size(); ++i) {
        const IndexEntry& entry = (*names)[i];
        // Checked first because operator[] would quietly add an unknown row with value 0 and
        // compare the entry with Tables.
        ASSERT_TRUE(rowOf.count(entry.row));
        const Expected& row = expected[rowOf[entry.row]];
        EXPECT_EQ(entry.key, hex(row.key)) << utf8(row.name);
        if (i > 0) {
            EXPECT_TRUE(compareEntries((*names)[i - 1], entry) < 0);
        }
    }
    // keyCount counts distinct keys. No two objects share both parent and name, so it equals the
    // number of rows.
    EXPECT_EQ(byName[u"ParentIdName"]->keyCount, std::size(expected));

    auto ids = readIndexEntries(pager, *byName[u"Id"]);
    ASSERT_TRUE(ids.ok()) << ids.error().message;
    ASSERT_EQ(ids->size(), std::size(expected));
    for (const IndexEntry& entry : *ids) {
        const std::uint32_t id = expected[rowOf.at(entry.row)].id;
        Bytes key{0x7F};
        // Flipping the top bit makes signed numbers sort correctly as plain bytes. Id 16 becomes
        // 0x80000010 and is emitted high byte first, so the whole key is 7F 80 00 00 10.
        for (int shift = 24; shift >= 0; shift -= 8) key.push_back(std::uint8_t((id ^ 0x80000000u) >> shift));
        EXPECT_EQ(entry.key, key);
    }
}

// Compares the definitions of the system tables field by field with those in a database made by
// Access, then checks the shape of our own indexes. Row contents are not compared here.
TEST_F(CreateTest, SystemTablesMatchTheOnesAccessMade) {
    auto ours = createAndOpen();
    ASSERT_TRUE(ours);
    OpenOptions readOnly;
    // The fixture is shared with other tests, so it is opened without write access.
    readOnly.writable = false;
    auto access = Database::open(std::string(CORVALT_FIXTURES_DIR) + "/testUnicodeCompV2003.mdb", readOnly);
    ASSERT_TRUE(access.ok()) << access.error().message;
    ReadLock lockOurs(pagerOf(*ours)), lockAccess(pagerOf(**access));
    ASSERT_TRUE(lockOurs.result().ok() && lockAccess.result().ok());

    // These pages are the Ids of MSysObjects, MSysACEs, MSysQueries and MSysRelationships in the
    // catalog; a table's Id is the page its definition starts on.
    for (std::uint32_t page : {2u, 3u, 4u, 5u}) {
        SCOPED_TRACE("tdef page " + std::to_string(page));
        auto mine = readTableDef(pagerOf(*ours), page);
        auto theirs = readTableDef(pagerOf(**access), page);
        ASSERT_TRUE(mine.ok()) << mine.error().message;
        ASSERT_TRUE(theirs.ok()) << theirs.error().message;
        EXPECT_TRUE(mine->systemTable);
        EXPECT_EQ(get32(mine->raw.data() + format::kTdefLength), get32(theirs->raw.data() + format::kTdefLength));
        EXPECT_EQ(get16(mine->raw.data() + 2), get16(theirs->raw.data() + 2));  // free space
        ASSERT_EQ(mine->columns.size(), theirs->columns.size());
        for (std::size_t i = 0; i < mine->columns.size(); ++i) {
            const Column &a = mine->columns[i], &b = theirs->columns[i];
            SCOPED_TRACE(utf8(b.name));
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.type, b.type);
            EXPECT_EQ(a.varIndex, b.varIndex);
            // The fixed offset is compared only for columns stored in the fixed part of a row; for
            // the others varIndex gives the position.
            if (b.fixed()) {
                EXPECT_EQ(a.fixedOffset, b.fixedOffset);
            }
            EXPECT_EQ(a.length, b.length);
            EXPECT_EQ(a.flags, b.flags);
            EXPECT_EQ(a.extraFlags, b.extraFlags);
            EXPECT_EQ(a.sortOrder, b.sortOrder);
            // Descriptors sit in the same places: names in the same order.
            EXPECT_EQ(a.descriptorOffset, b.descriptorOffset);
        }
        ASSERT_EQ(mine->logicalIndexes.size(), theirs->logicalIndexes.size());
        for (std::size_t i = 0; i < mine->logicalIndexes.size(); ++i) {
            EXPECT_EQ(mine->logicalIndexes[i].name, theirs->logicalIndexes[i].name);
            EXPECT_EQ(mine->logicalIndexes[i].number, theirs->logicalIndexes[i].number);
            EXPECT_EQ(mine->logicalIndexes[i].realIndex, theirs->logicalIndexes[i].realIndex);
            EXPECT_EQ(mine->logicalIndexes[i].type, theirs->logicalIndexes[i].type);
        }
        ASSERT_EQ(mine->realIndexes.size(), theirs->realIndexes.size());
        for (std::size_t i = 0; i < mine->realIndexes.size(); ++i) {
            const RealIndex &a = mine->realIndexes[i], &b = theirs->realIndexes[i];
            EXPECT_EQ(a.flags, b.flags);
            ASSERT_EQ(a.columns.size(), b.columns.size());
            for (std::size_t k = 0; k < a.columns.size(); ++k) {
                EXPECT_EQ(a.columns[k].column, b.columns[k].column);
                EXPECT_EQ(a.columns[k].ascending, b.columns[k].ascending);
            }
            // Our indexes are well formed and their statistic matches their entries.
            auto shape = inspectIndex(pagerOf(*ours), a);
            ASSERT_TRUE(shape.ok()) << shape.error().message;
            EXPECT_EQ(shape->depth, 1);
            // The statistic counts distinct keys. Page 3 is MSysACEs, whose 17 rows share 9 keys,
            // while on the other pages every entry has a key of its own and the two counts agree.
            EXPECT_EQ(a.keyCount, page == 3 ? 9u : shape->entries);
        }
    }
}

// Owners and SIDs are not constants: they are derived from the two bytes stored as the owner of
// MSysDb, so the test reads those first and expresses the others relative to them.
TEST_F(CreateTest, OwnersAndPermissionsFollowTheDatabaseOwner) {
    auto db = createAndOpen();
    ASSERT_TRUE(db);
    auto objects = db->rows(u"MSysObjects");
    ASSERT_TRUE(objects.ok()) << objects.error().message;
    auto def = db->table(u"MSysObjects");
    ASSERT_TRUE(def.ok());
    // Row values are stored in column order, so the distance of a column from the start of the
    // list is its index into r.values. The name must exist in that table.
    auto col = [&](const TableDef& d, const char16_t* name) { return std::size_t(d.column(name) - d.columns.data()); };
    std::map<std::u16string, Bytes> owner;
    for (const Row& r : *objects)
        owner[std::get<std::u16string>(r.values[col(*def, u"Name")])] = std::get<Bytes>(r.values[col(*def, u"Owner")]);
    // A missing MSysDb row would show up here as an empty value, before d[0] and d[1] are read.
    ASSERT_EQ(owner[u"MSysDb"].size(), 2u);
    const Bytes d = owner[u"MSysDb"];
    // Combines the base bytes with small constants by XOR. With a base of 10 20 (hex), x(1, 2)
    // would be 11 22.
    auto x = [&](std::uint8_t a, std::uint8_t b) { return Bytes{std::uint8_t(d[0] ^ a), std::uint8_t(d[1] ^ b)}; };
    for (const auto& [name, bytes] : owner)
        EXPECT_EQ(bytes, (name == u"MSysDb" || name == u"RD") ? d : x(1, 2)) << utf8(name);

    auto aces = db->rows(u"MSysACEs");
    ASSERT_TRUE(aces.ok()) << aces.error().message;
    auto aceDef = db->table(u"MSysACEs");
    ASSERT_TRUE(aceDef.ok());
    EXPECT_EQ(aces->size(), 17u);
    // Every SID is one of the three the database knows; the new table copies the Tables container's
    // full-rights entry, not inherited.
    int hostEntries = 0;
    for (const Row& r : *aces) {
        const Bytes sid = std::get<Bytes>(r.values[col(*aceDef, u"SID")]);
        EXPECT_TRUE(sid == d || sid == x(1, 0) || sid == x(1, 5));
        // 16 is the Id of RD; entries for other objects only need a known SID.
        if (std::get<std::int32_t>(r.values[col(*aceDef, u"ObjectId")]) != 16) continue;
        ++hostEntries;
        EXPECT_EQ(sid, x(1, 0));
        EXPECT_EQ(std::get<std::int32_t>(r.values[col(*aceDef, u"ACM")]), 0xFFEFF);
        EXPECT_EQ(std::get<bool>(r.values[col(*aceDef, u"FInheritable")]), false);
    }
    // Without this count the checks inside the loop would also pass if the table had no entry at
    // all.
    EXPECT_EQ(hostEntries, 1);
}

TEST_F(CreateTest, HeaderIsPlainJet4AndTheRestIsFixedByTheDate) {
    // Dates are stored as days since 1899-12-30, and 1970-01-01 is day 25569. Dividing the Unix
    // time by 86400 and adding that gives the present moment on the same scale.
    const double before = double(std::time(nullptr)) / 86400.0 + 25569.0;
    ASSERT_TRUE(Database::create(path_).ok());
    const Bytes file = slurp(path_);
    ASSERT_EQ(file.size() % format::kPageSize, 0u);
    Page page0;
    std::copy_n(file.begin(), format::kPageSize, page0.begin());
    auto header = decodeHeader(page0);
    ASSERT_TRUE(header.ok()) << header.error().message;
    EXPECT_EQ(header->version, 1);
    EXPECT_EQ(header->codePage, 936);
    EXPECT_EQ(header->sortOrder, 1033);
    EXPECT_EQ(header->sortVersion, 0);
    EXPECT_EQ(header->databaseKey, 0u);
    EXPECT_TRUE(header->password.empty());
    // Local time: within a time-zone's reach of UTC now.
    EXPECT_NEAR(header->created, before, 15.0 / 24.0);

    // No password: the stored field is its own mask, the creation day repeated.
    Page decoded = page0;
    const std::uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    // RC4 undoes itself when run again with the same key. It covers 128 bytes from 0x18, up to
    // 0x97, which includes the 40-byte password field at 0x42. It works in place, hence the copy
    // of page0.
    rc4(key, 4, decoded.data() + 0x18, 128);
    // Only the whole day takes part in the mask: a creation date of 45123.75 would give 45123. An
    // empty password is all zeros, so after masking the day shows through in each of the ten
    // words.
    const std::uint32_t day = std::uint32_t(std::int32_t(std::floor(header->created)));
    for (std::size_t i = 0; i < 40; i += 4) EXPECT_EQ(get32(decoded.data() + 0x42 + i), day) << i;

    // Everything else follows from the date: a database written for the same moment is the same file.
    const std::string twin = dir_ + "/twin.mdb";
    {
        // The inner scope closes the pager before the twin is read back.
        auto pager = Pager::create(twin);
        ASSERT_TRUE(pager.ok()) << pager.error().message;
        ASSERT_TRUE((*pager)->begin().ok());
        // Uses the date exactly as decoded from the first file; a fresh clock reading would give
        // another mask and a different header.
        auto written = systables::writeNewDatabase(**pager, header->created);
        ASSERT_TRUE(written.ok()) << written.error().message;
        ASSERT_TRUE((*pager)->commit().ok());
    }
    EXPECT_TRUE(slurp(twin) == file);
}

// The password goes through the date mask on both paths alike, dates whose day does not fit 32
// bits included (they mask with 0 rather than overflow the cast).
TEST(HeaderTest, PasswordSurvivesEncodingForAnyCreationDate) {
    // 3.0e9 and -3.0e9 lie outside the 32-bit range and 1.0e300 far outside it, while -2.5 is a
    // date before day 0 that still fits.
    for (double created : {0.0, 45123.75, -2.5, 3.0e9, -3.0e9, 1.0e300}) {
        // An empty password, one mixing Chinese and ASCII, and one of 20 characters, which at two
        // bytes each fills the 40-byte field completely.
        for (std::u16string password : {std::u16string(), std::u16string(u"秘密pw"), std::u16string(20, u'x')}) {
            Header h;
            h.created = created;
            h.password = password;
            auto decoded = decodeHeader(encodeHeader(h));
            ASSERT_TRUE(decoded.ok()) << created << ": " << decoded.error().message;
            EXPECT_EQ(decoded->password, password) << created;
            EXPECT_EQ(decoded->created, created);
        }
    }
}

// Checks the file with mdbtools and the other readers while it is empty and again after 400
// inserts, and runs our own consistency check on both states.
TEST_F(CreateTest, OtherReadersReadItBeforeAndAfterInserts) {
    ASSERT_TRUE(Database::create(path_).ok());
    auto tables = interop::runProgram({"mdb-tables", "-1", "-S", path_});
    // An exit code of -1 means the program could not be run, so the test is skipped rather than
    // failed.
    if (tables.exitCode == -1) GTEST_SKIP() << "mdbtools is not installed";
    // Only tables are listed: the three containers and MSysDb have catalog rows too, but another
    // type.
    EXPECT_EQ(tables.out, "MSysObjects\nMSysACEs\nMSysQueries\nMSysRelationships\nRD\n");
    auto schema = interop::runProgram({"mdb-schema", path_, "access"});
    EXPECT_EQ(schema.exitCode, 0) << schema.err;
    for (const char* line : {"[ID]\t\t\tLong Integer", "[Host]\t\t\tText (50)", "[Abstract]\t\t\tText (255)",
                             "[Remarks]\t\t\tMemo/Hyperlink"})
        EXPECT_NE(schema.out.find(line), std::string::npos) << line << "\n" << schema.out;
    auto catalog = interop::runProgram({"mdb-json", path_, "MSysObjects"});
    // mdb-json prints one line per row, so nine lines are the nine catalog rows.
    EXPECT_EQ(std::count(catalog.out.begin(), catalog.out.end(), '\n'), 9) << catalog.out;

    auto empty = interop::compareWithReaders(path_);
    EXPECT_TRUE(empty.agree) << empty.report;

    // Reports each finding as a failure of its own. The ASSERT leaves only this lambda, so the
    // calling test carries on.
    auto checkClean = [&](std::unique_ptr<Database>& db) {
        auto findings = db->check();
        ASSERT_TRUE(findings.ok()) << findings.error().message;
        for (const Finding& f : *findings) ADD_FAILURE() << f.message;
    };

    {
        // The block closes the database before the external readers open the file again.
        auto db = Database::open(path_);
        ASSERT_TRUE(db.ok()) << db.error().message;
        checkClean(*db);
        std::vector<std::vector<NamedValue>> rows;
        // Remarks grows from 300 characters to 300 + 20 * 399 = 8280, more than a page can hold,
        // so short and long memos are both written. Host repeats every 26 rows, which is allowed
        // because only ID is indexed. ID is left out and gets assigned.
        for (int i = 0; i < 400; ++i)
            rows.push_back({{u"Host", std::u16string(u"host-") + char16_t(u'a' + i % 26)},
                            {u"Port", std::u16string(u"3389")},
                            {u"Account", std::u16string(u"管理员")},
                            {u"Remarks", std::u16string(300 + 20 * i, u'r')}});
        auto ids = (*db)->insertRows(u"RD", rows);
        ASSERT_TRUE(ids.ok()) << ids.error().message;
        EXPECT_EQ(ids->front(), 1);
        EXPECT_EQ(ids->back(), 400);
        checkClean(*db);
    }
    auto filled = interop::compareWithReaders(path_);
    EXPECT_TRUE(filled.agree) << filled.report;
}

// Makes create fail at step 0, then 1, and so on, until a step number lies beyond the last one and
// create succeeds.
TEST_F(CreateTest, DyingAtAnyStepLeavesNoDatabase) {
    for (int step = 0;; ++step) {
        SCOPED_TRACE("failing at step " + std::to_string(step));
        // Keeps the loop finite if create should fail for a reason other than the injected fault.
        ASSERT_LT(step, 1000) << "create never finished";
        // What the previous round left behind has to go: a leftover file would make create stop
        // with Errc::Exists before it reached the chosen step.
        fs::remove(path_);
        fs::remove(path_ + "-journal");
        FaultInjector faults;
        faults.failAtStep = step;
        auto created = Database::create(path_, &faults);
        if (created.ok()) {
            EXPECT_TRUE(Database::open(path_).ok());
            break;
        }
        // Whatever is left is not a database that opens half-made.
        auto db = Database::open(path_);
        EXPECT_FALSE(db.ok());
    }
}

}  // namespace
}  // namespace jet
