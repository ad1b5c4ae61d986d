// Database::check on Access's files (warnings at most) and on copies damaged where a reader would
// go wrong without noticing: index entries, long values, maps.
#include <gtest/gtest.h>

#include <algorithm>

#include "jet/DataPage.h"
#include "jet/Database.h"
#include "support/FixtureFiles.h"

namespace jet {
namespace {

using testing::fixture;

// Opens the file anew and returns warnings and faults together. If the open or the check fails,
// the EXPECT has already failed the test, so the empty list returned then cannot pass for a clean
// result.
std::vector<Finding> check(const std::string& path, std::u16string password = {}) {
    OpenOptions options;
    options.password = std::move(password);
    auto db = Database::open(path, options);
    EXPECT_TRUE(db) << path << ": " << db.error().message;
    if (!db) return {};
    auto findings = (*db)->check();
    EXPECT_TRUE(findings) << findings.error().message;
    return findings ? *findings : std::vector<Finding>{};
}

// Keeps the messages of faults and drops warnings, so an empty result means no faults, not no
// findings.
std::vector<std::string> faults(const std::vector<Finding>& findings) {
    std::vector<std::string> out;
    for (const Finding& f : findings)
        if (f.severity == Finding::Severity::Fault) out.push_back(f.message);
    return out;
}

// Looks for a part of a message, so tests need not repeat page numbers or other details around it.
bool mentions(const std::vector<std::string>& messages, const std::string& part) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& m) { return m.find(part) != std::string::npos; });
}

TEST(Check, AccessFilesHaveNoFaults) {
    const struct {
        const char* file;
        std::u16string password;
    } cases[] = {
        {"compIndexTestV2000.mdb", u""},
        {"overflowTestV2000.mdb", u""},
        {"testUnicodeCompV2003.mdb", u""},
        {"test2V2000.mdb", u""},
        {"testAccess2_2000.mdb", u""},
        {"linq2db_TestData.mdb", u""},
        {"V2000_with-password.mdb", u"password"},
    };
    for (const auto& c : cases) {
        auto found = faults(check(fixture(c.file), c.password));
        // gtest evaluates the streamed text only when the expectation fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE(found.empty()) << c.file << ": " << found.front();
    }
}

// Each test changes bytes_, the copy held in memory, and then has it written back and checked.
// SetUp finds the pages to damage through the engine itself, and the file is still sound at that
// point.
class CheckDamage : public ::testing::Test {
protected:
    // A copy of testUnicodeCompV2003.mdb and the leaf of its primary key (IDs 1-8 on page 55).
    void SetUp() override {
        path_ = testing::copyFixture(dir_, "testUnicodeCompV2003.mdb");
        auto db = Database::open(path_);
        ASSERT_TRUE(db);
        auto def = (*db)->table(u"Table");
        ASSERT_TRUE(def);
        tdef_ = def->firstPage;
        // A logical index only refers to a real index by number; the root page is recorded in the
        // real one.
        for (const LogicalIndex& l : def->logicalIndexes)
            if (l.primaryKey()) pkRoot_ = def->realIndexes.at(l.realIndex).rootPage;
        // Still 0 if no primary key was found, and the offsets worked out from it would then land
        // in page 0.
        ASSERT_NE(pkRoot_, 0u);
        bytes_ = testing::readFile(path_);
    }
    // Offset in the file of the leaf entry for ID `id`: key 7F 80 00 00 id, row 00 00 37 slot.
    std::size_t pkEntry(std::uint8_t id) {
        // The ID is stored high byte first with its sign bit flipped, 80 00 00 08 for ID 8, so
        // comparing bytes sorts the numbers. 0x37 is page 55. The slot is left out of the pattern;
        // it is the byte at offset 8 from the result.
        const std::uint8_t entry[] = {0x7F, 0x80, 0x00, 0x00, id, 0x00, 0x00, 0x37};
        auto first = bytes_.begin() + std::ptrdiff_t(pkRoot_) * format::kPageSize;
        auto it = std::search(first, first + format::kPageSize, std::begin(entry), std::end(entry));
        EXPECT_NE(it, first + format::kPageSize) << "entry for ID " << int(id);
        return std::size_t(it - bytes_.begin());
    }
    // Writes the changed bytes and opens the file again, so the check sees the damage from disk.
    // Warnings are dropped.
    std::vector<std::string> damageAndCheck() {
        testing::writeFile(path_, bytes_);
        return faults(check(path_));
    }
    testing::TempDir dir_;
    std::string path_;
    std::vector<std::uint8_t> bytes_;
    std::uint32_t tdef_ = 0;
    std::uint32_t pkRoot_ = 0;
};

TEST_F(CheckDamage, StaleRowCountIsOnlyAWarning) {
    // The table has 8 rows. A wrong count loses no data, so it must not be reported as a fault.
    put32(&bytes_[std::size_t(tdef_) * format::kPageSize + format::kTdefRowCount], 13);
    // damageAndCheck would drop the warning this test looks for.
    testing::writeFile(path_, bytes_);
    auto findings = check(path_);
    EXPECT_TRUE(faults(findings).empty());
    std::vector<std::string> warnings;
    for (const Finding& f : findings) warnings.push_back(f.message);
    EXPECT_TRUE(mentions(warnings, "stored row count 13, rows found 8"));
}

TEST_F(CheckDamage, IndexKeyThatDoesNotMatchItsRow) {
    const auto original = bytes_;
    // Offset 4 is the low byte of the ID. The keys now run 1 to 7, then 9: row 8 has lost its
    // entry, and the entry for 9 fits no row, which gives the two faults below.
    bytes_[pkEntry(8) + 4] = 0x09;  // the last entry, row ID 8, now says ID 9: still in order
    auto found = damageAndCheck();
    EXPECT_TRUE(mentions(found, "without their entry")) << ::testing::PrintToString(found);
    EXPECT_TRUE(mentions(found, "matching no row")) << ::testing::PrintToString(found);

    // Starts again from the undamaged bytes, so the second result comes from the second change
    // alone.
    bytes_ = original;
    // The keys now begin 5, 2, 3, which breaks the ascending order a search in the index relies
    // on.
    bytes_[pkEntry(1) + 4] = 0x05;  // the first entry now sorts after its neighbours
    found = damageAndCheck();
    EXPECT_TRUE(mentions(found, "out of order")) << ::testing::PrintToString(found);
}

TEST_F(CheckDamage, IndexEntryPointingAtNoRow) {
    // The key still says 8 and only the slot is wrong, so the entry leads nowhere and row 8 is
    // left without one.
    bytes_[pkEntry(8) + 8] = 0x20;  // slot 32 of the data page: no such row
    auto found = damageAndCheck();
    EXPECT_TRUE(mentions(found, "matching no row")) << ::testing::PrintToString(found);
    EXPECT_TRUE(mentions(found, "without their entry")) << ::testing::PrintToString(found);
}

TEST_F(CheckDamage, RowMissingFromTheIndex) {
    // Deleting the row's slot flag keeps the index entry but loses the row.
    auto db = Database::open(path_);
    ASSERT_TRUE(db);
    auto rows = (*db)->rows(u"Table");
    ASSERT_TRUE(rows);
    const RowPointer last = rows->back().where;
    // Slots are two bytes each, so slot 7 lies 14 bytes after the first one.
    const std::size_t slot = std::size_t(last.page) * format::kPageSize + format::kDataFirstSlot + 2 * last.slot;
    // The flag shares its 16 bits with the row's offset, so it is or-ed in and the other bits stay
    // as they were.
    put16(&bytes_[slot], std::uint16_t(get16(&bytes_[slot]) | format::kSlotDeleted));
    auto found = damageAndCheck();
    EXPECT_TRUE(mentions(found, "matching no row")) << ::testing::PrintToString(found);
}

TEST_F(CheckDamage, IndexRootThatIsNotAnIndexPage) {
    // The first byte of a page is its type. The root now claims to be a data page, and the fault
    // has to name the index concerned.
    bytes_[std::size_t(pkRoot_) * format::kPageSize] = format::kPageData;
    auto found = damageAndCheck();
    EXPECT_TRUE(mentions(found, "PrimaryKey")) << ::testing::PrintToString(found);
}

TEST(Check, LongValuePointingNowhereIsAFault) {
    testing::TempDir dir;
    const std::string path = testing::copyFixture(dir, "test2V2000.mdb");
    // Every long-value page loses its LVAL mark: the memo and OLE values lose their pieces.
    auto bytes = testing::readFile(path);
    // Starts after page 0, the file's header page. The division leaves out an incomplete page at
    // the end, so each access stays inside the buffer.
    for (std::size_t p = 1; p < bytes.size() / format::kPageSize; ++p) {
        std::uint8_t* page = &bytes[p * format::kPageSize];
        // Long-value pages have the same type as ordinary data pages and differ only in the owner
        // field, so both are tested.
        if (page[0] == format::kPageData && get32(page + format::kDataOwner) == format::kLvalOwner)
            put32(page + format::kDataOwner, 0);
    }
    testing::writeFile(path, bytes);
    auto found = faults(check(path));
    // The rows still point at the pages that lost their mark, and the fault must name the table
    // those rows belong to.
    EXPECT_TRUE(mentions(found, "MSP_PROJECTS")) << ::testing::PrintToString(found);
}

}  // namespace
}  // namespace jet
