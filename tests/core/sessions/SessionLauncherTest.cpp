// startNormalLogin and startForcedLogin against a real database, real files and the fake client.
#include <filesystem>
#include <optional>
#include <set>

#include "CountingWait.h"
#include "HeldLock.h"
#include "SessionsFixture.h"
#include "base/Messages.h"
#include "sessions/RdpClient.h"
#include "sessions/SessionLauncher.h"

namespace {

namespace fs = std::filesystem;

const Text kSelectHost = "\xc7\xeb\xd1\xa1\xd4\xf1\xd4\xb6\xb3\xcc\xd6\xf7\xbb\xfa";
const Text kInvalidHost = "\xd6\xf7\xbb\xfa\xb5\xd8\xd6\xb7\xce\xde\xd0\xa7";
const Text kZhangSan = "\xd5\xc5\xc8\xfd";

std::set<std::string> filesUnder(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) files.insert(entry.path().string());
    return files;
}

class Launch : public SessionsFixture {
protected:
    void launch(int row, bool forced) {
        display.select(row);
        forced ? startForcedLogin(list, dialogs) : startNormalLogin(list, dialogs);
    }
    std::vector<std::string> expectedArgs(const std::string& fileArgument, std::vector<std::string> tail) {
        std::vector<std::string> args{client(), fileArgument};
        args.insert(args.end(), tail.begin(), tail.end());
        return args;
    }
};

TEST_F(Launch, CommandLineFollowsTheConsoleSettingUnlessForced) {
    program.makeDatabase({{"127.0.0.1", "3389", "u", "", "full address:s:127.0.0.1\r\n"}});
    refreshHostList(list);
    struct Case {
        const char* what;
        std::optional<std::string> setIni;  // nullopt: no settings file
        bool forced;
        std::vector<std::string> tail;
    };
    const Case cases[] = {
        {"Console 1", "[config]\r\nConsole=1\r\n", false, {"/admin"}},
        {"names in other case", "[CONFIG]\r\nconsole=1\r\n", false, {"/admin"}},
        {"Console 0", "[config]\r\nConsole=0\r\n", false, {}},
        {"space before the 1", "[config]\r\nConsole=\" 1\"\r\n", false, {}},
        {"space after the 1", "[config]\r\nConsole='1 '\r\n", false, {}},
        {"blanks around the value in the file", "[config]\r\nConsole = 1\t\r\n", false, {"/admin"}},
        {"empty value", "[config]\r\nConsole=\r\n", false, {}},
        {"key missing", "[config]\r\nClear=1\r\n", false, {}},
        {"in another section", "[other]\r\nConsole=1\r\n", false, {}},
        {"no settings file", std::nullopt, false, {}},
        {"forced ignores Console 0", "[config]\r\nConsole=0\r\n", true, {"/admin"}},
        {"forced ignores Console 1", "[config]\r\nConsole=1\r\n", true, {"/admin"}},
        {"forced without a settings file", std::nullopt, true, {"/admin"}},
    };
    std::size_t count = 0;
    for (const Case& c : cases) {
        fs::remove(data() + "/set.ini");
        if (c.setIni) writeFile(data() + "/set.ini", *c.setIni);
        launch(0, c.forced);
        auto runs = waitForClientRuns(log(), ++count);
        ASSERT_EQ(runs.size(), count) << c.what;
        EXPECT_EQ(runs.back().args, expectedArgs("data\\127.0.0.1.rdp", c.tail)) << c.what;
        EXPECT_EQ(runs.back().cwd, program.folder()) << c.what;
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Launch, PerHostFileHoldsTheStoredTextExactlyAndIsRewrittenEachTime) {
    const Text remarks = "screen mode id:i:2\r\nfull address:s:127.0.0.1\r\nusername:s:" + kZhangSan + "\r\n";
    program.makeDatabase({{"127.0.0.1", "", "", "", remarks},
                          {"127.0.0.2", "", "", "", ""},
                          {"127.0.0.1", "", "", "", "second host\r\n"}});
    refreshHostList(list);
    const std::string shared = data() + "/127.0.0.1.rdp";

    launch(0, false);
    EXPECT_EQ(readFile(shared), remarks);
    writeFile(shared, "edited by hand");
    launch(0, true);
    EXPECT_EQ(readFile(shared), remarks);

    // Nothing stored: a 0-byte file, and the client still starts.
    launch(1, false);
    EXPECT_TRUE(fs::exists(data() + "/127.0.0.2.rdp"));
    EXPECT_EQ(fs::file_size(data() + "/127.0.0.2.rdp"), 0u);

    // Two hosts with one host text share the file: the last launch's text is in it.
    launch(2, false);
    EXPECT_EQ(readFile(shared), "second host\r\n");
    EXPECT_EQ(waitForClientRuns(log(), 4).size(), 4u);
}

TEST_F(Launch, HostTextIsOneArgumentNamingAFileInData) {
    // A space splits nothing; CP936 second bytes 0x5C and 0x7C are parts of characters.
    program.makeDatabase({{"127.0.0.1 -admin", "", "", "", "a"}, {"\x81\x5c\x81\x7c", "", "", "", "b"}});
    refreshHostList(list);
    for (int row = 0; row < 2; ++row) launch(row, false);
    auto runs = waitForClientRuns(log(), 2);
    ASSERT_EQ(runs.size(), 2u);
    std::set<std::vector<std::string>> started;
    for (const ClientRun& run : runs) started.insert(run.args);
    EXPECT_EQ(started, (std::set<std::vector<std::string>>{expectedArgs("data\\127.0.0.1 -admin.rdp", {}),
                                                           expectedArgs("data\\乗亅.rdp", {})}));
    EXPECT_EQ(readFile(data() + "/127.0.0.1 -admin.rdp"), "a");
    EXPECT_EQ(readFile(data() + "/乗亅.rdp"), "b");
}

TEST_F(Launch, UnsafeHostTextsNeverFormAPath) {
    // Separators and characters Windows forbids; names Windows opens as devices; no address at all
    // (an older import stored such a host).
    const std::vector<Text> unsafe = {"..",  ".",   "..\\..\\x", "../x", "a/b",   "c:x",  "a*b", "a?b",   "a\"b",
                                      "a<b", "a>b", "a|b",       "a\tb", "a\x7f", "\r\n", "\\",  "/etc/x",
                                      "CON", "nul.example.com", "Com1", "lpt9 .x", "", " "};
    std::vector<HostFields> rows;
    for (const Text& host : unsafe) rows.push_back({host, "", "", "", "full address:s:127.0.0.1\r\n"});
    rows.push_back({"127.0.0.1", "", "", "", "safe"});
    program.makeDatabase(rows);
    refreshHostList(list);
    const std::set<std::string> before = filesUnder(root());
    for (std::size_t row = 0; row < unsafe.size(); ++row) {
        dialogs.shown.clear();
        launch(static_cast<int>(row), false);
        launch(static_cast<int>(row), true);
        EXPECT_EQ(dialogs.messages(), (std::vector<Text>{kInvalidHost, kInvalidHost})) << unsafe[row];
    }
    EXPECT_EQ(filesUnder(root()), before);
    // The safe host's client is the only one that ever started.
    launch(static_cast<int>(unsafe.size()), false);
    auto runs = waitForClientRuns(log(), 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, expectedArgs("data\\127.0.0.1.rdp", {}));

    // Text that is not CP936 at all never forms a path either.
    EXPECT_EQ(rdp::hostRdpPath("\x81"), Path());
    EXPECT_EQ(rdp::hostRdpPath("a\x81"), Path());
}

TEST_F(Launch, NoSelectionOrNoDatabaseTouchesNothing) {
    program.makeDatabase({});
    refreshHostList(list);
    ASSERT_EQ(list.selectedRow(), -1);
    startNormalLogin(list, dialogs);
    startForcedLogin(list, dialogs);
    EXPECT_EQ(dialogs.messages(), (std::vector<Text>{kSelectHost, kSelectHost}));

    // A row is listed but the database is gone: silence, no file, no client.
    fs::remove(program.database());
    program.makeDatabase({{"127.0.0.1", "", "", "", "x"}});
    refreshHostList(list);
    fs::remove(program.database());
    dialogs.shown.clear();
    launch(0, false);
    launch(0, true);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(fs::exists(data() + "/127.0.0.1.rdp"));
    program.makeDatabase({{"127.0.0.1", "", "", "", "x"}});
    // Still running when its record is in, as a client may well be.
    const std::string released = root() + "/released";
    holdClientsUntil(released);
    launch(0, false);
    EXPECT_EQ(waitForClientRuns(log(), 1).size(), 1u);
    EXPECT_EQ(readClientRuns(log()).size(), 1u);

    // No client to start: that is said. The one that ran must have ended for its file to go.
    writeFile(released, "");
    endClients();
    fs::remove(client());
    launch(0, true);
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{platform::fromUtf8("无法启动远程桌面客户端 mstsc.exe")});
}

// Another program keeps the database locked: the host's settings are read through the wait, the
// command gives up, says so, and neither writes the file nor starts the client.
TEST_F(Launch, ALockedDatabaseIsSaidToBeInUseAndStartsNothing) {
    program.makeDatabase({{"127.0.0.1", "", "", "", "x"}});
    refreshHostList(list);
    HeldLock lock(program.database());
    ASSERT_TRUE(lock.held());
    CountingWait busy;
    startNormalLogin(list, dialogs, &busy);
    startForcedLogin(list, dialogs, &busy);
    EXPECT_EQ(busy.runs, 2);
    EXPECT_EQ(dialogs.messages(), (std::vector<Text>{messages().hostDatabaseBusy, messages().hostDatabaseBusy}));
    EXPECT_FALSE(fs::exists(data() + "/127.0.0.1.rdp"));

    lock.release();
    startNormalLogin(list, dialogs, &busy);
    EXPECT_EQ(waitForClientRuns(log(), 1).size(), 1u);
    EXPECT_EQ(readFile(data() + "/127.0.0.1.rdp"), "x");
    EXPECT_EQ(readClientRuns(log()).size(), 1u);
}

}  // namespace
