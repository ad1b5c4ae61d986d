// The exit trace cleanup against real files and the real registry store, in a program folder and
// HOME of the test's own: the switch, what goes and what stays, every deletion attempted.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../hosts/HostsFixture.h"
#include "SeededRegistry.h"
#include "cleanup/TraceCleaner.h"
#include "platform/Registry.h"

namespace {

namespace fs = std::filesystem;

const Text kTrailBackslashHost = "\xc4\x5c";  // one CP936 character whose second byte is '\'

HostRows listed(const std::vector<Text>& hosts) {
    HostRows rows;
    for (const Text& host : hosts) rows.push_back({static_cast<std::int32_t>(rows.size() + 1), host});
    return rows;
}

class TraceCleanerTest : public ::testing::Test {
protected:
    TraceCleanerTest() {
        fs::create_directories(documents());
        appPaths().defaultRdpPath = Path(documents() + "\\Default.rdp");
    }
    std::string documents() const { return std::string(std::getenv("HOME")) + "/Documents"; }
    std::string defaultRdp() const { return documents() + "/Default.rdp"; }
    std::string data(const std::string& name) const { return program.folder() + "/data/" + name; }

    ProgramFolder program;
};

TEST_F(TraceCleanerTest, TheSwitchIsExactlyOne) {
    struct Case {
        const char* what;
        bool withFile;
        std::string settings;
        bool cleans;
    };
    const Case cases[] = {
        {"no set.ini", false, "", false},
        {"no Clear key", true, "[config]\r\nConsole=1\r\n", false},
        {"0", true, "[config]\r\nClear=0\r\n", false},
        {"empty", true, "[config]\r\nClear=\r\n", false},
        {"01", true, "[config]\r\nClear=01\r\n", false},
        {"true", true, "[config]\r\nClear=true\r\n", false},
        {"1 and a space", true, "[config]\r\nClear=\"1 \"\r\n", false},
        {"1 between blanks in the file", true, "[config]\r\nClear = 1 \r\n", true},
        {"1 in another section", true, "[other]\r\nClear=1\r\n", false},
        {"1", true, "[config]\r\nConsole=0\r\nClear=1\r\n", true},
        {"1, names in other case", true, "[CONFIG]\nclear=1", true},
    };
    for (const Case& c : cases) {
        fs::remove(data("set.ini"));
#ifndef _WIN32
        fs::remove(platform::registry::storePath());  // the store's file; Windows keeps its own
#endif
        if (c.withFile) TempHome::writeFile(data("set.ini"), c.settings);
        TempHome::writeFile(defaultRdp(), "full address:s:127.0.0.1");
        TempHome::writeFile(data("127.0.0.1.rdp"), "full address:s:127.0.0.1");
        ASSERT_TRUE(seeded::plant());

        traces::wipe(listed({"127.0.0.1"}));

        EXPECT_EQ(fs::exists(defaultRdp()), !c.cleans) << c.what;
        EXPECT_EQ(fs::exists(data("127.0.0.1.rdp")), !c.cleans) << c.what;
        EXPECT_EQ(seeded::gone(), c.cleans ? seeded::recentServers() : std::vector<std::string>{}) << c.what;
        EXPECT_EQ(fs::exists(data("set.ini")), c.withFile) << c.what;
        if (c.withFile) {
            EXPECT_EQ(TempHome::readFile(data("set.ini")), c.settings) << c.what;
        }
    }
}

// The listed hosts' files go, a host listed twice included; a host text that is not a plain file
// name forms no path, so nothing outside "data" goes; everything else stays.
TEST_F(TraceCleanerTest, RemovesTheTracesAndNothingElse) {
    const std::string settings = "[config]\r\nClear=1\r\nPassword=\r\n";
    const std::string database("not opened by the cleanup\0\x01\x02", 28);
    TempHome::writeFile(data("set.ini"), settings);
    TempHome::writeFile(data("data.mdb"), database);
    TempHome::writeFile(defaultRdp(), "saved by the client");
    const std::vector<std::string> listedFiles = {data("127.0.0.1.rdp"), data("localhost.rdp"), data(".rdp"),
                                                  data(platform::toUtf8(kTrailBackslashHost) + ".rdp")};
    for (const std::string& path : listedFiles) TempHome::writeFile(path, "per host");
    const std::vector<std::string> staying = {data("temp.rdp"),              // the import's scratch file
                                              data("127.0.0.9.rdp"),         // a host no longer listed
                                              data("a/b.rdp"),               // what "a/b" would name
                                              program.folder() + "/x.rdp",   // "..\x"
                                              program.folder() + "/y.rdp"};  // "../y"
    for (const std::string& path : staying) TempHome::writeFile(path, "stays");
    ASSERT_TRUE(seeded::plant());

    traces::wipe(listed({"127.0.0.1", "localhost", "127.0.0.1", "..\\x", "../y", "a/b", "", kTrailBackslashHost}));

    EXPECT_FALSE(fs::exists(defaultRdp()));
    for (const std::string& path : listedFiles) EXPECT_FALSE(fs::exists(TempHome::path(path))) << path;
    for (const std::string& path : staying) EXPECT_EQ(TempHome::readFile(path), "stays") << path;
    EXPECT_EQ(seeded::gone(), seeded::recentServers());
    EXPECT_EQ(TempHome::readFile(data("set.ini")), settings);
    EXPECT_EQ(TempHome::readFile(data("data.mdb")), database);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(program.folder() + "/data"))
        if (entry.is_regular_file()) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left.size(), 4u);
}

// Missing files and values, and ones that cannot be deleted, stop nothing after them.
TEST_F(TraceCleanerTest, EveryDeletionIsAttempted) {
    TempHome::writeFile(data("set.ini"), "[config]\r\nClear=1\r\n");
    fs::create_directories(defaultRdp());  // a folder: the delete fails
    fs::create_directories(data("folder.rdp"));
    TempHome::writeFile(data("last.rdp"), "per host");
    ASSERT_TRUE(seeded::plant());
    ASSERT_TRUE(platform::registry::deleteValue(seeded::kRecentKey, "MRU0"));

    traces::wipe(listed({"missing", "folder", "last"}));

    EXPECT_TRUE(fs::is_directory(defaultRdp()));
    EXPECT_TRUE(fs::is_directory(data("folder.rdp")));
    EXPECT_FALSE(fs::exists(data("last.rdp")));
    EXPECT_EQ(seeded::gone(), seeded::recentServers());  // MRU0 gone before, MRU1 to MRU9 now
}

TEST_F(TraceCleanerTest, AnEmptyListTakesOnlyTheClientsTraces) {
    TempHome::writeFile(data("set.ini"), "[config]\r\nClear=1\r\n");
    TempHome::writeFile(defaultRdp(), "saved by the client");
    TempHome::writeFile(data("127.0.0.1.rdp"), "per host");
    ASSERT_TRUE(seeded::plant());

    traces::wipe({});

    EXPECT_FALSE(fs::exists(defaultRdp()));
    EXPECT_TRUE(fs::exists(data("127.0.0.1.rdp")));
    EXPECT_EQ(seeded::gone(), seeded::recentServers());
}

}  // namespace
