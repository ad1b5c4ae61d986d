// HostStore in the sequences the commands use, on databases our own engine writes.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>

#include "HeldLock.h"
#include "HostsFixture.h"
#include "hosts/HostStore.h"
#include "platform/FileSystem.h"

namespace {

const Text kChinese = "\xd6\xf7\xbb\xfa\xb5\xd8\xd6\xb7";  // 主机地址
const Text kBackslashTrail = "\x81\x5c";                   // 乗: its second byte is '\'

// Adds whole lines until the text has at least 6000 bytes, more than one 4096-byte page of the
// database. The address changes from line to line, so a lost or repeated piece would show in a
// comparison. The other characters are ones that escaping or conversion could damage.
Text longRemarks() {
    Text text;
    for (int i = 0; text.size() < 6000; ++i)
        text += "full address:s:127.0.0." + std::to_string(i % 250) + "\r\n" + kChinese + kBackslashTrail +
                "\x80 \\ | \"\r\n";
    return text;
}

#ifndef _WIN32
// What mdb-json (mdbtools, another reader of the format) prints for table "RD". A Linux tool: the
// Windows build leaves these checks to the Linux one.
std::string mdbJson(const std::string& database) {
    // Runs the tool with its output going into a pipe and collects the text. Both the order in
    // which the ends are closed and reading before waiting matter here.
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the write end becomes standard output, and the read end is closed because only
    // the parent reads.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The argument list has to end with a null pointer.
    const char* argv[] = {"mdb-json", database.c_str(), "RD", nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "mdb-json", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its own write end before reading. While it stays open the pipe never
    // reports its end, and the loop below would hang.
    close(out[1]);
    std::string text;
    char buffer[4096];
    // Reads until the end or an error, and not at all if the tool did not start. This comes before
    // waitpid because a child with more output than the pipe holds would block, and both would
    // wait for each other.
    for (ssize_t n; rc == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    int status = 0;
    if (rc == 0) waitpid(pid, &status, 0);
    // A tool that is missing or exits with an error gives this text instead of its output, so a
    // check that looks for a value fails and prints the reason.
    return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "mdb-json failed";
}
#endif

class HostStoreTest : public ::testing::Test {
protected:
    // Members are built in order of declaration, so the program folder exists by the time the
    // store is built.
    ProgramFolder program;
    HostStore store;  // the data folder's database
};

std::vector<std::vector<Text>> shown(const HostRows& rows) {
    // The ID and the remarks are left out; tests check those separately.
    std::vector<std::vector<Text>> cells;
    for (const HostRow& row : rows) cells.push_back({row.host, row.port, row.account, row.abstract});
    return cells;
}

TEST_F(HostStoreTest, ListReadsEveryRowInStoredOrder) {
    // The second row has no address and the third no account; both must be listed, with empty text
    // in those places.
    auto ids = program.makeDatabase(
        {{"127.0.0.1", "3389", "admin", kChinese, "r1"}, {"", "", "guest", "", ""}, {"::1", "3390", "", "x", ""}});
    ASSERT_EQ(ids.size(), 3u);
    const HostStore::Result<HostRows> listed = store.list();
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed.value.size(), 3u);
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(listed.value[i].id, ids[i]);
    EXPECT_EQ(shown(listed.value),
              (std::vector<std::vector<Text>>{
                  {"127.0.0.1", "3389", "admin", kChinese}, {"", "", "guest", ""}, {"::1", "3390", "", "x"}}));
}

TEST_F(HostStoreTest, AddedHostReadsBackAndAnotherReaderAgrees) {
    // One host is there already, so the test also shows that adding leaves it in place with its ID
    // 1.
    program.makeDatabase({{"127.0.0.9", "", "", "", ""}});
    const Text remarks = longRemarks();
    // The account is deliberately not set. The list shows it as empty text, while the other reader
    // below must find no value for it.
    HostRecord record;
    record.host = "127.0.0.2";
    record.port = "3389";
    record.abstract = kChinese + kBackslashTrail;
    record.remarks = remarks;
    const HostStore::Result<std::int32_t> added = store.add(record);
    ASSERT_TRUE(added);
    EXPECT_EQ(program.storedIds(), (std::vector<std::int32_t>{1, added.value}));

    const HostStore::Result<Text> read = store.remarksOf(added.value);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value, remarks);
    const HostRows rows = store.list().value;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(shown({rows[1]}),
              (std::vector<std::vector<Text>>{{"127.0.0.2", "3389", "", kChinese + kBackslashTrail}}));
#ifndef _WIN32
    // Another reader sees the same Chinese text, and a field left out has no value at all.
    const std::string json = mdbJson(program.database());
    // These are the UTF-8 bytes of the five characters stored above, so the text must have been
    // converted properly and not just kept as code page bytes.
    EXPECT_NE(json.find("\"Abstract\":\"\xe4\xb8\xbb\xe6\x9c\xba\xe5\x9c\xb0\xe5\x9d\x80\xe4\xb9\x97\""),
              std::string::npos)
        << json;
    EXPECT_EQ(json.find("\"Account\""), std::string::npos) << json;
#endif
}

TEST_F(HostStoreTest, ARowWithAValueItsColumnCannotHoldIsRefusedWhole) {
    program.makeDatabase({});
    HostRecord record;
    record.host = "127.0.0.3";
    // One character over the limit. The address alone would fit, but no part of the row may be
    // stored.
    record.account = Text(51, 'h');  // Account holds 50 characters
    EXPECT_EQ(store.add(record).failure, HostStore::Failure::TooLong);
    EXPECT_TRUE(program.storedIds().empty());
}

TEST_F(HostStoreTest, RemarksOfFindsTheHostByItsIdOnly) {
    std::vector<HostFields> rows;
    // Thirteen rows give IDs such as 1, 12 and 13 that share digits. Looking for 1 must not find
    // 12, and the remarks name their row so that a mix-up shows.
    for (int i = 1; i <= 13; ++i) rows.push_back({"h" + std::to_string(i), "", "", "", "remarks " + std::to_string(i)});
    auto ids = program.makeDatabase(rows);
    ASSERT_EQ(ids[11], 12);
    EXPECT_EQ(store.remarksOf(12).value, "remarks 12");
    EXPECT_EQ(store.remarksOf(1).value, "remarks 1");
    // -12 is there to show that the sign counts and 12 is not found for it.
    for (std::int32_t missing : {0, 99, -12})
        EXPECT_EQ(store.remarksOf(missing).failure, HostStore::Failure::NoSuchHost);
}

// An update gives the host every field of the record in one write: it keeps its ID and its place,
// a field left out loses its value, a text too long changes nothing, and another reader agrees.
TEST_F(HostStoreTest, UpdateRewritesOneHostInPlace) {
    auto ids = program.makeDatabase({{"127.0.0.1", "3389", "admin", "one", "r1"},
                                     {"127.0.0.2", "3389", "guest", "two", "r2"},
                                     {"b", "", "", "", ""}});
    // The account is not set although the stored host has "guest", so the update has to clear it.
    HostRecord record;
    record.host = kChinese;
    record.port = "3390";
    record.abstract = kChinese + kBackslashTrail;
    record.remarks = longRemarks();
    ASSERT_EQ(store.update(ids[1], record), HostStore::Failure::None);
    // The same IDs in the same order mean that the row was not deleted and added again.
    EXPECT_EQ(program.storedIds(), ids);
    EXPECT_EQ(shown(store.list().value),
              (std::vector<std::vector<Text>>{{"127.0.0.1", "3389", "admin", "one"},
                                              {kChinese, "3390", "", kChinese + kBackslashTrail},
                                              {"b", "", "", ""}}));
    EXPECT_EQ(store.remarksOf(ids[1]).value, longRemarks());
#ifndef _WIN32
    // "guest" occurred in this one account only, so it must be gone from the whole output.
    EXPECT_EQ(mdbJson(program.database()).find("guest"), std::string::npos) << "the account was left out: no value";
#endif

    const std::string before = TempHome::readFile(program.database());
    HostRecord tooLong = record;
    tooLong.account = Text(51, 'a');
    EXPECT_EQ(store.update(ids[1], tooLong), HostStore::Failure::TooLong);
    // The record itself is valid here, so only the unknown ID can be the cause.
    EXPECT_EQ(store.update(99, record), HostStore::Failure::NoSuchHost);
    EXPECT_TRUE(TempHome::readFile(program.database()) == before);
}

TEST_F(HostStoreTest, RemoveDeletesOnlyThatRow) {
    // Two hosts have the same address, so only the ID can tell them apart.
    auto ids = program.makeDatabase({{"a", "", "", "", ""}, {"a", "", "", "", ""}, {"b", "", "", "", ""}});
    EXPECT_EQ(store.remove(ids[1]), HostStore::Failure::None);
    EXPECT_EQ(program.storedIds(), (std::vector<std::int32_t>{ids[0], ids[2]}));
#ifndef _WIN32
    const std::string json = mdbJson(program.database());
    // The comma is part of the search text, so that ID 1 is not found inside 10 or 12.
    EXPECT_NE(json.find("\"ID\":" + std::to_string(ids[0]) + ","), std::string::npos) << json;
    EXPECT_EQ(json.find("\"ID\":" + std::to_string(ids[1]) + ","), std::string::npos) << json;
    EXPECT_NE(json.find("\"Host\":\"b\""), std::string::npos) << json;
#endif
}

TEST_F(HostStoreTest, ARowDeletedMeanwhileIsNoSuchHost) {
    auto ids = program.makeDatabase({{"a", "", "", "", ""}, {"b", "", "", "", ""}});
    ASSERT_TRUE(program.deleteBehindOurBack(ids[0]));
    EXPECT_EQ(store.remove(ids[0]), HostStore::Failure::NoSuchHost);
    EXPECT_EQ(program.storedIds(), (std::vector<std::int32_t>{ids[1]}));
}

TEST_F(HostStoreTest, WithoutADatabaseNothingIsMadeAndEveryCallSaysMissing) {
    // The fixture creates no database by itself, so these calls meet a missing file, and the last
    // check shows that none of them made one.
    EXPECT_EQ(store.available(), HostStore::Failure::Missing);
    EXPECT_EQ(store.list().failure, HostStore::Failure::Missing);
    EXPECT_EQ(store.remarksOf(1).failure, HostStore::Failure::Missing);
    EXPECT_EQ(store.add(HostRecord{.host = "x"}).failure, HostStore::Failure::Missing);
    EXPECT_EQ(store.update(1, HostRecord{.host = "x"}), HostStore::Failure::Missing);
    EXPECT_EQ(store.remove(1), HostStore::Failure::Missing);
    EXPECT_FALSE(std::filesystem::exists(program.database()));
}

TEST_F(HostStoreTest, ARefusedFileIsToldFromAMissingOneAndLeftAsItWas) {
    const std::string locked = TempHome::readFile(CORVALT_FIXTURES_DIR "/V2000_with-password.mdb");
    const std::string olderVersion = TempHome::readFile(CORVALT_FIXTURES_DIR "/reject/testV1997.mdb");
    // An empty result would mean that the fixture could not be read, and the loop would merely
    // test the 0-byte file again.
    ASSERT_FALSE(locked.empty());
    ASSERT_FALSE(olderVersion.empty());
    program.makeDatabase({{"a", "", "", "", "r"}});
    // Keeps the first 4096-byte page and 100 bytes of the next, so the file begins like a real
    // database but ends inside a page.
    const std::string cutShort = TempHome::readFile(program.database()).substr(0, 4096 + 100);
    const std::string refused[] = {"", "not a database at all", std::string(8192, 'x'), locked, olderVersion, cutShort};
    for (const std::string& content : refused) {
        // The content is written anew for each round and compared at the end, after the attempts
        // to add and update.
        TempHome::writeFile(program.database(), content);
        EXPECT_EQ(store.available(), HostStore::Failure::Refused);
        EXPECT_EQ(store.list().failure, HostStore::Failure::Refused);
        EXPECT_EQ(store.add(HostRecord{.host = "x"}).failure, HostStore::Failure::Refused);
        EXPECT_EQ(store.update(1, HostRecord{.host = "x"}), HostStore::Failure::Refused);
        EXPECT_EQ(TempHome::readFile(program.database()), content) << "a refused file is left as it was";
    }
}

// All or nothing: a host table that does not read whole is no shorter list, no missing host and no
// place to write to.
TEST_F(HostStoreTest, ATableThatDoesNotReadWholeIsRefusedAndNeverWritten) {
    auto ids = program.makeDatabase({{"a", "", "", "", "remarks a"}, {"b", "", "", "", "remarks b"}});
    ASSERT_TRUE(program.damageHostPage());
    const std::string damaged = TempHome::readFile(program.database());
    // available() has to report the damage too, so a caller who asks first is not told that all is
    // well.
    EXPECT_EQ(store.available(), HostStore::Failure::Refused);
    const HostStore::Result<HostRows> listed = store.list();
    EXPECT_EQ(listed.failure, HostStore::Failure::Refused);
    // A failed result carries no rows, so a caller who overlooks the failure does not get a
    // partial list.
    EXPECT_TRUE(listed.value.empty());
    EXPECT_EQ(store.remarksOf(ids[1]).failure, HostStore::Failure::Refused) << "damage is not a missing host";
    EXPECT_EQ(store.add(HostRecord{.host = "x"}).failure, HostStore::Failure::Refused);
    EXPECT_EQ(store.update(ids[1], HostRecord{.host = "x"}), HostStore::Failure::Refused);
    EXPECT_EQ(store.remove(ids[0]), HostStore::Failure::Refused);
    EXPECT_TRUE(TempHome::readFile(program.database()) == damaged) << "nothing is written to a damaged file";
}

// Another program keeps the file locked: every call gives up after its wait, as Busy, and changes
// nothing. Only a hang misses the deadline.
TEST_F(HostStoreTest, ALockHeldByAnotherProgramIsBusyAfterABoundedWait) {
    auto ids = program.makeDatabase({{"a", "", "", "", "r"}});
    const std::string before = TempHome::readFile(program.database());
    HeldLock lock(program.database());
    ASSERT_TRUE(lock.held());
    // Far above what the calls need: six waits of 200 ms come to about 1.2 seconds. A slow machine
    // should not fail the test.
    const auto hangOnly = std::chrono::seconds(60);
    // The short wait is for the six calls below; the store with its default wait is tried only
    // once, to keep the test quick.
    const HostStore shortWait(HostStore::databasePath(), std::chrono::milliseconds(200));
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    EXPECT_EQ(shortWait.available(), HostStore::Failure::Busy);
    EXPECT_EQ(shortWait.list().failure, HostStore::Failure::Busy);
    EXPECT_EQ(shortWait.remarksOf(ids[0]).failure, HostStore::Failure::Busy);
    EXPECT_EQ(shortWait.add(HostRecord{.host = "x"}).failure, HostStore::Failure::Busy);
    EXPECT_EQ(shortWait.update(ids[0], HostRecord{.host = "x"}), HostStore::Failure::Busy);
    EXPECT_EQ(shortWait.remove(ids[0]), HostStore::Failure::Busy);
    EXPECT_LT(Clock::now() - started, hangOnly);
    // The program's own wait, once.
    const auto listed = Clock::now();
    EXPECT_EQ(store.list().failure, HostStore::Failure::Busy);
    EXPECT_LT(Clock::now() - listed, hangOnly);

    lock.release();
    EXPECT_TRUE(TempHome::readFile(program.database()) == before);
    // With the lock gone the same store works again, so being busy leaves nothing behind in it.
    ASSERT_TRUE(store.list());
    EXPECT_EQ(store.list().value.size(), 1u);
}

// A program killed half-way through a commit leaves a journal beside the file; the list reads the
// rows as they were before that write, and the file is whole again afterwards.
TEST_F(HostStoreTest, AWriteKilledHalfWayIsRolledBackBeforeTheListIsRead) {
    auto ids = program.makeDatabase({{"a", "", "", "", ""}, {"b", "", "", "", ""}});
    const std::string before = TempHome::readFile(program.database());
    const std::string journal = program.database() + "-journal";
    bool hot = false;
    // Which step leaves a half-written file depends on how the engine commits, so the steps are
    // tried in turn, at most 50, until one does.
    for (int step = 0; step < 50 && !hot; ++step) {
        // Each try starts from the intact file without a journal, or the leftovers of the previous
        // try would affect the next open.
        TempHome::writeFile(program.database(), before);
        std::filesystem::remove(journal);
        jet::FaultInjector faults;
        faults.failAtStep = step;  // the process "dies" at this step: nothing after it reaches the disk
        {
            // The inner block closes this database before the file is examined and before the
            // store opens it.
            auto dying = jet::Database::open(program.database(), {.faults = &faults});
            ASSERT_TRUE(dying);
            (void)(*dying)->insertRow(u"RD", {{u"Host", std::u16string(u"c")}});
        }
        // Both conditions are needed. A journal beside an unchanged file would let the test pass
        // without anything being rolled back.
        hot = std::filesystem::exists(journal) && TempHome::readFile(program.database()) != before;
    }
    ASSERT_TRUE(hot) << "no step left a half-written file beside its journal";

    // Listing is what triggers the rollback; no separate repair call is made.
    const HostStore::Result<HostRows> listed = store.list();
    ASSERT_TRUE(listed);
    std::vector<std::int32_t> listedIds;
    for (const HostRow& row : listed.value) listedIds.push_back(row.id);
    EXPECT_EQ(listedIds, ids);
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_TRUE(TempHome::readFile(program.database()) == before) << "the file as it was before the killed write";
}

TEST_F(HostStoreTest, CarriedDatabaseIsAnEmptyHostTable) {
    HostStore::ensureDatabase();
    ASSERT_EQ(TempHome::readFile(program.database()),
              std::string(reinterpret_cast<const char*>(HostStore::emptyDatabase().data()),
                          HostStore::emptyDatabase().size()));
    // Opened read-only, so that inspecting the file cannot change it.
    auto db = jet::Database::open(program.database(), {.writable = false});
    ASSERT_TRUE(db);
    auto def = (*db)->table(u"RD");
    ASSERT_TRUE(def);
    std::vector<std::u16string> names;
    for (const jet::Column& c : def->columns) names.push_back(c.name);
    // The order of the columns is checked as well as their names.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"ID", u"Host", u"Port", u"Account", u"Abstract", u"Remarks"}));
    EXPECT_TRUE((*db)->rows(u"RD")->empty());
    // The first assertion says that the check could run, the second that it found nothing wrong.
    auto findings = (*db)->check();
    ASSERT_TRUE(findings);
    EXPECT_TRUE(findings->empty());
}

TEST_F(HostStoreTest, EnsureDatabaseWritesOnlyWhereNothingIs) {
    const std::string kept[] = {"", "damaged"};  // a 0-byte file counts as a file
    for (const std::string& content : kept) {
        // Neither content is a usable database, yet both must be kept, because a file that exists
        // is not to be replaced.
        TempHome::writeFile(program.database(), content);
        HostStore::ensureDatabase();
        EXPECT_EQ(TempHome::readFile(program.database()), content);
    }
    // Removes the folder as well, so there is no place for the file to go.
    std::filesystem::remove_all(program.folder() + "/data");
    HostStore::ensureDatabase();
    EXPECT_FALSE(std::filesystem::exists(program.folder() + "/data")) << "the data folder is never made";
}

}  // namespace
