#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "platform/TempHome.h"
#include "settings/SettingsFile.h"
#include "shell/AppPaths.h"

namespace fs = std::filesystem;

namespace {

// A program folder of its own, named in Chinese ("测试" in CP936) to exercise the path conversion.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        appPaths().programFolder = home_.root() + "/\xB2\xE2\xCA\xD4";
        fs::create_directories(folder());
    }
    std::string folder() const { return home_.root() + "/\xE6\xB5\x8B\xE8\xAF\x95"; }
    std::string dataFolder() const { return folder() + "/data"; }
    std::string ini() const { return dataFolder() + "/set.ini"; }

    TempHome home_;
};

TEST_F(SettingsFileTest, WithoutDataFolderReadsFallbackAndWritesNothing) {
    EXPECT_EQ(SettingsFile::read("Clear", "0"), "0");
    EXPECT_EQ(SettingsFile::read("Console"), "");
    SettingsFile::write("Console", "1");
    EXPECT_FALSE(fs::exists(dataFolder()));
}

TEST_F(SettingsFileTest, WritesCreateTheFileAndEveryReadSeesTheFile) {
    fs::create_directories(dataFolder());
    EXPECT_EQ(SettingsFile::read("Password", "none"), "none");
    SettingsFile::write("Password", " p=w \xB2\xE2");
    SettingsFile::write("Console", "1");
    EXPECT_EQ(TempHome::readFile(ini()), "[config]\r\nPassword= p=w \xB2\xE2\r\nConsole=1\r\n");
    EXPECT_EQ(SettingsFile::read("password"), " p=w \xB2\xE2");
    EXPECT_EQ(SettingsFile::read("Clear", "0"), "0");
    // Nothing cached: a change made behind the program's back is what the next read returns.
    TempHome::writeFile(ini(), "[CONFIG]\nconsole= 1\n");
    EXPECT_EQ(SettingsFile::read("Console"), " 1");
    EXPECT_EQ(SettingsFile::read("Password", "x"), "x");
}

TEST_F(SettingsFileTest, WriteKeepsTheRestOfTheFile) {
    const std::string head = "; \xB2\xE2\r\n[hosts]\r\nConsole=9\r\n\r\n[config]\r\nClear=1\r\n";
    const std::string tail = "Password=\x81\x5C\x81\x7C\r\n\r\n[more]\nx = y \n";
    TempHome::writeFile(ini(), head + "console = 0 \r\n" + tail);
    SettingsFile::write("Console", "1");
    EXPECT_EQ(TempHome::readFile(ini()), head + "console =1\r\n" + tail);
    EXPECT_EQ(SettingsFile::read("Password"), "\x81\x5C\x81\x7C");
}

// The process dies in the middle of writing (its file size limit is hit): the old file is intact.
TEST_F(SettingsFileTest, DyingMidWriteLeavesTheOldFile) {
    const std::string old = "[config]\r\nPassword=old\r\nClear=1\r\n";
    TempHome::writeFile(ini(), old);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        SettingsFile::write("Password", std::string(1 << 20, 'x'));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the write was expected to be cut off";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(TempHome::readFile(ini()), old);
    EXPECT_EQ(SettingsFile::read("Password"), "old");
}

}  // namespace
