// Files the reader must refuse: other versions, encryption, passwords, and damage of every kind we
// could think of. A refusal is an Error with the right code; never a crash, a hang or a write.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "jet/DataPage.h"
#include "jet/Database.h"
#include "jet/DatabaseImpl.h"
#include "jet/LongValue.h"
#include "jet/Row.h"
#include "jet/UsageMap.h"
#include "support/FixtureFiles.h"

namespace jet {
namespace {

using testing::fixture;

// Opens the file and reads everything a user of the engine can reach, check() included. Returns
// the first refusal, or nothing when all of it read.
std::optional<Error> readEverything(const std::string& path, std::u16string password = {}) {
    // The steps run in the order a user would take them, and each needs the one before: the names
    // come from the open database and the rows from the names. The first error ends the run, so a
    // later fault never hides an earlier one.
    OpenOptions options;
    options.password = std::move(password);
    auto db = Database::open(path, options);
    if (!db) return db.error();
    auto names = (*db)->tableNames();
    if (!names) return names.error();
    for (const std::u16string& name : *names) {
        // The rows themselves are dropped; only whether the table could be read in full matters
        // here.
        auto rows = (*db)->rows(name);
        if (!rows) return rows.error();
    }
    auto findings = (*db)->check();
    if (!findings) return findings.error();
    // check() succeeds even when it finds damage, so a Fault among its findings is turned into an
    // Errc::Damaged error here. Findings of any other severity are passed over, and the file still
    // counts as read.
    for (const Finding& f : *findings)
        if (f.severity == Finding::Severity::Fault) return makeError(Errc::Damaged, "check: " + f.message);
    return std::nullopt;
}

TEST(Reject, OtherVersionsAndEncryption) {
    const struct {
        const char* file;
        Errc code;
    } cases[] = {
        {"reject/testV1997.mdb", Errc::NotJet4},
        {"reject/testV2007.accdb", Errc::NotJet4},
        {"reject/db-enc.mdb", Errc::Encrypted},
        {"README.md", Errc::Damaged},  // not a whole number of pages
    };
    for (const auto& c : cases) {
        // The bytes are taken before the engine touches the file, so the comparison at the end of
        // the round shows that a refused open left it unchanged.
        auto bytes = testing::readFile(fixture(c.file));
        auto result = readEverything(fixture(c.file));
        // The sense is the reverse of a Result: a filled optional is the refusal, and an empty one
        // means that everything was read.
        ASSERT_TRUE(result) << c.file;
        EXPECT_EQ(result->code, c.code) << c.file << ": " << result->message;
        EXPECT_FALSE(result->message.empty());
        EXPECT_EQ(testing::readFile(fixture(c.file)), bytes) << c.file;
    }
    // A path with no file behind it has a code of its own, apart from Damaged.
    EXPECT_EQ(Database::open(fixture("no-such-file.mdb")).error().code, Errc::NotFound);
}

// Access 97 pages are 2048 bytes: a Jet 3 file of an odd number of them is named for what it is,
// not as a file cut short.
TEST(Reject, AnAccess97FileOfAnOddNumberOfPagesIsNamedAsSuch) {
    testing::TempDir dir;
    auto bytes = testing::readFile(fixture("reject/testV1997.mdb"));
    // Taking one 2048-byte page off an even number of them leaves a size that 4096 does not
    // divide: 10 pages are 20480 bytes, and the 18432 left make four and a half Jet 4 pages. A
    // size check made before the version check would call this file damaged.
    bytes.resize(bytes.size() - 2048);
    const std::string path = dir.file("jet3.mdb");
    testing::writeFile(path, bytes);
    auto opened = Database::open(path, {.writable = false});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, Errc::NotJet4);
    // NotJet4 also covers the 2007 format in the test above, so only the message can show that the
    // version was recognised.
    EXPECT_NE(opened.error().message.find("Access 97 (Jet 3)"), std::string::npos) << opened.error().message;
}

TEST(Reject, DatabasePassword) {
    // The protected file is tried with the right password, none, one that differs only in case and
    // one that lacks the last letter. The other file opens with an empty password, and giving it a
    // password must fail too instead of being ignored.
    const struct {
        const char* file;
        std::u16string password;
        bool opens;
    } cases[] = {
        {"V2000_with-password.mdb", u"password", true},  {"V2000_with-password.mdb", u"", false},
        {"V2000_with-password.mdb", u"Password", false}, {"V2000_with-password.mdb", u"passwor", false},
        {"testUnicodeCompV2003.mdb", u"", true},         {"testUnicodeCompV2003.mdb", u"password", false},
    };
    for (const auto& c : cases) {
        OpenOptions options;
        options.writable = false;
        options.password = c.password;
        auto db = Database::open(fixture(c.file), options);
        // The explicit bool reduces the Result to open or refused, so one comparison serves both
        // kinds of case.
        EXPECT_EQ(bool(db), c.opens) << c.file << " / " << testing::utf8(c.password);
        if (!db) {
            EXPECT_EQ(db.error().code, Errc::PasswordRequired);
        }
    }
}

// ---- damaged copies ----

class Damaged : public ::testing::Test {
protected:
    // Tests damage a copy in the temporary directory, so the fixture that other tests share stays
    // as it is.
    std::string copy(const std::string& name) { return testing::copyFixture(dir_, name); }
    // Rewrites the whole file with four bytes changed. Callers let their Database go out of scope
    // first, so that no open pager holds the file meanwhile. A failed ASSERT in here leaves only
    // this helper: the failure is recorded, but the calling test goes on.
    void patch32(const std::string& path, std::uint64_t offset, std::uint32_t value) {
        auto bytes = testing::readFile(path);
        ASSERT_LE(offset + 4, bytes.size());
        put32(&bytes[offset], value);
        testing::writeFile(path, bytes);
    }
    // Refused as damaged, and left exactly as it was.
    void expectRefused(const std::string& path, const char* what) {
        // Read after the damage was patched in, so the final comparison is against the damaged
        // bytes and would also catch an attempt to repair them.
        auto before = testing::readFile(path);
        auto result = readEverything(path);
        ASSERT_TRUE(result) << what << ": read without complaint";
        EXPECT_EQ(result->code, Errc::Damaged) << what << ": " << result->message;
        EXPECT_EQ(testing::readFile(path), before) << what;
    }
    // Where the row at `where` starts in the file.
    std::uint64_t rowOffset(Pager& pager, RowPointer where) {
        // The slot directory of the page gives the start of the row within the page, and the page
        // number gives the rest: page 27 with a start of 3840 is 27 * 4096 + 3840 = 114432.
        // Callers hold a ReadLock on the pager while they use this.
        auto page = pager.read(where.page);
        EXPECT_TRUE(page);
        auto info = slotInfo(**page, where.slot);
        EXPECT_TRUE(info);
        // The cast comes before the multiplication so that the product is formed in 64 bits and a
        // high page number cannot wrap.
        return std::uint64_t(where.page) * format::kPageSize + info->start;
    }
    testing::TempDir dir_;
};

TEST_F(Damaged, TruncatedFiles) {
    const std::string original = fixture("testAccess2_2000.mdb");
    const auto bytes = testing::readFile(original);
    // The cuts fall at an empty file, inside the first page, after one, two and three whole pages,
    // in the middle, one page short and one byte short. Cuts on a page boundary pass any check of
    // the size alone, so they have to be caught by what is missing.
    for (std::size_t size : {std::size_t(0), std::size_t(100), std::size_t(4096), std::size_t(8192),
                             std::size_t(3 * 4096), bytes.size() / 2, bytes.size() - 4096, bytes.size() - 1}) {
        const std::string path = dir_.file("cut.mdb");
        testing::writeFile(path, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(size)));
        auto result = readEverything(path);
        ASSERT_TRUE(result) << "cut at " << size;
        // Either code will do, since the point is that a cut file is refused, not which check
        // meets it first.
        EXPECT_TRUE(result->code == Errc::Damaged || result->code == Errc::NotJet4) << size << ": " << result->message;
        // Each round reuses the same name, so the file is removed to let the next one start
        // without it.
        std::filesystem::remove(path);
    }
}

TEST_F(Damaged, TableDefinitionChainThatLoops) {
    const std::string one = copy("testUnicodeCompV2003.mdb");
    std::uint32_t tdef = 0;
    {
        auto db = Database::open(one);
        ASSERT_TRUE(db);
        // The page number is kept in a variable outside the block because the database must be
        // closed before the file is patched.
        tdef = (*db)->table(u"Table")->firstPage;
    }
    // The definition's link to its next page now holds its own number, a ring of one page. A
    // reader that follows links until it meets zero would never stop.
    patch32(one, std::uint64_t(tdef) * format::kPageSize + format::kTdefNextPage, tdef);
    expectRefused(one, "tdef pointing to itself");

    // Two pages pointing at each other.
    const std::string two = copy("test2V2000.mdb");
    std::vector<std::uint32_t> pages;
    {
        auto db = Database::open(two);
        ASSERT_TRUE(db);
        pages = (*db)->table(u"MSP_PROJECTS")->pages;
    }
    // The ring below needs exactly two pages: the first already links to the second, so pointing
    // the second back at the first closes it. With more pages the patch would cut the chain as
    // well as loop it.
    ASSERT_EQ(pages.size(), 2u);
    patch32(two, std::uint64_t(pages[1]) * format::kPageSize + format::kTdefNextPage, pages[0]);
    expectRefused(two, "two tdef pages in a ring");
}

TEST_F(Damaged, UsageMapPointingPastTheEnd) {
    const std::string path = copy("testUnicodeCompV2003.mdb");
    std::uint64_t mapRow = 0;
    {
        auto db = Database::open(path);
        ASSERT_TRUE(db);
        auto def = (*db)->table(u"Table");
        ReadLock lock(pagerOf(**db));
        mapRow = rowOffset(pagerOf(**db), RowPointer::fromRaw(def->usedPagesMap));
    }
    // The row of an inline map starts with one byte for its kind, hence the + 1. Page 0x00FFFF00
    // would lie almost 64 GiB into the file, far beyond this fixture.
    patch32(path, mapRow + 1, 0x00FFFF00);  // first page of the inline map
    expectRefused(path, "inline map far past the end");
}

TEST_F(Damaged, OverflowAndLongValueChainsThatLoop) {
    // Page 27 slot 2 is an overflow row; make it point at itself.
    const std::string overflow = copy("overflowTestV2000.mdb");
    std::uint64_t at = 0;
    {
        auto db = Database::open(overflow);
        ASSERT_TRUE(db);
        ReadLock lock(pagerOf(**db));
        at = rowOffset(pagerOf(**db), {27, 2});
    }
    // An overflow row holds a pointer to where its contents are stored, in its first four bytes.
    // With its own address there, following the pointer leads back to the same row for ever.
    patch32(overflow, at, RowPointer{27, 2}.raw());
    expectRefused(overflow, "overflow row pointing to itself");

    // The OLE value of test2V2000.mdb runs over six long-value pages; close the ring.
    const std::string chain = copy("test2V2000.mdb");
    std::uint64_t firstPiece = 0;
    RowPointer first;
    {
        auto db = Database::open(chain);
        ASSERT_TRUE(db);
        auto def = (*db)->table(u"MSP_PROJECTS");
        auto rows = (*db)->rows(u"MSP_PROJECTS");
        ASSERT_TRUE(def && rows);
        ReadLock lock(pagerOf(**db));
        // The value is reached the way the engine does it: the row's bytes, split into fields,
        // then the header of the long value. Only the header says where the first piece of the
        // chain lies.
        auto bytes = readRow(pagerOf(**db), rows->at(0).where);
        auto fields = splitRow(*def, *bytes);
        const Column* blob = def->column(u"RESERVED_BINARY_DATA");
        // Fields come in the order of def->columns, so the distance of the column from the start
        // of that array is also its index among the fields.
        auto header = parseLongValueHeader((*fields)[std::size_t(blob - def->columns.data())].bytes);
        ASSERT_TRUE(header);
        // Only a chain has pieces that begin with a link to the next one. For any other kind the
        // patch below would overwrite data instead of a link.
        ASSERT_EQ(header->kind, format::kLongValueChain);
        first = RowPointer::fromRaw(header->pointer);
        firstPiece = rowOffset(pagerOf(**db), first);
    }
    // The first four bytes of a piece point to the next piece, so the first piece now names itself
    // as its successor.
    patch32(chain, firstPiece, first.raw());
    expectRefused(chain, "long-value chain pointing to itself");
}

TEST_F(Damaged, WrongOwnersAndPageTypes) {
    // The page an overflow row points to now claims another owner.
    const std::string owner = copy("overflowTestV2000.mdb");
    // A data page records the definition page of the table it belongs to, and page 2 is the
    // definition of the catalog. The pointer to page 28 remains valid, so only a comparison of
    // owners can reveal the mismatch.
    patch32(owner, 28 * format::kPageSize + format::kDataOwner, 2);
    expectRefused(owner, "overflow target owned by the catalog");

    // The catalog's definition page is no longer one.
    const std::string catalog = copy("testUnicodeCompV2003.mdb");
    auto bytes = testing::readFile(catalog);
    // The first byte of a page is its type. Nothing else on the page changes, so the reader must
    // test the type before it trusts the contents.
    bytes[2 * format::kPageSize] = format::kPageData;
    testing::writeFile(catalog, bytes);
    expectRefused(catalog, "page 2 not a tdef");
}

TEST_F(Damaged, CatalogRowsWithNullFields) {
    // Every catalog row loses its Id, ParentId and Name (null-mask bits 0-2): no table is left.
    const std::string path = copy("testUnicodeCompV2003.mdb");
    std::vector<std::uint64_t> masks;
    {
        auto db = Database::open(path);
        ASSERT_TRUE(db);
        auto catalog = (*db)->rows(u"MSysObjects");
        ASSERT_TRUE(catalog);
        ReadLock lock(pagerOf(**db));
        for (const Row& row : *catalog) {
            auto bytes = readRow(pagerOf(**db), row.where);
            ASSERT_TRUE(bytes);
            // The null mask closes the row with one bit for each column, rounded up to whole
            // bytes, and the row's first two bytes hold the column count. With 17 columns the mask
            // takes (17 + 7) / 8 = 3 bytes, so in a row of 100 bytes it starts at 97.
            const std::size_t maskStart = bytes->size() - (get16(bytes->data()) + 7u) / 8;
            masks.push_back(rowOffset(pagerOf(**db), row.where) + maskStart);
        }
    }
    auto bytes = testing::readFile(path);
    // A cleared bit marks a null field, and 0xF8 clears the lowest three bits while keeping the
    // other five.
    for (std::uint64_t m : masks) bytes[m] &= 0xF8;
    testing::writeFile(path, bytes);
    OpenOptions options;
    options.writable = false;
    auto db = Database::open(path, options);
    // Two outcomes are accepted: the open is refused, or it succeeds and the catalog yields no
    // tables. In the second case asking for a table by name must give an error and not an empty
    // set of rows.
    if (db) {
        EXPECT_TRUE((*db)->tableNames()->empty());
        EXPECT_EQ((*db)->rows(u"Table").error().code, Errc::NoSuchTable);
    }
}

// A host database made here, damaged where a reader could mistake damage for fewer rows or no
// tables, or a writer could write into what it cannot walk: in RD's rows, pages and long values,
// in its index pages and maps, in its definition and in the catalog. Every read that meets the
// damage fails as Damaged, every write to RD (insert, update, delete) is refused and leaves the file
// byte for byte as it was, and check reports a fault.
class DamagedHosts : public ::testing::Test {
protected:
    // Enough rows that RD's primary key spreads over several leaves under an intermediate root.
    static constexpr std::size_t kRows = 900;

    // Builds the database, then notes where each structure lies while it is still open. The tests
    // patch raw bytes, so they need these places as file offsets. The database closes when this
    // returns, which leaves the file free to be overwritten.
    void SetUp() override {
        path_ = dir_.file("hosts.mdb");
        ASSERT_TRUE(Database::create(path_));
        auto db = Database::open(path_);
        ASSERT_TRUE(db);
        std::u16string longMemo;
        for (int i = 0; i < 3000; ++i) longMemo += u"远";  // 6000 bytes: a chain of two pieces
        // The first three rows differ in their memo: one held in the row, one chained over
        // long-value pages and one absent. The row at index 1 is the one whose chain gets damaged,
        // so the order matters; the fillers after them only add bulk.
        std::vector<std::vector<NamedValue>> hosts = {
            {{u"Host", std::u16string(u"10.0.0.1")}, {u"Remarks", std::u16string(u"kept in the row")}},
            {{u"Host", std::u16string(u"10.0.0.2")}, {u"Remarks", longMemo}},
            {{u"Host", std::u16string(u"10.0.0.3")}}};
        while (hosts.size() < kRows) hosts.push_back({{u"Host", std::u16string(u"10.1.0.0")}});
        auto ids = (*db)->insertRows(u"RD", hosts);
        ASSERT_TRUE(ids);
        // IDs count from 1, so the third row has ID 3. The test relies on this when it uses 1, 2
        // and kRows as keys.
        ASSERT_EQ(ids->at(2), 3);
        auto def = (*db)->table(u"RD");
        auto catalog = (*db)->table(u"MSysObjects");
        auto rows = (*db)->rows(u"RD");
        auto catalogRows = (*db)->rows(u"MSysObjects");
        ASSERT_TRUE(def && catalog && rows && catalogRows);
        rd_ = *def;
        Pager& pager = pagerOf(**db);
        ReadLock lock(pager);
        for (const Row& row : *rows) rowsAt_.push_back(row.where);
        auto pages = readUsageMap(pager, rd_.usedPagesMap);
        auto catalogPages = readUsageMap(pager, catalog->usedPagesMap);
        ASSERT_TRUE(pages && catalogPages);
        ASSERT_GT(pages->size(), 1u);
        // With a single data page, zeroing or reassigning that page takes the whole catalog away,
        // which is what the catalog cases need.
        ASSERT_EQ(catalogPages->size(), 1u);
        rdPage_ = pages->front();
        catalogPage_ = catalogPages->front();
        // The primary key's leaves in index order: the first has no page before it.
        std::map<std::uint32_t, std::uint32_t> nextOf;
        std::uint32_t first = 0;
        // Page 0 is left out because a zero in the links between leaves means that there is no
        // neighbour.
        for (std::uint32_t p = 1; p < pager.pageCount(); ++p) {
            auto page = pager.read(p);
            ASSERT_TRUE(page);
            // Keeps the leaves whose owner, stored at byte 4, is RD's definition page.
            if ((**page)[0] != format::kPageIndexLeaf || get32(&(**page)[4]) != rd_.firstPage) continue;
            nextOf[p] = get32(&(**page)[format::kIndexNextPage]);
            if (get32(&(**page)[format::kIndexPrevPage]) == 0) first = p;
        }
        for (std::uint32_t p = first; p != 0; p = nextOf[p]) leaves_.push_back(p);
        ASSERT_GE(leaves_.size(), 2u);
        // The walk along the links must reach as many leaves as the scan found. This shows that
        // RD's leaves form one chain, so leaves_ belongs to a single index.
        ASSERT_EQ(leaves_.size(), nextOf.size());
        // The catalog row of MSysACEs, whose Id the catalog's Id index holds.
        for (const Row& row : *catalogRows)
            if (row.values.at(std::size_t(catalog->column(u"Name") - catalog->columns.data())) ==
                Value(std::u16string(u"MSysACEs"))) {
                auto bytes = pager.read(row.where.page);
                ASSERT_TRUE(bytes);
                // The row's first two bytes are its column count and the fixed columns follow, so
                // a column with fixedOffset 4 in a row that starts at 3900 lies at 3900 + 2 + 4 =
                // 3906.
                acesIdAt_ = at(row.where.page,
                               slotInfo(**bytes, row.where.slot)->start + 2 + catalog->column(u"Id")->fixedOffset);
            }
        // Zero is the initial value, so it still stands here if no catalog row had that name.
        ASSERT_NE(acesIdAt_, 0u);
        const Column& remarksColumn = *rd_.column(u"Remarks");
        remarksMap_ = RowPointer::fromRaw(remarksColumn.longValueMaps.used);
        auto remarksMapPage = pager.read(remarksMap_.page);
        ASSERT_TRUE(remarksMapPage);
        remarksMapAt_ = at(remarksMap_.page, slotInfo(**remarksMapPage, remarksMap_.slot)->start);
        catalogMap_ = catalog->usedPagesMap;
        auto bytes = readRow(pager, rowsAt_[1]);
        auto fields = splitRow(rd_, *bytes);
        ASSERT_TRUE(fields);
        const auto remarks = (*fields)[std::size_t(rd_.column(u"Remarks") - rd_.columns.data())].bytes;
        auto header = parseLongValueHeader(remarks);
        ASSERT_TRUE(header);
        auto rowPage = pager.read(rowsAt_[1].page);
        ASSERT_TRUE(rowPage);
        // The field is a view into the row's buffer, so subtracting the two addresses gives its
        // offset in the row. That buffer must therefore stay alive until here.
        memoHeaderAt_ = at(rowsAt_[1].page, slotInfo(**rowPage, rowsAt_[1].slot)->start) +
                        std::size_t(remarks.data() - bytes->data());
        ASSERT_EQ(header->kind, format::kLongValueChain);
        memo_ = RowPointer::fromRaw(header->pointer);
        auto page = pager.read(memo_.page);
        ASSERT_TRUE(page);
        memoAt_ = std::size_t(memo_.page) * format::kPageSize + slotInfo(**page, memo_.slot)->start;
        auto mapPage = pager.read(RowPointer::fromRaw(catalogMap_).page);
        ASSERT_TRUE(mapPage);
        catalogMapAt_ = std::size_t(RowPointer::fromRaw(catalogMap_).page) * format::kPageSize +
                        slotInfo(**mapPage, RowPointer::fromRaw(catalogMap_).slot)->start;
    }
    // Turns a place on a page into an offset in the file: at(2, 4) is 2 * 4096 + 4 = 8196.
    static std::size_t at(std::uint32_t page, std::size_t offset = 0) {
        return std::size_t(page) * format::kPageSize + offset;
    }

    testing::TempDir dir_;
    std::string path_;
    TableDef rd_;
    std::vector<RowPointer> rowsAt_;
    // The first two are page numbers, while catalogMap_ is a raw row pointer that needs
    // RowPointer::fromRaw before use.
    std::uint32_t rdPage_ = 0, catalogPage_ = 0, catalogMap_ = 0;
    std::vector<std::uint32_t> leaves_;  // of RD's primary key, in order
    RowPointer memo_, remarksMap_;
    // These are offsets from the start of the file and can index the byte buffer directly. They
    // hold only for the file as SetUp left it.
    std::size_t memoAt_ = 0, memoHeaderAt_ = 0, catalogMapAt_ = 0, acesIdAt_ = 0, remarksMapAt_ = 0;
};

TEST_F(DamagedHosts, ReadsFailWritesAreRefusedAndCheckFaults) {
    using Bytes = std::vector<std::uint8_t>;
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        bool opens = true;      // false: the catalog itself is what fails
        bool rowsRead = false;  // true: the scan does not need what was damaged
    };
    const std::vector<Case> cases = {
        {"RD's data page zeroed", [&](Bytes& b) { std::fill_n(b.begin() + long(at(rdPage_)), format::kPageSize, 0); }},
        {"RD's data page claimed by the catalog", [&](Bytes& b) { put32(&b[at(rdPage_, format::kDataOwner)], 2); }},
        {"RD's data page turned into an index leaf", [&](Bytes& b) { b[at(rdPage_)] = format::kPageIndexLeaf; }},
        {"RD's usage map far past the end of the file",
         [&](Bytes& b) {
             auto map = RowPointer::fromRaw(rd_.usedPagesMap);
             // The damage works on a plain buffer without a pager, so the page is viewed in place
             // to let slotInfo find the map row.
             const Page& page = *reinterpret_cast<const Page*>(&b[at(map.page)]);
             put32(&b[at(map.page, slotInfo(page, map.slot)->start + 1)], 0x00FFFF00);
         }},
        {"a row that starts inside the page header",
         [&](Bytes& b) { put16(&b[at(rdPage_, format::kDataFirstSlot + 2)], 0x0005); }},
        {"a row that ends past its page", [&](Bytes& b) { put16(&b[at(rdPage_, format::kDataFirstSlot)], 0x1FFF); }},
        {"a long-value chain that loops", [&](Bytes& b) { put32(&b[memoAt_], memo_.raw()); }},
        {"a long-value chain that leaves the file",
         [&](Bytes& b) {
             // The slot is ordinary but the page number is far above the page count, so the link
             // must be checked against the file's size before it is followed.
             put32(&b[memoAt_], RowPointer{0x00FFFFFF, 0}.raw());
         }},
        {"a memo longer than its pieces", [&](Bytes& b) { put24(&b[memoHeaderAt_], 0xFFFFFF); }},
        {"the primary key's root page zeroed",
         [&](Bytes& b) { std::fill_n(b.begin() + long(at(rd_.realIndexes.at(0).rootPage)), format::kPageSize, 0); },
         true, true},
        // What the row read does not walk, and only the walk of every write shares with check.
        {"an index leaf zeroed", [&](Bytes& b) { std::fill_n(b.begin() + long(at(leaves_[0])), format::kPageSize, 0); },
         true, true},
        {"an index leaf whose next page is itself",
         [&](Bytes& b) { put32(&b[at(leaves_[0], format::kIndexNextPage)], leaves_[0]); }, true, true},
        {"an index leaf whose previous page is itself",
         [&](Bytes& b) { put32(&b[at(leaves_.back(), format::kIndexPrevPage)], leaves_.back()); }, true, true},
        {"a long-value map that lists one of RD's data pages",
         [&](Bytes& b) {
             // Bit n of the map stands for page first + n, and the bits start after the kind byte
             // and the four bytes of the first page. With first at 10 and rdPage_ at 50, bit 40 is
             // set. The page then counts as both row data and long-value storage.
             const std::uint32_t first = get32(&b[remarksMapAt_ + 1]);
             setBit(&b[remarksMapAt_ + 5], rdPage_ - first, true);
         },
         true, true},
        {"the definition's primary key on the Host column",
         [&](Bytes& b) { b[at(rd_.firstPage, rd_.realIndexes.at(0).definitionOffset + 4)] ^= 0x01; }, true, true},
        {"the catalog row of MSysACEs with another Id", [&](Bytes& b) { b[acesIdAt_] ^= 0x04; }, true, true},
        {"the catalog's data page zeroed",
         [&](Bytes& b) { std::fill_n(b.begin() + long(at(catalogPage_)), format::kPageSize, 0); }, false},
        {"the catalog's data page claimed by RD",
         [&](Bytes& b) { put32(&b[at(catalogPage_, format::kDataOwner)], rd_.firstPage); }, false},
        {"the catalog's usage map emptied",
         [&](Bytes& b) {
             // The five leading bytes stay, so the map is still well formed but lists no page
             // among its first 512 (64 bytes of bits). The end of the page bounds the loop,
             // because the map row may lie close to it.
             const std::size_t end = at(RowPointer::fromRaw(catalogMap_).page + 1);
             for (std::size_t i = catalogMapAt_ + 5; i < end && i < catalogMapAt_ + 5 + 64; ++i) b[i] = 0;
         },
         false},
    };
    // Each case damages a fresh copy of these bytes, so no damage carries over and a failure
    // belongs to one case alone.
    const auto original = testing::readFile(path_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = original;
        c.damage(bytes);
        testing::writeFile(path_, bytes);

        auto db = Database::open(path_);
        if (!c.opens) {
            ASSERT_FALSE(db);
            EXPECT_EQ(db.error().code, Errc::Damaged) << db.error().message;
            // Even an open that fails must not have written to the file.
            EXPECT_EQ(testing::readFile(path_), bytes);
            continue;
        }
        ASSERT_TRUE(db) << db.error().message;
        auto names = (*db)->tableNames();
        ASSERT_TRUE(names);
        // The catalog is intact in these cases, so RD must still be listed; the damage may only
        // surface when the table is used.
        EXPECT_EQ(*names, std::vector<std::u16string>{u"RD"});
        auto rows = (*db)->rows(u"RD");
        int visited = 0;
        // The streaming read is tested beside rows() because it hands out rows before it can know
        // of damage further on. The counter shows how many got through.
        auto scanned = (*db)->scanRows(u"RD", [&](Row&&) -> Result<void> {
            ++visited;
            return {};
        });
        if (c.rowsRead) {
            EXPECT_TRUE(rows && rows->size() == kRows);
        } else {
            ASSERT_FALSE(rows);
            EXPECT_EQ(rows.error().code, Errc::Damaged);
            EXPECT_NE(rows.error().message.find("RD"), std::string::npos) << rows.error().message;
            ASSERT_FALSE(scanned);
            EXPECT_EQ(scanned.error().code, Errc::Damaged);
            // The damage sits on RD's first data page, in its map or in the second row's memo, so
            // the scan has to stop before a third row is delivered.
            EXPECT_LT(visited, 3);
        }
        auto inserted = (*db)->insertRow(u"RD", {{u"Host", std::u16string(u"10.0.0.9")}});
        ASSERT_FALSE(inserted) << "got ID " << *inserted;
        EXPECT_EQ(inserted.error().code, Errc::Damaged) << inserted.error().message;
        // The batch insert is a separate entry point, so it must make the same refusal even for a
        // single row.
        auto batch = (*db)->insertRows(u"RD", {{{u"Host", std::u16string(u"10.0.0.9")}}});
        ASSERT_FALSE(batch);
        EXPECT_EQ(batch.error().code, Errc::Damaged) << batch.error().message;
        // Row 1 stands clear of the long-value damage: it is refused all the same, with its table.
        for (std::int32_t key : {1, 2, std::int32_t(kRows)}) {
            auto updated = (*db)->updateRow(u"RD", key, {{u"Host", std::u16string(u"10.0.0.8")}});
            ASSERT_FALSE(updated);
            EXPECT_EQ(updated.error().code, Errc::Damaged) << updated.error().message;
            auto deleted = (*db)->deleteRow(u"RD", key);
            ASSERT_FALSE(deleted);
            EXPECT_EQ(deleted.error().code, Errc::Damaged) << deleted.error().message;
        }
        // Compared once after all the refused writes, while the database is still open; a partial
        // write by any of them would show here.
        EXPECT_EQ(testing::readFile(path_), bytes);

        auto findings = (*db)->check();
        // check() itself must succeed: it reports damage as findings, where the reads and writes
        // above return an error.
        ASSERT_TRUE(findings);
        EXPECT_TRUE(std::any_of(findings->begin(), findings->end(),
                                [](const Finding& f) { return f.severity == Finding::Severity::Fault; }));
    }
}

// Random damage: whatever the bytes say, the answer is a value or an Error, never a crash or a
// hang (run this under AddressSanitizer too).
TEST_F(Damaged, RandomByteFlipsNeverCrash) {
    // The seed is fixed and the standard defines the output of mt19937, so a failing round can be
    // repeated exactly. Plain remainders are used because the library's distributions may differ
    // between implementations.
    std::mt19937 random(20261213);
    for (const char* name : {"testUnicodeCompV2003.mdb", "overflowTestV2000.mdb", "test2V2000.mdb"}) {
        const auto original = testing::readFile(fixture(name));
        const std::size_t pages = original.size() / format::kPageSize;
        int refused = 0;
        for (int round = 0; round < 60; ++round) {
            auto bytes = original;
            const int flips = 1 + int(random() % 16);
            for (int i = 0; i < flips; ++i) {
                // Aim at structure: headers of pages, where counts and offsets live, most of the time.
                std::size_t page = 1 + random() % (pages - 1);
                // One flip in four may land anywhere on the page; the others stay within its first
                // 96 bytes. The page is drawn from 1 upwards, so page 0 is left alone.
                std::size_t offset = (random() % 4 == 0) ? random() % format::kPageSize : random() % 96;
                // Flips a single bit. Two flips that hit the same bit cancel out, so a round can
                // change less than its count suggests.
                bytes[page * format::kPageSize + offset] ^= std::uint8_t(1u << (random() % 8));
            }
            const std::string path = dir_.file("flipped.mdb");
            testing::writeFile(path, bytes);
            auto result = readEverything(path);
            // A round that reads without error is fine too, since a flip may land in unused space
            // or in plain data.
            if (result) {
                ++refused;
                EXPECT_TRUE(result->code == Errc::Damaged || result->code == Errc::NotJet4 ||
                            result->code == Errc::NoSuchTable)
                    << name << " round " << round << ": " << int(result->code) << " " << result->message;
            }
            EXPECT_EQ(testing::readFile(path), bytes) << name << " round " << round;
        }
        // At least one refusal for each file shows that the flips reach structures the reader
        // checks; otherwise the rounds would prove little.
        EXPECT_GT(refused, 0) << name;
    }
}

}  // namespace
}  // namespace jet
