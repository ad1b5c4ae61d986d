/*
 * Checks index keys, index pages and index updates against databases that Access wrote and against
 * simple in-memory models. Values are encoded to key bytes first, then the fixture indexes are
 * walked and compared with keys made from their own rows. The writing tests work on throw-away
 * copies: changes run between begin and commit or abort, and the index is then read back and
 * compared with the entries it should hold. The last tests damage pages on purpose and accept
 * either readable entries or a Damaged error. One order, that of compareEntries, is shared by the
 * sorted lists, the models and the walk checks.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "jet/Allocator.h"
#include "jet/Catalog.h"
#include "jet/Index.h"
#include "jet/IndexKey.h"
#include "jet/Pager.h"
#include "jet/Row.h"
#include "jet/TableDefReader.h"

namespace jet {
namespace {

namespace fs = std::filesystem;

const char* const kFixtures[] = {
    "V2000_with-password.mdb", "compIndexTestV2000.mdb", "linq2db_TestData.mdb",     "overflowTestV2000.mdb",
    "test2V2000.mdb",          "testAccess2_2000.mdb",   "testUnicodeCompV2003.mdb",
};

std::string fixture(const std::string& name) { return std::string(CORVALT_FIXTURES_DIR) + "/" + name; }

// Gives upper-case pairs with single spaces, so {0x7F, 0x0A} becomes "7F 0A". Comparing keys in
// this form makes a failed check readable next to the expected literals.
std::string hexOf(const Bytes& b) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t c : b) {
        if (!s.empty()) s += ' ';
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// Builds a bare column with just a type and a sort order. The defaults, General version 0, are the
// text ordering for which keys can be made.
Column column(format::ColumnType type, std::uint16_t sortOrder = format::kSortGeneral, std::uint8_t sortVersion = 0) {
    Column c;
    c.type = type;
    c.sortOrder = sortOrder;
    c.sortVersion = sortVersion;
    return c;
}

// On failure JET_TRY returns the error at once, and the partly filled buffer is dropped.
Result<Bytes> keyOf(const Column& c, const Value& v, bool ascending = true) {
    Bytes out;
    JET_TRY(appendKeyPart(out, c, v, ascending));
    return out;
}

// A copy of a fixture in a folder of its own, removed at the end of the test.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& name) {
        // The process id keeps parallel test runs apart, and the counter keeps apart several
        // copies within one run, such as two Scratch objects in the same test.
        dir_ = fs::temp_directory_path() /
               ("corvalt-index-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::create_directories(dir_);
        path_ = (dir_ / name).string();
        fs::copy_file(fixture(name), path_);
        // copy_file also copies the permissions, so a copy of a read-only fixture could not be
        // opened for writing without this.
        fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
    }
    ~ScratchFile() {
        // The overload taking an error code reports failures through it instead of throwing out of
        // the destructor.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const std::string& path() const { return path_; }

private:
    static inline int counter_ = 0;
    fs::path dir_;
    std::string path_;
};

// ---------------------------------------------------------------------------------------------
// Keys

TEST(IndexKey, GeneralTextKeysMatchAccess) {
    // Letters give one byte each, and 01 00 ends the key. Trailing spaces are dropped, so three
    // spaces encode like the empty string, while the two spaces inside "Wolski  Zajazd" stay as 07
    // 07. Hyphens and apostrophes leave the main run and return in a tail after 01 01 01 01: in
    // "Save-a-lot" the hyphens become 80 17 06 82 and 80 1B 06 82, the second byte rising by 4 for
    // the one letter between them.
    struct Case {
        std::u16string text;
        const char* key;
    } cases[] = {
        {u"Tables", "7F 6D 4A 4C 5E 51 6B 01 00"},
        {u"MSysObjects", "7F 60 6B 76 6B 64 4C 5B 51 4D 6D 6B 01 00"},
        {u"RD_Hosts", "7F 69 4F 2B 03 57 64 6B 6D 6B 01 00"},
        {u"a-b", "7F 4A 4C 01 01 01 01 80 0B 06 82 00"},
        {u"a--b", "7F 4A 4C 01 01 01 01 80 0B 06 82 80 0B 06 82 00"},
        {u"host-01", "7F 57 64 6B 6D 36 38 01 01 01 01 80 17 06 82 00"},
        {u"Save-a-lot", "7F 6B 4A 71 51 4A 5E 64 6D 01 01 01 01 80 17 06 82 80 1B 06 82 00"},
        {u"O'Neil", "7F 64 62 51 59 5E 01 01 01 01 80 0B 06 80 00"},
        {u"Frankfurt a.M. ", "7F 53 69 4A 62 5C 53 6F 69 6D 07 4A 1C 60 1C 01 00"},
        {u"Wolski  Zajazd", "7F 73 64 5E 6B 5C 59 07 07 78 4A 5B 4A 78 4F 01 00"},
        {u"", "7F 01 00"},
        {u"   ", "7F 01 00"},
        {u"100% ~_", "7F 38 36 36 10 07 2B 0F 2B 03 01 00"},
        {u"(a,b)/c.&", "7F 14 4A 1A 4C 16 1E 4D 1C 12 01 00"},
        {u"!\"#$*:;?@[\\]^`{|}+<=>",
         "7F 09 0A 0C 0E 18 20 22 24 26 27 29 2A 2B 02 2B 07 2B 09 2B 0B 2B 0D 2C 2E 30 32 01 00"},
    };
    for (const Case& c : cases) {
        auto key = encodeTextKey(c.text);
        ASSERT_TRUE(key) << key.error().message;
        EXPECT_EQ(hexOf(*key), c.key) << std::string(c.text.begin(), c.text.end());
    }
    // Case is not part of the key.
    EXPECT_EQ(*encodeTextKey(u"aBc-D"), *encodeTextKey(u"ABC-d"));
}

// Checks single key parts: the lead byte, the encoding of each supported type, and the complement
// used for descending columns.
TEST(IndexKey, ColumnPartsByTypeAndDirection) {
    struct Case {
        Column column;
        Value value;
        bool ascending;
        // Descending keys are the ascending ones with every byte inverted: 19 is 7F 80 00 00 13
        // ascending and 80 7F FF FF EC descending. NULL is the lone byte 00, ahead of any 7F, or
        // FF, behind any 80. Binary goes in groups of eight padded with zeros, each followed by a
        // count: four bytes end in 04, while nine bytes give a full group marked 09 and a second
        // one ending in 01.
        const char* key;
    } cases[] = {
        {column(format::kLong), std::int32_t(1), true, "7F 80 00 00 01"},
        {column(format::kLong), std::int32_t(0x0F000001), true, "7F 8F 00 00 01"},
        {column(format::kLong), std::int32_t(INT32_MIN), true, "7F 00 00 00 00"},
        {column(format::kLong), std::int32_t(-1), true, "7F 7F FF FF FF"},
        {column(format::kLong), std::int32_t(19), false, "80 7F FF FF EC"},  // compIndexTestV2000.mdb page 29
        {column(format::kLong), Null{}, true, "00"},
        {column(format::kLong), Null{}, false, "FF"},
        {column(format::kInteger), std::int16_t(2), true, "7F 80 02"},
        {column(format::kInteger), std::int16_t(-2), true, "7F 7F FE"},
        {column(format::kByte), std::uint8_t(0), true, "7F 00"},  // MSysQueries.Attribute, linq2db_TestData.mdb
        {column(format::kByte), std::uint8_t(255), true, "7F FF"},
        {column(format::kByte), std::uint8_t(6), false, "80 F9"},
        {column(format::kBinary), Bytes{0, 0, 0, 1}, true, "7F 00 00 00 01 00 00 00 00 04"},
        {column(format::kBinary), Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}, true,
         "7F 01 02 03 04 05 06 07 08 09 09 00 00 00 00 00 00 00 01"},
        {column(format::kText), std::u16string(u"A"), true, "7F 4A 01 00"},
        {column(format::kText), Null{}, true, "00"},
    };
    for (const Case& c : cases) {
        auto key = keyOf(c.column, c.value, c.ascending);
        ASSERT_TRUE(key) << c.key << ": " << key.error().message;
        EXPECT_EQ(hexOf(*key), c.key);
    }
}

// A key that differs from the one Access would make puts the row in the wrong place for Access, so
// anything outside the supported set must come back as WriteRefused. An underscore has a two-byte
// code and is accepted by itself; it is the hyphen after it that makes "a_b-c" refused.
TEST(IndexKey, RefusesWhatItCannotReproduce) {
    struct Case {
        const char* what;
        Column column;
        Value value;
        bool ascending;
    } cases[] = {
        {"accented letter", column(format::kText), std::u16string(u"caf\u00e9"), true},
        {"Chinese", column(format::kText), std::u16string(u"\u4e2d\u6587"), true},
        {"control character", column(format::kText), std::u16string(u"a\tb"), true},
        {"two-byte code before an ignorable", column(format::kText), std::u16string(u"a_b-c"), true},
        {"Chinese sort order", column(format::kText, 2052), std::u16string(u"abc"), true},
        {"General of a later version", column(format::kText, format::kSortGeneral, 1), std::u16string(u"abc"), true},
        {"descending text", column(format::kText), std::u16string(u"abc"), false},
        {"double", column(format::kDouble), 1.5, true},
        {"date", column(format::kDateTime), DateTime{1}, true},
        {"boolean", column(format::kBoolean), true, true},
        {"memo", column(format::kMemo), std::u16string(u"abc"), true},
        {"guid", column(format::kGuid), Guid{}, true},
    };
    for (const Case& c : cases) {
        auto key = keyOf(c.column, c.value, c.ascending);
        ASSERT_FALSE(key) << c.what;
        EXPECT_EQ(key.error().code, Errc::WriteRefused) << c.what;
    }
    // A value of the wrong kind is a caller's mistake, not a format limit.
    auto wrong = keyOf(column(format::kLong), std::u16string(u"1"));
    ASSERT_FALSE(wrong);
    // The separate code lets a caller tell a wrong argument from a value that is valid but cannot
    // be indexed here.
    EXPECT_EQ(wrong.error().code, Errc::BadValue);
}

// ---------------------------------------------------------------------------------------------
// Every index of every fixture

struct FixtureIndexReport {
    int indexes = 0;
    // Counts only entries of indexes that were compared completely; an index given up halfway adds
    // nothing.
    int keysCompared = 0;
    std::string skipped;  // indexes whose keys we do not make, and why
};

// For each table, reads the rows once and checks every real index against them: first the walk and
// the entry count, then, where keys can be made, every key and row pointer. It uses EXPECT and
// early exits because it returns a report, and one bad index does not stop the others.
FixtureIndexReport checkFixtureIndexes(const std::string& name) {
    FixtureIndexReport report;
    auto pager = Pager::open(fixture(name), Pager::Mode::ReadOnly);
    EXPECT_TRUE(pager) << name;
    if (!pager) return report;
    ReadLock lock(**pager);
    auto catalog = readCatalog(**pager);
    EXPECT_TRUE(catalog) << name;
    if (!catalog) return report;
    for (const CatalogEntry& table : *catalog) {
        if (!table.isTable()) continue;
        std::string where = name + " " + std::string(table.name.begin(), table.name.end());
        // The catalog Id of a table is also the page of its definition.
        auto def = readTableDef(**pager, std::uint32_t(table.id));
        if (!def) continue;  // other tests cover tdef parsing; linked or odd entries are not ours
        auto rows = readRows(**pager, *def);
        if (!rows) {
            ADD_FAILURE() << where << ": " << rows.error().message;
            continue;
        }
        for (const RealIndex& index : def->realIndexes) {
            std::string at = where + " index " + std::to_string(index.number);
            ++report.indexes;
            auto entries = readIndexEntries(**pager, index);
            EXPECT_TRUE(entries) << at << ": " << entries.error().message;
            if (!entries) continue;
            auto shape = inspectIndex(**pager, index);
            EXPECT_TRUE(shape) << at << ": " << shape.error().message;
            // An index holds one entry per row, except that an index ignoring nulls leaves out
            // rows whose key columns are all NULL. The same condition is repeated when the keys
            // are made below.
            std::size_t expected = 0;
            for (const Row& r : *rows)
                if (!(index.ignoreNulls() && allKeyColumnsNull(*def, index, r.values))) ++expected;
            EXPECT_EQ(entries->size(), expected) << at;
            // This is decided from the column definitions alone, after the walk and count checks,
            // so even an index we cannot maintain has been read in full.
            if (auto can = canMaintain(*def, index); !can) {
                report.skipped += "  " + at + ": " + can.error().message + "\n";
                continue;
            }
            std::vector<IndexEntry> made;
            bool refused = false;
            for (const Row& r : *rows) {
                if (index.ignoreNulls() && allKeyColumnsNull(*def, index, r.values)) continue;
                // A column may be supported while one particular value, such as an accented name,
                // is not.
                auto key = encodeIndexKey(*def, index, r.values);
                if (!key) {
                    EXPECT_EQ(key.error().code, Errc::WriteRefused) << at;
                    report.skipped += "  " + at + ": " + key.error().message + "\n";
                    // One refused value drops the whole index from the comparison, because entries
                    // are matched by position and the sorted list would have a gap.
                    refused = true;
                    break;
                }
                made.push_back({*key, r.where});
            }
            if (refused) continue;
            // Rows come in storage order and index entries in key order. Equal keys are ordered by
            // row, so the sorted list has a single valid order.
            std::sort(made.begin(), made.end(),
                      [](const IndexEntry& a, const IndexEntry& b) { return compareEntries(a, b) < 0; });
            if (made.size() != entries->size()) continue;  // the count check above already failed
            for (std::size_t i = 0; i < made.size(); ++i) {
                EXPECT_EQ(hexOf(made[i].key), hexOf((*entries)[i].key)) << at << " entry " << i;
                EXPECT_EQ(made[i].row, (*entries)[i].row) << at << " entry " << i;
            }
            report.keysCompared += int(made.size());
        }
    }
    return report;
}

TEST(IndexPages, EveryFixtureIndexWalksInOrderAndMatchesTheKeysWeMake) {
    int keys = 0;
    for (const char* name : kFixtures) {
        SCOPED_TRACE(name);
        FixtureIndexReport r = checkFixtureIndexes(name);
        EXPECT_GT(r.indexes, 0);
        keys += r.keysCompared;
        std::cout << name << ": " << r.indexes << " indexes, " << r.keysCompared << " keys equal\n" << r.skipped;
    }
    // Keeps the test from passing when nearly every index is skipped: too few comparisons count as
    // a failure.
    EXPECT_GT(keys, 1000);
}

// Returns a copy of the index, and defOut receives a separate copy of the definition. Updates to
// the returned index, such as its keyCount, do not reach the one inside defOut.
RealIndex firstRealIndex(Pager& pager, std::uint32_t tdefPage, TableDef* defOut = nullptr) {
    auto def = readTableDef(pager, tdefPage);
    EXPECT_TRUE(def);
    if (defOut) *defOut = *def;
    return def->realIndexes.at(0);
}

// Reads a two-level index made by Access, in which the root has one ordinary entry and a tail
// pointer to the last leaf.
TEST(IndexPages, IntermediateRootWithTailAndNullKeys) {
    auto pager = Pager::open(fixture("compIndexTestV2000.mdb"), Pager::Mode::ReadOnly);
    ASSERT_TRUE(pager);
    ReadLock lock(**pager);
    RealIndex index = firstRealIndex(**pager, 15);
    ASSERT_EQ(index.rootPage, 29u);
    auto entries = readIndexEntries(**pager, index);
    ASSERT_TRUE(entries) << entries.error().message;
    EXPECT_EQ(entries->size(), 512u);
    // Descending: the largest number first, NULLs (FF) last, and they live on the tail leaf 33.
    EXPECT_EQ(hexOf(entries->front().key), "80 7F FF ED 32");
    EXPECT_EQ(hexOf(entries->back().key), "FF");
    EXPECT_EQ(entries->back().row, (RowPointer{20, 0x3A}));
    auto shape = inspectIndex(**pager, index);
    ASSERT_TRUE(shape) << shape.error().message;
    // Depth counts levels, root included: one intermediate root above two leaves, one reached
    // through its entry and the other through the tail.
    EXPECT_EQ(shape->depth, 2);
    EXPECT_EQ(shape->leafPages, 2u);
    EXPECT_EQ(shape->intermediatePages, 1u);
}

// ---------------------------------------------------------------------------------------------
// Writing

// A scratch index on a copy of compIndexTestV2000.mdb. Its counter is the table's real index 0
// counter, which is as good a place as any in a throw-away copy.
struct Scratch {
    // The default flag makes the index unique; the model test passes 0x00 to allow repeated keys.
    // The constructor borrows real index 0 of the definition on page 15, then gives its own copy a
    // new, empty root and a count of 0.
    explicit Scratch(std::uint8_t flags = 0x01) : file("compIndexTestV2000.mdb") {
        auto opened = Pager::open(file.path(), Pager::Mode::ReadWrite, &faults);
        EXPECT_TRUE(opened);
        pager = std::move(*opened);
        EXPECT_TRUE(pager->begin());
        def = *readTableDef(*pager, 15);
        index = def.realIndexes.at(0);
        index.flags = flags;
        // The Access index is descending. The scratch index is ascending so that entries from
        // longEntry with its default argument sort by number.
        index.columns.at(0).ascending = true;
        index.usageMap = 0;
        // Page allocation and modification need an open transaction; the commit at the end of the
        // constructor puts the empty leaf on disk before any test begins its own.
        auto root = allocatePage(*pager, 0);
        EXPECT_TRUE(root);
        auto rootBytes = pager->modify(*root);
        EXPECT_TRUE(rootBytes);
        // 15 names the owning definition page, the same page the insert and delete code patches
        // the counter on.
        const Page leaf = emptyIndexLeaf(15);
        std::copy(leaf.begin(), leaf.end(), *rootBytes);
        // Only this copy learns the new root. The definition on disk still points at the Access
        // index, so the tests have to go through s.index to reach the scratch tree.
        index.rootPage = *root;
        index.keyCount = 0;
        EXPECT_TRUE(pager->commit());
    }
    // insert and remove have to run between begin and commit or abort. Both may change index,
    // which carries the root page and the current keyCount.
    Result<void> insert(const IndexEntry& e) { return insertIndexEntry(*pager, def, index, e); }
    Result<void> remove(const IndexEntry& e) { return deleteIndexEntry(*pager, def, index, e); }
    // Can also be called inside an open transaction, where it sees the changes not yet committed.
    // A failed read is recorded as a test failure and gives an empty list.
    std::vector<IndexEntry> walk() {
        auto entries = readIndexEntries(*pager, index);
        EXPECT_TRUE(entries) << entries.error().message;
        return entries ? *entries : std::vector<IndexEntry>{};
    }
    IndexShape shape() {
        auto s = inspectIndex(*pager, index);
        EXPECT_TRUE(s) << s.error().message;
        return s ? *s : IndexShape{};
    }

    // The order of these members matters: they are destroyed from the bottom up, so the pager goes
    // before the folder it has open and before the fault counter it was given.
    FaultInjector faults;
    ScratchFile file;
    std::unique_ptr<Pager> pager;
    TableDef def;
    RealIndex index;
};

// Derives the row pointer from the number, so calling it again with the same value rebuilds the
// same entry for a delete. Value 6000 gives page 1030, slot 0; value 5 gives page 1000, slot 5.
// For -5 the remainder wraps to slot 251, which no positive value uses.
IndexEntry longEntry(std::int32_t v, bool ascending = true) {
    Bytes key;
    EXPECT_TRUE(appendKeyPart(key, column(format::kLong), v, ascending));
    return {key, RowPointer{std::uint32_t(1000 + v / 200), std::uint8_t(v % 200)}};
}

// Lets std::set keep entries in index order, so a model can be compared with a walk element by
// element.
struct EntryLess {
    bool operator()(const IndexEntry& a, const IndexEntry& b) const { return compareEntries(a, b) < 0; }
};

// Follows one index through its whole life: growth by appends, refused repeats, the cost of an
// append, removal of the middle, and emptying.
TEST(IndexWrite, AscendingAppendsThenDeletesInTheMiddle) {
    Scratch s;
    constexpr int kCount = 6000;
    ASSERT_TRUE(s.pager->begin());
    for (int i = 1; i <= kCount; ++i) ASSERT_TRUE(s.insert(longEntry(i)));
    ASSERT_TRUE(s.pager->commit());

    std::vector<IndexEntry> expected;
    for (int i = 1; i <= kCount; ++i) expected.push_back(longEntry(i));
    EXPECT_EQ(s.walk(), expected);
    IndexShape grown = s.shape();
    EXPECT_EQ(grown.entries, std::size_t(kCount));
    EXPECT_GE(grown.depth, 2);
    // Appends fill pages instead of leaving them half empty: 9-byte entries, 3616 bytes a page.
    EXPECT_LE(grown.leafPages, std::size_t(kCount * 9 / 3616 + 2));
    EXPECT_EQ(s.index.keyCount, std::uint32_t(kCount));
    // Read from the pager again, because the number in s.index is only the copy in memory.
    auto reread = readTableDef(*s.pager, 15);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->realIndexes.at(0).keyCount, std::uint32_t(kCount)) << "counter patched on the tdef page";

    // The unique check sees a neighbour on the next or previous leaf too: a repeat of each key
    // with a later row lands just after the original, at the start of the next leaf when the
    // original ends its leaf.
    ASSERT_TRUE(s.pager->begin());
    for (int i = 1; i <= kCount; ++i) {
        IndexEntry repeat = longEntry(i);
        // The same key with a later row is a different entry, so it is the unique rule that must
        // refuse it, not the check for an identical entry.
        repeat.row.page += 1;
        auto r = s.insert(repeat);
        ASSERT_FALSE(r) << i;
        ASSERT_EQ(r.error().code, Errc::BadValue) << i;
    }
    s.pager->abort();

    // One more append costs the same disk steps as an append to a small index: the pages touched
    // are the ones on the path to the last leaf, never the whole index.
    auto appendSteps = [&](Scratch& target, int value) {
        int before = target.faults.steps;
        EXPECT_TRUE(target.pager->begin());
        EXPECT_TRUE(target.insert(longEntry(value)));
        EXPECT_TRUE(target.pager->commit());
        return target.faults.steps - before;
    };
    Scratch small;
    ASSERT_TRUE(small.pager->begin());
    for (int i = 1; i <= 1000; ++i) ASSERT_TRUE(small.insert(longEntry(i)));
    ASSERT_TRUE(small.pager->commit());
    // Both trees need the same depth for their costs to compare: the path to the last leaf then
    // has equal length for 1000 entries and for 6000.
    ASSERT_EQ(small.shape().depth, 2);
    appendSteps(s, kCount + 1);  // settle any page that was just split
    EXPECT_EQ(appendSteps(s, kCount + 2), appendSteps(small, 1001));

    // Delete the middle third: whole leaves empty out and leave the tree.
    ASSERT_TRUE(s.pager->begin());
    // 2000 entries of 9 bytes are about five full leaves, so the leaf count must drop noticeably.
    for (int i = 2000; i < 4000; ++i) ASSERT_TRUE(s.remove(longEntry(i)));
    ASSERT_TRUE(s.pager->commit());
    std::vector<IndexEntry> left;
    // Runs to kCount + 2 because measuring the append cost added two more entries. That leaves
    // 1999 below the gap and 2003 above it, 4002 in all.
    for (int i = 1; i <= kCount + 2; ++i)
        if (i < 2000 || i >= 4000) left.push_back(longEntry(i));
    EXPECT_EQ(s.walk(), left);
    IndexShape shrunk = s.shape();
    EXPECT_LT(shrunk.leafPages, grown.leafPages);
    EXPECT_EQ(s.index.keyCount, std::uint32_t(left.size()));

    // Deleting what is not there is an error and changes nothing.
    ASSERT_TRUE(s.pager->begin());
    // 3000 was inside the deleted range, so the search reaches the right leaf and finds no such
    // entry.
    auto missing = s.remove(longEntry(3000));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, Errc::NoSuchRow);
    s.pager->abort();

    // Empty it completely: the root is an empty leaf again, and takes new entries.
    ASSERT_TRUE(s.pager->begin());
    for (const IndexEntry& e : left) ASSERT_TRUE(s.remove(e));
    // Walks before the commit, so the empty tree is seen in the middle of the transaction, just
    // ahead of the insert that reuses it.
    EXPECT_TRUE(s.walk().empty());
    ASSERT_TRUE(s.insert(longEntry(7)));
    ASSERT_TRUE(s.pager->commit());
    EXPECT_EQ(s.walk(), std::vector<IndexEntry>{longEntry(7)});
    // The depth is back to 1: removing the last entries has to collapse the intermediate levels
    // too.
    EXPECT_EQ(s.shape().depth, 1);
}

// In a unique index NULL keys may repeat for different rows, but the same key with the same row
// may never be stored twice.
TEST(IndexWrite, UniqueIndexRefusesARepeatedKeyButNotRepeatedNulls) {
    Scratch s(0x01);
    ASSERT_TRUE(s.pager->begin());
    ASSERT_TRUE(s.insert(longEntry(5)));
    IndexEntry again = longEntry(5);
    // A different row with the key of 5 is what an ordinary duplicate value looks like.
    again.row.slot += 1;
    auto refused = s.insert(again);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, Errc::BadValue);
    // 00 is the whole key of a NULL in an ascending index. Slots 1 and 2 are two rows, so both are
    // accepted; the second attempt for slot 2 repeats an entry and is refused.
    ASSERT_TRUE(s.insert({Bytes{0x00}, RowPointer{50, 1}}));
    ASSERT_TRUE(s.insert({Bytes{0x00}, RowPointer{50, 2}}));
    auto twice = s.insert({Bytes{0x00}, RowPointer{50, 2}});
    ASSERT_FALSE(twice);
    // Commits after two refusals. A refused insert must leave the pages as they were, or the walk
    // would show more than three entries.
    ASSERT_TRUE(s.pager->commit());
    EXPECT_EQ(s.walk().size(), 3u);
    EXPECT_EQ(s.index.keyCount, 2u) << "distinct keys: 5 and NULL";
}

// Draws only characters with one-byte codes plus the apostrophe and the hyphen. The underscore is
// left out because its two-byte code before a hyphen is refused, and the callers expect every word
// to encode.
std::u16string randomText(std::mt19937& rng, int minLen, int maxLen) {
    static const char16_t letters[] = u"abcdefghijklmnopqrstuvwxyz0123456789 .'-";
    // The array includes its terminating zero and the range is inclusive, so the last usable index
    // is size - 2: 41 elements give indexes 0 to 39.
    std::uniform_int_distribution<int> len(minLen, maxLen), pick(0, int(std::size(letters)) - 2);
    std::u16string s;
    for (int i = len(rng); i > 0; --i) s += letters[pick(rng)];
    return s;
}

// Random inserts and deletes of text keys of very different lengths (so pages split and parent
// entries change size), with repeated keys in a non-unique index, against a std::set.
TEST(IndexWrite, RandomInsertsAndDeletesAgreeWithAModel) {
    Scratch s(0x00);
    // The fixed seed repeats the same sequence on each run with the same standard library, so a
    // failing round can be reproduced.
    std::mt19937 rng(20261213);
    std::set<IndexEntry, EntryLess> model;
    std::vector<std::u16string> vocabulary;
    // Every third word has at most 12 characters and the others up to 250. With only 120 words for
    // thousands of operations, many entries share a key and differ only in their row.
    for (int i = 0; i < 120; ++i) vocabulary.push_back(randomText(rng, 0, i % 3 == 0 ? 12 : 250));
    std::uniform_int_distribution<int> word(0, int(vocabulary.size()) - 1), page(100, 400), slot(0, 255), coin(0, 99);
    int maxDepth = 0;
    for (int round = 0; round < 12; ++round) {
        ASSERT_TRUE(s.pager->begin());
        for (int op = 0; op < 600; ++op) {
            // The first eight rounds insert about 70% of the time, a net gain near 240 entries a
            // round; the last four insert 25% and lose about 300. The tree is thus tested both
            // growing and shrinking. An empty model forces an insert, so the delete branch has
            // something to pick.
            bool insert = model.empty() || coin(rng) < (round < 8 ? 70 : 25);
            if (insert) {
                auto key = encodeTextKey(vocabulary[std::size_t(word(rng))]);
                ASSERT_TRUE(key);
                IndexEntry e{*key, RowPointer{std::uint32_t(page(rng)), std::uint8_t(slot(rng))}};
                auto r = s.insert(e);
                // The index allows repeated keys, but an entry with the same key and the same row
                // already present must still be refused, and the model stays unchanged.
                if (model.count(e)) {
                    ASSERT_FALSE(r);
                    continue;
                }
                ASSERT_TRUE(r) << r.error().message;
                model.insert(e);
            } else {
                auto it = model.begin();
                std::advance(it, std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(rng));
                auto r = s.remove(*it);
                ASSERT_TRUE(r) << r.error().message;
                // Erased only after the remove, since the iterator supplied the entry passed to
                // it.
                model.erase(it);
            }
        }
        ASSERT_TRUE(s.pager->commit());
        std::vector<IndexEntry> expected(model.begin(), model.end());
        ASSERT_EQ(s.walk(), expected) << "round " << round;
        IndexShape shape = s.shape();
        ASSERT_EQ(shape.entries, model.size()) << "round " << round;
        maxDepth = std::max(maxDepth, shape.depth);
        // Recounts the distinct keys from the model, because keyCount is adjusted insert by insert
        // and delete by delete and could drift without harming the walk.
        std::set<Bytes> distinct;
        for (const IndexEntry& e : model) distinct.insert(e.key);
        // Looking one key up finds exactly its entries, also when they run over several leaves.
        for (int probe = 0; probe < 30; ++probe) {
            Bytes key = *encodeTextKey(vocabulary[std::size_t(word(rng))]);
            std::vector<IndexEntry> want;
            // The model is in index order, so the wanted entries come out in the order the lookup
            // must return them. A word without entries must give an empty result, not an error.
            for (const IndexEntry& e : model)
                if (e.key == key) want.push_back(e);
            auto got = findIndexEntries(*s.pager, s.index, key);
            ASSERT_TRUE(got) << got.error().message;
            EXPECT_EQ(*got, want);
        }
        EXPECT_EQ(s.index.keyCount, distinct.size()) << "round " << round;
    }
    EXPECT_GE(maxDepth, 3) << "the long keys should have grown intermediate levels";
}

// Writing into an index that Access made: descending keys, prefix-compressed leaf, root with tail.
TEST(IndexWrite, InsertAndDeleteInAnAccessMadeIndex) {
    ScratchFile file("compIndexTestV2000.mdb");
    auto pager = Pager::open(file.path(), Pager::Mode::ReadWrite);
    ASSERT_TRUE(pager);
    ASSERT_TRUE((*pager)->begin());
    TableDef def;
    RealIndex index = firstRealIndex(**pager, 15, &def);
    auto before = readIndexEntries(**pager, index);
    ASSERT_TRUE(before);
    std::set<IndexEntry, EntryLess> model(before->begin(), before->end());
    std::vector<IndexEntry> added;
    // The values spread over the tree: 100000 is above the largest stored number, 4813, and so
    // goes to the front, while -5, 0 and 7 belong near the end because the index is descending.
    for (int v : {-5, 0, 100000, 4000, 4001, 7}) added.push_back(longEntry(v, false));
    // The NULL key of a descending column is FF, so this entry lands among the existing NULLs on
    // the tail leaf.
    added.push_back({Bytes{0xFF}, RowPointer{99, 1}});
    for (const IndexEntry& e : added) {
        ASSERT_TRUE(insertIndexEntry(**pager, def, index, e));
        model.insert(e);
    }
    // Removes every third original entry, 171 of the 512, which touches both leaves and takes the
    // very first key as well.
    for (std::size_t i = 0; i < before->size(); i += 3) {
        ASSERT_TRUE(deleteIndexEntry(**pager, def, index, (*before)[i]));
        model.erase((*before)[i]);
    }
    ASSERT_TRUE((*pager)->commit());
    auto after = readIndexEntries(**pager, index);
    ASSERT_TRUE(after) << after.error().message;
    EXPECT_EQ(*after, std::vector<IndexEntry>(model.begin(), model.end()));
    auto shape = inspectIndex(**pager, index);
    EXPECT_TRUE(shape) << shape.error().message;
    EXPECT_EQ(index.rootPage, 29u) << "the root stays where the tdef says";
}

// Whole rows: every index gets its entry, and a row that one index cannot key is refused before
// any index changes.
TEST(IndexWrite, RowsGoIntoEveryIndexOrNone) {
    ScratchFile file("testUnicodeCompV2003.mdb");
    auto pager = Pager::open(file.path(), Pager::Mode::ReadWrite);
    ASSERT_TRUE(pager);
    ASSERT_TRUE((*pager)->begin());
    auto def = readTableDef(**pager, 53);
    ASSERT_TRUE(def);
    ASSERT_EQ(def->realIndexes.size(), 2u);  // ID (primary key) and Unicode (text)
    // Reads both indexes through the open transaction, so two snapshots can be compared without
    // committing anything.
    auto snapshot = [&] {
        std::vector<std::vector<IndexEntry>> all;
        for (const RealIndex& index : def->realIndexes) all.push_back(*readIndexEntries(**pager, index));
        return all;
    };
    auto before = snapshot();
    std::vector<Value> row(def->columns.size());
    auto set = [&](std::u16string_view name, Value v) {
        // Places a value by column name: the row is in column order, and the distance from the
        // first column is the index.
        row[std::size_t(def->column(name) - def->columns.data())] = std::move(v);
    };
    set(u"ID", std::int32_t(9));
    set(u"Unicode", std::u16string(u"\u00e4\u00e4k"));
    // ID 9 by itself would be accepted; the accented text is what the second index cannot encode.
    // All keys have to be made before the first index is touched.
    auto refused = addRowToIndexes(**pager, *def, row, RowPointer{55, 9});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, Errc::WriteRefused);
    EXPECT_EQ(snapshot(), before);

    set(u"Unicode", std::u16string(u"plain"));
    ASSERT_TRUE(addRowToIndexes(**pager, *def, row, RowPointer{55, 9}));
    auto added = snapshot();
    EXPECT_EQ(added[0].size(), before[0].size() + 1);
    EXPECT_EQ(added[1].size(), before[1].size() + 1);
    // The new ID is the largest, so its entry comes last: 9 with the top bit flipped is 80 00 00
    // 09.
    EXPECT_EQ(hexOf(added[0].back().key), "7F 80 00 00 09");
    // Returns a Result because the JET macros leave the function with the error. It rebuilds each
    // key from the row and deletes it with the row pointer used for the insert.
    auto removeRow = [&]() -> Result<void> {
        for (RealIndex& index : def->realIndexes) {
            JET_ASSIGN(Bytes key, encodeIndexKey(*def, index, row));
            JET_TRY(deleteIndexEntry(**pager, *def, index, IndexEntry{std::move(key), RowPointer{55, 9}}));
        }
        return {};
    };
    ASSERT_TRUE(removeRow());
    EXPECT_EQ(snapshot(), before);
    // The second removal stops at the first index, where the entry is already gone.
    auto again = removeRow();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, Errc::NoSuchRow);
    (*pager)->abort();
}

// ---------------------------------------------------------------------------------------------
// Damage

TEST(IndexPages, LoopsAndWildPagesAreDamageNotHangs) {
    // Keys of the root's entry child (large numbers, descending) and of its tail (small ones).
    struct Case {
        const char* what;
        std::uint32_t childOfRoot;  // the root's one entry points here; 0 = leave it alone
        std::uint32_t tailOfRoot;
        // A number whose place lies behind the broken link, so the insert has to follow it. 5000
        // is above the largest key, 4813, and descends through the first entry; 1 is small and
        // goes to the tail.
        std::int32_t throughTheBreak;
    } cases[] = {
        {"child is the root itself", 29, 0, 5000},
        {"tail is the root itself", 0, 29, 1},
        {"child beyond the end of the file", 0x00FFFFFF, 0, 5000},
        {"tail is a data page", 0, 20, 1},
    };
    // Each case starts from a fresh copy and damages one link of root page 29 inside a transaction
    // that is aborted. The walk and the insert must each stop with Damaged, which for a page
    // pointing at itself also proves that they end.
    for (const Case& c : cases) {
        ScratchFile file("compIndexTestV2000.mdb");
        auto pager = Pager::open(file.path(), Pager::Mode::ReadWrite);
        ASSERT_TRUE(pager);
        ASSERT_TRUE((*pager)->begin());
        auto p = (*pager)->modify(29);
        ASSERT_TRUE(p);
        // The root's only entry is 13 bytes from 0x1E0: key, row, then the child at 0x1E9.
        if (c.childOfRoot) putBe32(*p + 0x1E9, c.childOfRoot);
        // The tail pointer sits in the page header and is written with put32, whereas the child
        // number inside an entry is stored high byte first.
        if (c.tailOfRoot) put32(*p + format::kIndexTailPage, c.tailOfRoot);
        RealIndex index = firstRealIndex(**pager, 15);
        auto entries = readIndexEntries(**pager, index);
        ASSERT_FALSE(entries) << c.what;
        EXPECT_EQ(entries.error().code, Errc::Damaged) << c.what;
        TableDef def;
        index = firstRealIndex(**pager, 15, &def);
        // Inserting only follows the path to one leaf, so it needs its own protection against
        // loops and bad page numbers, apart from that of the full walk.
        auto insert = insertIndexEntry(**pager, def, index, longEntry(c.throughTheBreak, false));
        ASSERT_FALSE(insert) << c.what;
        EXPECT_EQ(insert.error().code, Errc::Damaged) << c.what;
        (*pager)->abort();
    }
}

// Garbage in the header, bitmap or entries of index pages gives entries or Damaged, nothing worse
// (run under the sanitizers this is where a bad bound shows).
TEST(IndexPages, CorruptPagesAreRefusedCleanly) {
    ScratchFile file("compIndexTestV2000.mdb");
    auto pager = Pager::open(file.path(), Pager::Mode::ReadWrite);
    ASSERT_TRUE(pager);
    std::mt19937 rng(7);
    // Offsets up to 0x260 take in the page header, the bitmap and the first bytes of the entries,
    // which begin at 0x1E0.
    std::uniform_int_distribution<int> pageOf(0, 2), byte(0, 255), offset(0, 0x260), count(1, 6);
    // The root and its two leaves, so damage can hit either level.
    const std::uint32_t pages[] = {29, 32, 33};
    for (int round = 0; round < 300; ++round) {
        // Every round is aborted at its end, so the next one starts again from the intact file
        // with at most six changed bytes.
        ASSERT_TRUE((*pager)->begin());
        for (int n = count(rng); n > 0; --n) {
            auto p = (*pager)->modify(pages[pageOf(rng)]);
            ASSERT_TRUE(p);
            (*p)[offset(rng)] = std::uint8_t(byte(rng));
        }
        TableDef def;
        RealIndex index = firstRealIndex(**pager, 15, &def);
        auto entries = readIndexEntries(**pager, index);
        // Success is allowed too: a changed byte may land where it does no harm or leave entries
        // that still read. Only the kind of error is fixed.
        if (!entries) {
            EXPECT_EQ(entries.error().code, Errc::Damaged);
        }
        auto shape = inspectIndex(**pager, index);
        if (!shape) {
            EXPECT_EQ(shape.error().code, Errc::Damaged);
        }
        // Looks up one key by descending through the tree, a different route over the damaged
        // bytes than the leaf-by-leaf walk.
        auto found = findIndexEntries(**pager, index, longEntry(19, false).key);
        if (!found) {
            EXPECT_EQ(found.error().code, Errc::Damaged);
        }
        (void)insertIndexEntry(**pager, def, index, longEntry(round, false));
        (*pager)->abort();
    }
}

}  // namespace
}  // namespace jet
