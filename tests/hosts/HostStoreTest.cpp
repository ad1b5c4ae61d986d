// HostStore in the sequences the commands use, on databases our own engine writes.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "HostsFixture.h"
#include "hosts/HostStore.h"
#include "platform/FileSystem.h"

namespace {

// These are GBK bytes, two per character. The store takes and returns text in this form, while
// mdb-json prints the same characters as UTF-8.
const Text kChinese = "\xd6\xf7\xbb\xfa\xb5\xd8\xd6\xb7";  // 主机地址
// Code that looks for a backslash byte by byte would find one inside this character and split it.
const Text kBackslashTrail = "\x81\x5c";                  // 乗: its second byte is '\'

Text longRemarks() {
    Text text;
    // The size is tested before each round, and a round adds 45 to 47 bytes, so the text ends
    // slightly above 6000 bytes, longer than one 4096-byte database page. Each round mixes line
    // breaks, double-byte characters, a lone 0x80, a backslash, a bar and a quote, so a loss or
    // change of any of them shows up in the comparison.
    for (int i = 0; text.size() < 6000; ++i)
        text += "full address:s:127.0.0." + std::to_string(i % 250) + "\r\n" + kChinese + kBackslashTrail +
                "\x80 \\ | \"\r\n";
    return text;
}

// What mdb-json (mdbtools, another reader of the format) prints for table "RD".
std::string mdbJson(const std::string& database) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The arguments go to the program directly, without a shell, so a database path with spaces
    // needs no quoting.
    const char* argv[] = {"mdb-json", database.c_str(), "RD", nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "mdb-json", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its own copy of the write end. Otherwise read() would not report
    // end of file after the child exits, and the loop below would hang.
    close(out[1]);
    std::string text;
    char buffer[4096];
    // The pipe is drained before waitpid: a child blocked on a full pipe would not exit. When the
    // spawn failed there is no child, so both the loop and the wait are skipped.
    for (ssize_t n; rc == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    int status = 0;
    if (rc == 0) waitpid(pid, &status, 0);
    return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "mdb-json failed";
}

// Each test gets a fresh fixture. Members are initialised in declaration order, so the program
// folder is set up before databasePath() is asked. The tests use path to connect and
// program.database() to look at the file directly.
class HostStoreTest : public ::testing::Test {
protected:
    ProgramFolder program;
    Text path = HostStore::databasePath();
};

TEST_F(HostStoreTest, RefreshSequenceReadsEveryRowInStoredOrder) {
    auto ids = program.makeDatabase({{"127.0.0.1", "3389", "admin", kChinese, "r1"},
                                     {"", "", "guest", "", ""},
                                     {"::1", "3390", "", "x", ""}});
    ASSERT_EQ(ids.size(), 3u);
    HostStore store;
    ASSERT_TRUE(store.connect(path, ""));
    store.bind();
    store.openTable("RD", 2);
    // The count is taken once, up front, and drives the loop. The moveNext() after the third row
    // then leaves the store past the end, which the reads after the loop rely on.
    const int n = store.recordCount();
    ASSERT_EQ(n, 3);
    std::vector<std::vector<Text>> seen;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(store.readInteger("ID"), ids[i]);
        seen.push_back({store.readText("Host"), store.readText("Port"), store.readText("Account"),
                        store.readText("Abstract")});
        store.moveNext();
    }
    EXPECT_EQ(seen, (std::vector<std::vector<Text>>{{"127.0.0.1", "3389", "admin", kChinese},
                                                    {"", "", "guest", ""},
                                                    {"::1", "3390", "", "x"}}));
    EXPECT_EQ(store.readText("Host"), "") << "past the last row there is no current row";
    EXPECT_EQ(store.readInteger("ID"), 0);
    store.closeRecordSet();
    EXPECT_EQ(store.recordCount(), 0);
    store.disconnect();
}

TEST_F(HostStoreTest, ImportUnderLowerCaseNameLandsInRdAndLaunchReadsItBack) {
    program.makeDatabase({{"127.0.0.9", "", "", "", ""}});
    const Text remarks = longRemarks();
    const Text tooLong(51, 'h');  // Host holds 50 characters
    {
        HostStore store;  // sequence C
        store.connect(path, "");
        store.bind();
        // The table is created as "RD", so this open succeeds only if names are matched without
        // regard to case.
        store.openTable("rd", 2);
        store.addNew();
        store.writeText("Host", "first");
        store.writeText("Host", "127.0.0.2");  // a later write replaces
        store.writeText("Port", "3389");
        store.writeText("Abstract", kChinese + kBackslashTrail);
        store.writeText("Remarks", remarks);
        EXPECT_TRUE(store.update());
        // A value its column cannot hold: the whole row is refused, never stored without it.
        store.addNew();
        store.writeText("Host", "127.0.0.3");
        store.writeText("Account", tooLong);
        EXPECT_FALSE(store.update());
        // The refusal also leaves no current row behind, so the ID reads as 0.
        EXPECT_EQ(store.readInteger("ID"), 0);
        store.closeRecordSet();
        store.disconnect();
    }
    auto ids = program.storedIds();
    // One row from makeDatabase plus the imported one. A stored remnant of the refused row would
    // make three.
    ASSERT_EQ(ids.size(), 2u);
    HostStore store;  // sequence B
    ASSERT_TRUE(store.connect(path, ""));
    store.bind();
    // The imported row comes second in stored order. A new store reads it, so the values come from
    // the file and not from what the first store held in memory.
    store.openWhere("RD", "ID=" + std::to_string(ids[1]));
    ASSERT_EQ(store.recordCount(), 1);
    EXPECT_EQ(store.readText("Remarks"), remarks);
    EXPECT_EQ(store.readText("Host"), "127.0.0.2");
    EXPECT_EQ(store.readText("Abstract"), kChinese + kBackslashTrail);
    EXPECT_EQ(store.readText("Account"), "");
    store.closeRecordSet();
    store.disconnect();
    // Another reader sees the same Chinese text.
    EXPECT_NE(mdbJson(program.database()).find("\"Abstract\":\"\xe4\xb8\xbb\xe6\x9c\xba\xe5\x9c\xb0\xe5\x9d\x80\xe4\xb9\x97\""),
              std::string::npos);
}

TEST_F(HostStoreTest, OpenWhereTakesOnlyIdEqualsDecimal) {
    std::vector<HostRow> rows;
    // Thirteen rows give IDs 10 to 13 as well, so "ID=1" would match several rows if it were
    // compared as a prefix.
    for (int i = 1; i <= 13; ++i) rows.push_back({"h" + std::to_string(i), "", "", "", "remarks " + std::to_string(i)});
    auto ids = program.makeDatabase(rows);
    ASSERT_EQ(ids[11], 12);
    // Each pair is a condition and the Remarks expected from it, where empty means no row is
    // found. 99999999999 is above 2147483647, the largest 32-bit ID, and must not wrap round to
    // some other row.
    const std::pair<Text, Text> cases[] = {
        {"ID=12", "remarks 12"}, {"ID=1", "remarks 1"}, {"ID=99", ""}, {"ID=", ""}, {"ID= 12", ""},
        {"ID=12 ", ""}, {"id=12", ""}, {"ID=+12", ""}, {"ID=12 OR 1=1", ""}, {"Host='h12'", ""},
        {"ID=99999999999", ""}, {"", ""}};
    HostStore store;
    ASSERT_TRUE(store.connect(path, ""));
    store.bind();
    for (const auto& [condition, remarks] : cases) {
        store.openWhere("RD", condition);
        EXPECT_EQ(store.recordCount(), remarks.empty() ? 0 : 1) << condition;
        EXPECT_EQ(store.readText("Remarks"), remarks) << condition;
        store.closeRecordSet();
    }
    store.disconnect();
}

TEST_F(HostStoreTest, DeleteSequenceRemovesOnlyThatRow) {
    // Two rows share the host "a", so a delete that went by content instead of ID would take the
    // wrong row or both.
    auto ids = program.makeDatabase({{"a", "", "", "", ""}, {"a", "", "", "", ""}, {"b", "", "", "", ""}});
    HostStore store;  // sequence D
    ASSERT_TRUE(store.connect(path, ""));
    store.bind();
    store.openWhere("RD", "ID=" + std::to_string(ids[1]));
    store.deleteCurrent(1);
    store.update();
    store.closeRecordSet();
    store.disconnect();
    EXPECT_EQ(program.storedIds(), (std::vector<std::int32_t>{ids[0], ids[2]}));
    const std::string json = mdbJson(program.database());
    // The comma ends the number, so ID 1 is not found inside 12. This check also proves that
    // mdb-json ran: its failure text would satisfy the absence check that follows.
    EXPECT_NE(json.find("\"ID\":" + std::to_string(ids[0]) + ","), std::string::npos) << json;
    EXPECT_EQ(json.find("\"ID\":" + std::to_string(ids[1]) + ","), std::string::npos) << json;
    EXPECT_NE(json.find("\"Host\":\"b\""), std::string::npos) << json;
}

TEST_F(HostStoreTest, RowDeletedMeanwhileDeletesNothing) {
    auto ids = program.makeDatabase({{"a", "", "", "", ""}, {"b", "", "", "", ""}});
    HostStore store;
    ASSERT_TRUE(store.connect(path, ""));
    store.bind();
    store.openWhere("RD", "ID=" + std::to_string(ids[0]));
    ASSERT_EQ(store.recordCount(), 1);
    // The row goes while the store still has it as its current record, so deleteCurrent() acts on
    // an ID the file no longer holds. The other row must survive that.
    ASSERT_TRUE(program.deleteBehindOurBack(ids[0]));
    store.deleteCurrent(1);
    store.update();
    store.closeRecordSet();
    store.openWhere("RD", "ID=" + std::to_string(ids[0]));  // found no more: nothing to delete
    EXPECT_EQ(store.recordCount(), 0);
    store.deleteCurrent(1);
    store.update();
    store.closeRecordSet();
    store.disconnect();
    EXPECT_EQ(program.storedIds(), (std::vector<std::int32_t>{ids[1]}));
}

TEST_F(HostStoreTest, NewRowWithoutUpdateIsNotStored) {
    program.makeDatabase({});
    HostStore store;
    ASSERT_TRUE(store.connect(path, ""));
    store.bind();
    store.openTable("RD", 2);
    store.addNew();
    store.writeText("Host", "127.0.0.1");
    // The pending row can be read back before update(), although closing the set then discards it.
    EXPECT_EQ(store.readText("Host"), "127.0.0.1");
    store.closeRecordSet();
    store.disconnect();
    EXPECT_TRUE(program.storedIds().empty());
}

TEST_F(HostStoreTest, ClosedSetDoesNothingAndReadsEmpty) {
    HostStore store;
    store.bind();
    store.openTable("RD", 2);  // not connected
    store.addNew();
    store.writeText("Host", "x");
    store.update();
    store.deleteCurrent(1);
    store.moveNext();
    EXPECT_EQ(store.recordCount(), 0);
    EXPECT_EQ(store.readText("Host"), "");
    EXPECT_EQ(store.readInteger("ID"), 0);
    store.closeRecordSet();
    store.disconnect();
    // The fixture starts without a database file, and none of the calls above may create one.
    EXPECT_FALSE(std::filesystem::exists(program.database()));
}

TEST_F(HostStoreTest, ConnectTellsAMissingFileFromARefusedOne) {
    HostStore store;
    EXPECT_FALSE(store.connect(path, ""));
    EXPECT_EQ(store.lastConnectFailure(), HostStore::ConnectFailure::Missing);

    std::string locked = TempHome::readFile(CORVALT_FIXTURES_DIR "/V2000_with-password.mdb");
    // An unreadable fixture would come back empty and merely repeat the first case, so the test
    // stops here instead.
    ASSERT_FALSE(locked.empty());
    const std::string refused[] = {"", "not a database at all", locked};
    // The same store goes on after the Missing result, so each connect has to replace the recorded
    // reason.
    for (const std::string& content : refused) {
        TempHome::writeFile(program.database(), content);
        EXPECT_FALSE(store.connect(path, ""));
        EXPECT_EQ(store.lastConnectFailure(), HostStore::ConnectFailure::Refused);
        EXPECT_EQ(TempHome::readFile(program.database()), content) << "a refused file is left as it was";
    }
}

TEST_F(HostStoreTest, CarriedDatabaseIsAnEmptyHostTable) {
    HostStore::ensureDatabase();
    // The written file must match the built-in bytes exactly. The engine then opens it read-only
    // to check its columns, rows and structure.
    ASSERT_EQ(TempHome::readFile(program.database()),
              std::string(reinterpret_cast<const char*>(HostStore::emptyDatabase().data()),
                          HostStore::emptyDatabase().size()));
    auto db = jet::Database::open(program.database(), {.writable = false});
    ASSERT_TRUE(db);
    auto def = (*db)->table(u"RD");
    ASSERT_TRUE(def);
    std::vector<std::u16string> names;
    for (const jet::Column& c : def->columns) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"ID", u"Host", u"Port", u"Account", u"Abstract", u"Remarks"}));
    EXPECT_TRUE((*db)->rows(u"RD")->empty());
    auto findings = (*db)->check();
    // First the check itself must have run, then its list of findings must be empty.
    ASSERT_TRUE(findings);
    EXPECT_TRUE(findings->empty());
}

TEST_F(HostStoreTest, EnsureDatabaseWritesOnlyWhereNothingIs) {
    const std::string kept[] = {"", "damaged"};  // a 0-byte file counts as a file
    for (const std::string& content : kept) {
        TempHome::writeFile(program.database(), content);
        HostStore::ensureDatabase();
        EXPECT_EQ(TempHome::readFile(program.database()), content);
    }
    // With the folder gone there is nowhere to write, and ensureDatabase() must cope without
    // creating it.
    std::filesystem::remove_all(program.folder() + "/data");
    HostStore::ensureDatabase();
    EXPECT_FALSE(std::filesystem::exists(program.folder() + "/data")) << "the data folder is never made";
}

}  // namespace
