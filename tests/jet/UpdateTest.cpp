// Changing rows in place: a table of updates on a host file of our own and on copies of Access's
// files, each read back by our reader, by mdbtools and by mdb-reader and checked; refusals that leave
// the file byte for byte as it was; and updates cut off at every disk step and killed at random
// moments, which leave the old row or the new one, never a third.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include "jet/DataPage.h"
#include "jet/Database.h"
#include "jet/DatabaseImpl.h"
#include "jet/LongValue.h"
#include "jet/Row.h"
#include "support/FixtureFiles.h"
#include "support/Interop.h"

namespace jet {
namespace {

using testing::TempDir;

// Whole copies of unit are appended until there are at least chars UTF-16 units, then the surplus
// is cut off, so the last copy may be partial: repeat(u"remote ", 300) joins 43 copies into 301
// units and drops one. With chars at 0 the result is empty. Unit must not be empty, or the loop
// would not end.
std::u16string repeat(std::u16string_view unit, std::size_t chars) {
    std::u16string s;
    while (s.size() < chars) s += unit;
    s.resize(chars);
    return s;
}

// Each byte becomes one UTF-16 unit without any decoding, so this holds for 7-bit text only.
// Chinese text in these tests is written as u"" literals instead.
std::u16string ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Our own host file: 70 hosts, enough to fill RD's first data page. Host k is 10.0.0.k; every third
// has no account; the odd ones have no remarks, the even ones short remarks kept in the row, host 6
// remarks in one long-value row and host 7 remarks over a chain of pages.
void makeHosts(const std::string& path) {
    ASSERT_TRUE(Database::create(path));
    auto db = Database::open(path);
    ASSERT_TRUE(db);
    std::vector<std::vector<NamedValue>> rows;
    // No ID is given, so the rows take the autonumbers 1 to 70 in the order of insertion. The
    // tests rely on this when they use k as the primary key of host k.
    for (int k = 1; k <= 70; ++k) {
        std::vector<NamedValue> row = {{u"Host", ascii("10.0.0." + std::to_string(k))},
                                       {u"Port", std::u16string(u"3389")},
                                       {u"Abstract", u"主机 " + ascii(std::to_string(k))}};
        if (k % 3 != 0) row.push_back({u"Account", ascii("user" + std::to_string(k))});
        // Chinese text takes two bytes a character. Host 6's 300 characters are 600 bytes, too
        // many to keep in the row but few enough for one long-value row; host 7's 3000 are 6000
        // bytes, more than one page holds.
        if (k == 6)
            row.push_back({u"Remarks", repeat(u"备注", 300)});
        else if (k == 7)
            row.push_back({u"Remarks", repeat(u"远程桌面", 3000)});
        else if (k % 2 == 0)
            row.push_back({u"Remarks", ascii("r " + std::to_string(k))});
        rows.push_back(std::move(row));
    }
    ASSERT_TRUE((*db)->insertRows(u"RD", rows));
}

// A failed read is recorded as a test failure and returned as an empty list, so the caller runs
// on. Callers that need rows check the size or look for a key.
std::vector<Row> rowsOf(Database& db, std::u16string_view table) {
    auto rows = db.rows(table);
    EXPECT_TRUE(rows) << rows.error().message;
    return rows ? *rows : std::vector<Row>{};
}

// The result is a position in def.columns, which is also the position in Row::values and in the
// fields from splitRow. The name must be one of the table's columns, because the pointer
// subtraction has a meaning only inside that vector.
std::size_t columnAt(const TableDef& def, std::u16string_view name) {
    return std::size_t(def.column(name) - def.columns.data());
}

// Goes from the logical index marked as primary to its real index, takes that index's first column
// and reads the row's value there. The key must be a 32-bit integer; std::get throws for another
// kind.
std::int32_t keyOf(const TableDef& def, const Row& row) {
    for (const LogicalIndex& l : def.logicalIndexes)
        if (l.primaryKey()) {
            // An index names its column by number, not by position in def.columns, so the loop
            // below looks for the column that carries this number.
            const std::uint16_t number = def.realIndexes.at(l.realIndex).columns.at(0).column;
            for (std::size_t i = 0; i < def.columns.size(); ++i)
                if (def.columns[i].number == number) return std::get<std::int32_t>(row.values[i]);
        }
    ADD_FAILURE() << "no primary key";
    return 0;
}

// The return type follows the constness of rows: a mutable list gives a Row* through which the
// update test edits its expectations, a const list a const Row*. The pointer leads into rows
// itself and lasts only as long as its elements stay put. A key that is not there gives nullptr.
template <class Rows>
auto rowWithKey(const TableDef& def, Rows& rows, std::int32_t key) -> decltype(&rows[0]) {
    for (auto& row : rows)
        if (keyOf(def, row) == key) return &row;
    return nullptr;
}

// Only findings of severity Fault fail the test; lesser ones are let through. The function returns
// void because ASSERT_TRUE leaves it with a bare return.
void expectSound(Database& db) {
    auto findings = db.check();
    ASSERT_TRUE(findings) << findings.error().message;
    for (const Finding& f : *findings) EXPECT_NE(f.severity, Finding::Severity::Fault) << f.message;
}

// Where a row lives: its slot (an overflow slot points elsewhere), and how a memo is kept.
struct Placement {
    bool moved = false;
    RowPointer target;  // when moved
    // Stays 0xFF when the memo field is not present in the row or the slot could not be read.
    std::uint8_t memoKind = 0xFF;
};

// Takes the row's home slot, the one listed in Row::where. If that slot is marked as overflow, its
// bytes begin with a pointer to where the row now lives, which becomes the target. The row is then
// read through the home slot in both cases, and the memo's kind comes from the header stored in
// its field.
Placement placementOf(Database& db, const TableDef& def, RowPointer where, std::u16string_view memo) {
    Placement p;
    Pager& pager = pagerOf(db);
    // Held until the function returns, so the slot and the row's bytes are read under one lock.
    ReadLock lock(pager);
    auto page = pager.read(where.page);
    auto slot = slotInfo(**page, where.slot);
    EXPECT_TRUE(slot);
    if (!slot) return p;
    p.moved = slot->overflow;
    if (p.moved) p.target = RowPointer::fromRaw(get32(rowBytes(**page, where.slot)->data()));
    auto bytes = readRow(pager, where, def.firstPage);
    auto fields = splitRow(def, *bytes);
    if (const FieldBytes& f = (*fields)[columnAt(def, memo)]; f.present)
        p.memoKind = parseLongValueHeader(f.bytes)->kind;
    return p;
}

class Update : public ::testing::Test {
protected:
    // A null fixture stands for the host file made by makeHosts. The case loop calls reset()
    // first, so each case starts in an empty directory.
    std::string copyOrMake(const char* fixture) {
        if (fixture) return testing::copyFixture(dir_, fixture);
        const std::string path = dir_.file("hosts.mdb");
        makeHosts(path);
        return path;
    }
    // Empties the directory but keeps it, so whatever the previous case left beside its database
    // goes too.
    void reset() {
        for (const auto& entry : std::filesystem::directory_iterator(dir_.file("")))
            std::filesystem::remove_all(entry.path());
    }
    TempDir dir_;
};

// Every kind of change, each on a fresh file: the changed row reads back with the new values and
// the rest of it as it was, every other row as it was, all in the same order, with check clean and
// the three readers agreeing.
TEST_F(Update, ChangesReadBackEverywhereAndKeepTheRowsInPlace) {
    using Setup = std::function<void(Database&)>;
    using Look = std::function<void(const Placement&, const Placement& before)>;
    // The abstract grows from a few characters to 250, which is 500 bytes, and RD's first page has
    // no room for that.
    const Setup moveHostOne = [](Database& db) {
        ASSERT_TRUE(db.updateRow(u"RD", 1, {{u"Abstract", repeat(u"摘要", 250)}}));
    };
    // After host 1 moved to the last page, that page fills up with small rows.
    const Setup fillItsNewPage = [&](Database& db) {
        moveHostOne(db);
        // New rows go on the table's last page or on a new one, so 160 small rows use up the space
        // around the moved host 1. A later growth of that row can then no longer be met where it
        // is.
        std::vector<std::vector<NamedValue>> small(160, {{u"Host", std::u16string(u"f")}});
        ASSERT_TRUE(db.insertRows(u"RD", small));
    };
    struct Case {
        const char* what;
        const char* fixture;  // nullptr: our host file
        std::u16string table;
        std::int32_t key;
        std::vector<NamedValue> values;
        // Runs before the expected rows are read, so what it changes counts as the starting point.
        // When left out it is an empty function and is skipped.
        Setup before;
        // Receives the placement after the update first and the one before it second. Only cases
        // on the host file set it.
        Look placed;
    };
    const std::vector<Case> cases = {
        {"a shorter value", nullptr, u"RD", 2, {{u"Host", std::u16string(u"h")}}},
        {"a longer value, still on its page",
         nullptr,
         u"RD",
         70,
         {{u"Host", repeat(u"h", 50)}, {u"Abstract", repeat(u"长", 255)}},
         {},
         [](const Placement& now, const Placement&) { EXPECT_FALSE(now.moved); }},
        {"NULL to text", nullptr, u"RD", 3, {{u"Account", std::u16string(u"管理员")}}},
        {"text to NULL", nullptr, u"RD", 4, {{u"Account", Value{}}, {u"Port", std::u16string()}}},
        {"a memo out of the row into a long-value row",
         nullptr,
         u"RD",
         8,
         {{u"Remarks", repeat(u"remote ", 300)}},
         {},
         [](const Placement& now, const Placement& was) {
             EXPECT_EQ(was.memoKind, format::kLongValueInline);
             // 300 ASCII characters compress to 302 bytes with the two-byte marker, well over the
             // 64 bytes that may stay in the row.
             EXPECT_EQ(now.memoKind, format::kLongValueSingle);
         }},
        {"a memo from one long-value row to a chain of pages",
         nullptr,
         u"RD",
         6,
         {{u"Remarks", repeat(u"远程桌面主机", 5000)}},
         {},
         [](const Placement& now, const Placement& was) {
             EXPECT_EQ(was.memoKind, format::kLongValueSingle);
             // 5000 Chinese characters are 10,000 bytes, which no single page can hold.
             EXPECT_EQ(now.memoKind, format::kLongValueChain);
         }},
        {"a memo from a chain of pages back into the row",
         nullptr,
         u"RD",
         7,
         {{u"Remarks", std::u16string(u"short")}},
         {},
         [](const Placement& now, const Placement& was) {
             EXPECT_EQ(was.memoKind, format::kLongValueChain);
             EXPECT_EQ(now.memoKind, format::kLongValueInline);
         }},
        {"a memo set where there was none, and an empty one",
         nullptr,
         u"RD",
         9,
         {{u"Remarks", repeat(u"x", 40)}, {u"Abstract", std::u16string()}}},
        {"a row that must move",
         nullptr,
         u"RD",
         1,
         {{u"Abstract", repeat(u"摘要", 250)}, {u"Remarks", repeat(u"r", 60)}},
         {},
         [](const Placement& now, const Placement& was) {
             EXPECT_FALSE(was.moved);
             EXPECT_TRUE(now.moved);
             // The 60 letters compress to 62 bytes with their marker, just within the 64 allowed
             // in the row, so the memo travels with the row when it moves.
             EXPECT_EQ(now.memoKind, format::kLongValueInline);
         }},
        {"a moved row changed again",
         nullptr,
         u"RD",
         1,
         {{u"Host", std::u16string(u"moved.again")}},
         moveHostOne,
         [](const Placement& now, const Placement& was) {
             EXPECT_TRUE(now.moved);
             EXPECT_EQ(now.target, was.target) << "it still fits where it went";
         }},
        {"a moved row that outgrows the page it went to",
         nullptr,
         u"RD",
         1,
         {{u"Host", repeat(u"h", 50)}, {u"Account", repeat(u"a", 50)}},
         fillItsNewPage,
         [](const Placement& now, const Placement& was) {
             // The targets mean something only for a moved row, so both flags are asserted before
             // the pages are compared.
             ASSERT_TRUE(was.moved && now.moved);
             EXPECT_NE(now.target.page, was.target.page);
         }},
        {"a moved row that comes back to its own page",
         nullptr,
         u"RD",
         1,
         {{u"Host", repeat(u"h", 50)}, {u"Account", repeat(u"a", 50)}},
         [&](Database& db) {
             fillItsNewPage(db);
             // Deleting 19 neighbours makes room on the home page, while the page the row went to
             // is still full. The longer row therefore fits at home again.
             for (std::int32_t k = 2; k <= 20; ++k) ASSERT_TRUE(db.deleteRow(u"RD", k));
         },
         [](const Placement& now, const Placement& was) {
             EXPECT_TRUE(was.moved);
             EXPECT_FALSE(now.moved);
         }},
        {"an indexed column changed, in a file Access made",
         "testAccess2_2000.mdb",
         u"Table1",
         2,
         {{u"NumberField", std::int32_t(4242)}, {u"ShortTextField", std::u16string(u"改过的文字")}}},
        {"an indexed text whose old key this engine cannot make",
         "testUnicodeCompV2003.mdb",
         u"Table",
         2,
         {{u"Unicode", std::u16string(u"plain again")}}},
        {"one text of a row holding every column type",
         "linq2db_TestData.mdb",
         u"DataTypeTest",
         2,
         {{u"String_", std::u16string(u"changed")}}},
        {"NULL to a number in a row of NULLs",
         "linq2db_TestData.mdb",
         u"DataTypeTest",
         1,
         {{u"Int32_", std::int32_t(-7)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        const std::string path = copyOrMake(c.fixture);
        auto db = Database::open(path);
        ASSERT_TRUE(db) << db.error().message;
        if (c.before) c.before(**db);
        // Read after the setup step, so rowCount already includes the rows that step inserted or
        // deleted.
        auto def = (*db)->table(c.table);
        ASSERT_TRUE(def);
        std::vector<Row> expected = rowsOf(**db, c.table);
        // Points into expected, so the new values written through it below become part of what the
        // reopened file is compared with.
        Row* row = rowWithKey(*def, expected, c.key);
        ASSERT_NE(row, nullptr);
        // Only the host file's RD table has a Remarks column. For fixtures the name stays empty
        // and the placement is not looked up.
        const std::u16string memo = c.fixture ? std::u16string() : std::u16string(u"Remarks");
        const Placement was = memo.empty() ? Placement{} : placementOf(**db, *def, row->where, memo);
        for (const NamedValue& v : c.values) row->values[columnAt(*def, v.column)] = v.value;

        auto updated = (*db)->updateRow(c.table, c.key, c.values);
        ASSERT_TRUE(updated) << updated.error().message;
        // Closes the database first, so that the rows compared below come from the file and not
        // from anything this handle keeps in memory.
        db->reset();
        auto reopened = Database::open(path);
        ASSERT_TRUE(reopened);
        const std::vector<Row> now = rowsOf(**reopened, c.table);
        ASSERT_EQ(now.size(), expected.size());
        for (std::size_t i = 0; i < now.size(); ++i) {
            // Index entries address a row by page and slot, so a moved row must still be listed
            // under its home slot, with the overflow pointer leading on from there.
            EXPECT_EQ(now[i].where, expected[i].where) << "row " << i << " keeps its place";
            EXPECT_TRUE(now[i].values == expected[i].values) << "row " << i;
        }
        EXPECT_EQ((*reopened)->table(c.table)->rowCount, def->rowCount);
        if (c.placed) c.placed(placementOf(**reopened, *def, row->where, memo), was);
        expectSound(**reopened);
        auto cmp = interop::compareWithReaders(path, {}, {testing::utf8(c.table)});
        EXPECT_TRUE(cmp.agree) << cmp.report;
    }
}

// A refused update leaves the file byte for byte as it was. testAccess2_2000.mdb's index on
// NumberField is made unique here, so that an update can run into it.
TEST_F(Update, RefusedUpdatesLeaveTheFileUnchanged) {
    const std::string unique = testing::copyFixture(dir_, "testAccess2_2000.mdb");
    std::int32_t taken = 0;
    {
        auto db = Database::open(unique);
        ASSERT_TRUE(db);
        auto def = (*db)->table(u"Table1");
        ASSERT_TRUE(def);
        const RealIndex& index = def->realIndexes.at(0);
        // Confirms that the first real index is the one on NumberField before its flags are
        // changed in the raw file.
        ASSERT_EQ(def->columns.at(columnAt(*def, u"NumberField")).number, index.columns.at(0).column);
        auto bytes = testing::readFile(unique);
        // The byte's place is the start of the table definition's page, plus the offset of the
        // index definition, plus 46. Only the lowest bit is set and the other flags are kept;
        // unique() on the reopened file confirms the effect.
        bytes.at(std::size_t(def->firstPage) * format::kPageSize + index.definitionOffset + 46) |= 0x01;
        // The handle is closed before the file is rewritten beneath it, and a new one is opened to
        // read the changed flag.
        db->reset();
        testing::writeFile(unique, bytes);
        auto again = Database::open(unique);
        ASSERT_TRUE(again);
        ASSERT_TRUE((*again)->table(u"Table1")->realIndexes.at(0).unique());
        expectSound(**again);
        // The value held by the first row, ID 1. Giving it to row 2 must collide in the index that
        // is now unique.
        taken = std::get<std::int32_t>(rowsOf(**again, u"Table1").at(0).values[columnAt(*def, u"NumberField")]);
    }
    struct Case {
        const char* what;
        std::string file;
        std::u16string table;
        std::int32_t key;
        std::vector<NamedValue> values;
        Errc expected;
        bool readOnly = false;
    };
    const std::string unicode = testing::copyFixture(dir_, "testUnicodeCompV2003.mdb");
    const std::string linq = testing::copyFixture(dir_, "linq2db_TestData.mdb");
    // Several cases share one copy of a file. That works because a refusal must leave the copy as
    // it found it, and each case is compared with the bytes read just before it.
    const std::vector<Case> cases = {
        {"a key a unique index holds", unique, u"Table1", 2, {{u"NumberField", taken}}, Errc::BadValue},
        {"the primary key itself", unique, u"Table1", 2, {{u"ID", std::int32_t(9)}}, Errc::BadValue},
        {"no such row", unique, u"Table1", 99, {{u"NumberField", std::int32_t(1)}}, Errc::NoSuchRow},
        {"no such column", unique, u"Table1", 2, {{u"NoSuchField", std::int32_t(1)}}, Errc::NoSuchColumn},
        {"a text too long", unique, u"Table1", 2, {{u"ShortTextField", repeat(u"长", 256)}}, Errc::ValueTooLong},
        {"the wrong kind", unique, u"Table1", 2, {{u"NumberField", std::u16string(u"12")}}, Errc::BadValue},
        {"a read-only open", unique, u"Table1", 2, {{u"NumberField", std::int32_t(1)}}, Errc::WriteRefused, true},
        {"a text key outside our tables",
         unicode,
         u"Table",
         1,
         {{u"Unicode", std::u16string(u"中文")}},
         Errc::WriteRefused},
        {"a table without a primary key", linq, u"Dual", 1, {{u"Dummy", std::u16string(u"x")}}, Errc::WriteRefused},
        {"a table in a relationship", linq, u"Person", 1, {{u"FirstName", std::u16string(u"x")}}, Errc::WriteRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read before the database is opened and compared after it is closed, so a byte changed by
        // opening or closing would show up as well as one changed by the update.
        const auto before = testing::readFile(c.file);
        {
            OpenOptions options;
            options.writable = !c.readOnly;
            auto db = Database::open(c.file, options);
            ASSERT_TRUE(db);
            auto r = (*db)->updateRow(c.table, c.key, c.values);
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().code, c.expected) << r.error().message;
        }
        EXPECT_TRUE(testing::readFile(c.file) == before);
    }
}

// The states host 7 goes through: small, moved to another page, with remarks over a chain of pages.
std::vector<std::vector<NamedValue>> hostSevenStates() {
    // Each state sets the same three columns to values no other state uses, so a row mixing two
    // updates matches none of them. The remarks change form each time: one character in the row,
    // 10,000 bytes over a chain, then 200 letters in one long-value row.
    return {
        {{u"Host", std::u16string(u"a")}, {u"Abstract", std::u16string(u"small")}, {u"Remarks", std::u16string(u"r")}},
        {{u"Host", repeat(u"b", 50)}, {u"Abstract", repeat(u"大", 250)}, {u"Remarks", repeat(u"远程", 5000)}},
        {{u"Host", std::u16string(u"c")}, {u"Abstract", repeat(u"中", 120)}, {u"Remarks", repeat(u"m", 200)}},
    };
}

// Host 7 is in one of the states, and the rest of the file is sound.
int stateOfHostSeven(const std::string& path) {
    // Returns the index of the state found, or -1 when the file does not open or host 7 is missing
    // or matches no state. It opens its own handle, so a caller should have closed its own first
    // to see what is really on disk.
    auto db = Database::open(path);
    EXPECT_TRUE(db) << db.error().message;
    if (!db) return -1;
    auto def = (*db)->table(u"RD");
    const std::vector<Row> rows = rowsOf(**db, u"RD");
    EXPECT_EQ(rows.size(), 70u);
    const Row* row = rowWithKey(*def, rows, 7);
    if (!row) return -1;
    const auto states = hostSevenStates();
    for (std::size_t s = 0; s < states.size(); ++s) {
        bool all = true;
        // A state counts only if all three of its columns match.
        for (const NamedValue& v : states[s]) all = all && row->values[columnAt(*def, v.column)] == v.value;
        if (all) return int(s);
    }
    ADD_FAILURE() << "host 7 is in none of its states";
    return -1;
}

// The process dies at every disk step of an update in turn: reopened, the file holds the old row or
// the new one, and check finds it sound.
TEST_F(Update, AllOrNothingWhereverItDies) {
    const std::string original = dir_.file("original.mdb");
    makeHosts(original);
    {
        auto db = Database::open(original);
        ASSERT_TRUE(db && (*db)->updateRow(u"RD", 7, hostSevenStates()[0]));
    }
    bool landed = false;
    int step = 0;
    // Each round lets the update get one step further before it fails, until the chosen step lies
    // beyond its last one and the update lands. If it took steps 0 to 11, round 12 would land and
    // step would end at 13. The limit of 300 stops the loop if it never lands.
    for (; !landed && step < 300; ++step) {
        SCOPED_TRACE("dying at step " + std::to_string(step));
        const std::string path = dir_.file("dying.mdb");
        // A journal left by the previous round belongs to that round's copy and must not be found
        // beside the fresh one.
        std::filesystem::remove(path + "-journal");
        std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
        FaultInjector faults;
        faults.failAtStep = step;
        {
            // faults is declared outside this block, so it outlives the database that holds a
            // pointer to it.
            auto db = Database::open(path, OpenOptions{.faults = &faults});
            ASSERT_TRUE(db) << db.error().message;
            landed = bool((*db)->updateRow(u"RD", 7, hostSevenStates()[1]));
        }
        // The result must match the file: an update that reported failure leaves state 0, and one
        // that reported success leaves state 1.
        EXPECT_EQ(stateOfHostSeven(path), landed ? 1 : 0);
        auto db = Database::open(path);
        ASSERT_TRUE(db);
        expectSound(**db);
    }
    EXPECT_TRUE(landed);
    // Proves that the faults really struck. An injector that did nothing would let the first round
    // land and leave step at 1.
    EXPECT_GT(step, 4);
}

// A process updating host 7 over and over is killed at random moments: each time the file holds
// one of the states, reads whole and checks clean, and the updates go on from there.
TEST_F(Update, KilledAtRandomMomentsTheRowIsOldOrNew) {
    const std::string path = dir_.file("hosts.mdb");
    makeHosts(path);
    {
        auto db = Database::open(path);
        ASSERT_TRUE(db && (*db)->updateRow(u"RD", 7, hostSevenStates()[0]));
    }
    // The fixed seed repeats the same delays on each run, though the point the child has reached
    // when killed still depends on scheduling.
    std::mt19937 random(20261229);
    std::set<int> seen;
    // A child left running by a failed assertion would write on for ever.
    struct Child {
        pid_t pid = -1;
        ~Child() {
            // The test for pid > 0 matters: kill with 0 signals the whole process group and with
            // -1 every process it may reach. waitpid then reaps the child so that no zombie stays
            // behind.
            if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
        }
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int from = stateOfHostSeven(path);
        ASSERT_GE(from, 0);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        Child running;
        // The pid goes into the guard in the same statement, so a failed assertion from here on
        // still ends the child.
        const pid_t child = running.pid = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            auto db = Database::open(path);
            // _exit leaves without running exit handlers or flushing output buffers copied from
            // the parent. The codes 2, 3 and 4 tell a failed open, update and pipe write apart.
            if (!db) _exit(2);
            const auto states = hostSevenStates();
            for (std::size_t n = 1;; ++n) {
                // Starting at n = 1, each update writes a state other than the current one. From
                // state 2 the child writes 0, 1, 2 and so on round.
                if (!(*db)->updateRow(u"RD", 7, states[(std::size_t(from) + n) % states.size()])) _exit(3);
                if (n == 1 && write(ready[1], "x", 1) != 1) _exit(4);  // one update landed
            }
        }
        // With the parent's write end closed, a child that dies before its first update makes the
        // read below return 0 instead of blocking for ever.
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the first update did not land";
        close(ready[0]);
        // Waits up to 8 milliseconds after the first update landed, so that the kill falls
        // somewhere within the updates that follow.
        usleep(useconds_t(std::uniform_int_distribution<int>(0, 8000)(random)));
        kill(child, SIGKILL);
        int status = 0;
        // The file is looked at only after the child is reaped, when it can no longer write or
        // hold the file open.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child is gone and its pid may be used again, so the guard must not signal it.
        running.pid = -1;
        // A child that left through one of its _exit calls has hit an error, which would otherwise
        // pass for a kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself, status " << status;
        const int state = stateOfHostSeven(path);
        ASSERT_GE(state, 0);
        seen.insert(state);
        auto db = Database::open(path);
        ASSERT_TRUE(db);
        expectSound(**db);
    }
    // Twenty rounds that all ended in one state would suggest that the updates were not really
    // running when the kills came.
    EXPECT_GT(seen.size(), 1u);
    auto cmp = interop::compareWithReaders(path);
    EXPECT_TRUE(cmp.agree) << cmp.report;
}

}  // namespace
}  // namespace jet
