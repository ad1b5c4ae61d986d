// The Linux adapters against real files in a HOME of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "OddFiles.h"
#include "TempHome.h"
#include "platform/CloseRequests.h"
#include "platform/Codepage.h"
#include "platform/Documents.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// "乗" is 81 5C in CP936: its second byte is a backslash.
const Text kBackslashTrail = "\x81\x5c";
const Text kChinese = "\xd6\xf7\xbb\xfa";  // 主机
// Paths are UTF-8: names CP936 lacks ("ö", "Ł", Hangul, an emoji) beside "乗主机".
const std::string kAnyName = "Bj\xc3\xb6rn \xc5\x81ukasz \xed\x95\x9c \xf0\x9f\x98\x80 \xe4\xb9\x97\xe4\xb8\xbb\xe6\x9c\xba";
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

class FileSystemTest : public ::testing::Test {
protected:
    TempHome temp;
    Path folder{temp.root()};
};

TEST_F(FileSystemTest, FileWithAnyNameInAFolderWithAnyName) {
    fs::create_directories(TempHome::path(temp.root() + "/" + kAnyName));
    const Path path{folder.utf8() + "\\" + kAnyName + "\\" + kAnyName + ".rdp"};
    const std::string native = temp.root() + "/" + kAnyName + "/" + kAnyName + ".rdp";
    EXPECT_EQ(nativePath(path), native);
    EXPECT_FALSE(fileExists(path));
    ASSERT_TRUE(writeWholeFile(path, std::string("a\0b\r\n", 5)));
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(TempHome::readFile(native), std::string("a\0b\r\n", 5));
    std::string bytes;
    ASSERT_EQ(readFile(path, bytes), ReadFailure::None);
    EXPECT_EQ(bytes, std::string("a\0b\r\n", 5));
    ASSERT_TRUE(writeWholeFile(path, "shorter"));
    ASSERT_EQ(readFile(path, bytes), ReadFailure::None);
    EXPECT_EQ(bytes, "shorter");
    EXPECT_TRUE(removeFile(path));
    EXPECT_FALSE(removeFile(path));
    EXPECT_TRUE(fs::is_empty(TempHome::path(temp.root() + "/" + kAnyName))) << "no temporary stays behind";
}

TEST_F(FileSystemTest, WritesNeverCreateAFolderAndNewFilesNeverReplace) {
    EXPECT_FALSE(writeWholeFile(folder + "\\data\\x.mdb", "x"));
    EXPECT_FALSE(writeNewFile(folder + "\\data\\x.mdb", "x"));
    EXPECT_FALSE(fs::exists(temp.root() + "/data"));

    const Path path = folder + "\\x.mdb";
    EXPECT_TRUE(writeNewFile(path, "first"));
    EXPECT_FALSE(writeNewFile(path, "second"));
    TempHome::writeFile(temp.root() + "/empty", "");
    EXPECT_FALSE(writeNewFile(folder + "\\empty", "second"));
    EXPECT_EQ(TempHome::readFile(temp.root() + "/x.mdb"), "first");
    EXPECT_EQ(TempHome::readFile(temp.root() + "/empty"), "");
}

// What the program writes holds its password hash, connection settings and user names: a file it
// creates is the user's alone, whatever the umask lets through; a file that exists keeps its mode.
TEST_F(FileSystemTest, NewFilesAreTheUsersAloneAndExistingOnesKeepTheirMode) {
    const mode_t umaskBefore = ::umask(022);
    auto modeOf = [](const std::string& native) { return fs::status(native).permissions() & fs::perms::all; };
    EXPECT_TRUE(writeWholeFile(folder + "\\set.ini", "[config]"));
    EXPECT_TRUE(writeNewFile(folder + "\\data.mdb", "db"));
    for (const char* name : {"set.ini", "data.mdb"})
        EXPECT_EQ(modeOf(temp.root() + "/" + name), fs::perms::owner_read | fs::perms::owner_write) << name;

    TempHome::writeFile(temp.root() + "/shared.rdp", "old");
    fs::permissions(temp.root() + "/shared.rdp", fs::perms(0644));
    EXPECT_TRUE(writeWholeFile(folder + "\\shared.rdp", "new"));
    EXPECT_EQ(modeOf(temp.root() + "/shared.rdp"), fs::perms(0644));

    // A link planted in the file's place lends the new file nothing: it is 0600, and the link's
    // target keeps its bytes and its mode. A stranger's file (root's, seen by another user) neither.
    TempHome::writeFile(temp.root() + "/target", "planted");
    fs::permissions(temp.root() + "/target", fs::perms(0644));
    fs::create_symlink(temp.root() + "/target", temp.root() + "/linked.ini");
    EXPECT_TRUE(writeWholeFile(folder + "\\linked.ini", "Password=hash"));
    EXPECT_FALSE(fs::is_symlink(temp.root() + "/linked.ini"));
    EXPECT_EQ(modeOf(temp.root() + "/linked.ini"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(TempHome::readFile(temp.root() + "/target"), "planted");
    EXPECT_EQ(modeOf(temp.root() + "/target"), fs::perms(0644));
    ::umask(umaskBefore);
}

// One bounded read of regular files only: every odd thing is refused at once, by name, and leaves
// the caller's bytes alone.
TEST_F(FileSystemTest, ReadTakesRegularFilesUpToTheLimitOnly) {
    const std::string native = temp.root() + "/read.ini";
    const Path path = folder + "\\read.ini";
    const ReadFailure expected[] = {ReadFailure::NotAFile, ReadFailure::NotAFile, ReadFailure::NotAFile,
                                    ReadFailure::TooLarge};
    for (std::size_t i = 0; i < std::size(kOddFiles); ++i) {
        SCOPED_TRACE(kOddFiles[i].what);
        makeOddFile(kOddFiles[i].kind, native, "[config]");
        std::string bytes = "untouched";
        EXPECT_EQ(finishesPromptly(kOddFiles[i].what, [&] { return readFile(path, bytes); }), expected[i]);
        EXPECT_EQ(bytes, "untouched");
        EXPECT_FALSE(readWholeNativeFile(native, bytes));
    }
    fs::remove_all(native);
    std::string bytes;
    EXPECT_EQ(readFile(path, bytes), ReadFailure::Missing);
    EXPECT_EQ(readFile(folder + "\\none\\read.ini", bytes), ReadFailure::Missing);
    TempHome::writeFile(native, std::string(kMostReadBytes, 'x'));
    EXPECT_EQ(readFile(path, bytes), ReadFailure::None);
    EXPECT_EQ(bytes.size(), kMostReadBytes);
    EXPECT_EQ(readFile(path, bytes, 10), ReadFailure::TooLarge);
    if (::geteuid() != 0) {  // root reads anything
        fs::permissions(native, fs::perms::none);
        EXPECT_EQ(readFile(path, bytes), ReadFailure::Unreadable);
    }
}

class RegistryTest : public ::testing::Test {
protected:
    TempHome temp;
};

TEST_F(RegistryTest, StoreFollowsXdgConfigHome) {
    EXPECT_EQ(registry::storePath(), temp.home() + "/.config/corvalt/HKEY_CURRENT_USER.reg");
    setenv("XDG_CONFIG_HOME", (temp.root() + "/cfg").c_str(), 1);
    EXPECT_EQ(registry::storePath(), temp.root() + "/cfg/corvalt/HKEY_CURRENT_USER.reg");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as XDG says
    EXPECT_EQ(registry::storePath(), temp.home() + "/.config/corvalt/HKEY_CURRENT_USER.reg");
}

TEST_F(RegistryTest, ValuesRoundTripAndMatchWithoutCase) {
    const Text key = "Software\\Microsoft\\Terminal Server Client\\Default";
    EXPECT_EQ(registry::readText(key, "MRU0"), "");
    EXPECT_FALSE(registry::deleteValue(key, "MRU0"));
    EXPECT_FALSE(fs::exists(registry::storePath())) << "reads and failed deletes write nothing";

    const Text values[] = {"127.0.0.1:3389", "q\"uo\\te\\", kChinese + kBackslashTrail + "\x80", "two\r\nlines\t", ""};
    for (std::size_t i = 0; i < std::size(values); ++i)
        ASSERT_TRUE(registry::writeText(key, "V" + std::to_string(i), values[i]));
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(registry::readText("software\\MICROSOFT\\terminal server client\\default", "v" + std::to_string(i)),
                  values[i]);
    ASSERT_TRUE(registry::writeText(key, "v0", "::1"));
    EXPECT_EQ(registry::readText(key, "V0"), "::1");
    EXPECT_TRUE(registry::deleteValue(key, "V0"));
    EXPECT_EQ(registry::readText(key, "V0"), "");
    EXPECT_EQ(registry::readText(key, "V1"), values[1]);
    EXPECT_FALSE(registry::writeText(key, "bad", "\xff")) << "not CP936: nothing to store";
}

// A store that is there but cannot be read gives nothing and is never replaced by a fresh one.
TEST_F(RegistryTest, UnreadableStoreIsNeverReplaced) {
    const Text key = "Software\\Microsoft\\Terminal Server Client\\Default";
    for (const OddFileCase& odd : kOddFiles) {
        SCOPED_TRACE(odd.what);
        makeOddFile(odd.kind, registry::storePath(), "Windows Registry Editor Version 5.00\r\n");
        EXPECT_EQ(finishesPromptly(odd.what, [&] { return registry::readText(key, "MRU0"); }), "");
        EXPECT_FALSE(finishesPromptly(odd.what, [&] { return registry::writeText(key, "MRU0", "127.0.0.1"); }));
        EXPECT_FALSE(finishesPromptly(odd.what, [&] { return registry::deleteValue(key, "MRU0"); }));
        EXPECT_TRUE(oddFileStays(odd.kind, registry::storePath()));
    }
}

TEST_F(RegistryTest, ReadsAnExportAndKeepsWhatItDoesNotKnow) {
    // An export as a registry editor writes it, with a byte-order mark, CR LF and a wrapped hex list.
    const std::string exported =
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]\r\n"
        "\"Personal\"=hex(2):2f,00,64,00,\\\r\n  6f,00,63,00,73,00,00,00\r\n"
        "\"Count\"=dword:00000002\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
        "@=\"default\"\r\n"
        "\"Bin\"=hex:01,02\r\n";
    TempHome::writeFile(registry::storePath(), exported);
    EXPECT_EQ(registry::readText(kShellFolders, "Personal"), "/docs");
    EXPECT_EQ(registry::readText(kShellFolders, "Count"), "") << "not a text value";
    EXPECT_EQ(registry::readText("Software\\Other", ""), "default");

    ASSERT_TRUE(registry::deleteValue(kShellFolders, "Personal"));
    const std::string after = TempHome::readFile(registry::storePath());
    EXPECT_EQ(after.find("Personal"), std::string::npos);
    for (const char* kept :
         {"\"Count\"=dword:00000002", "@=\"default\"", "\"Bin\"=hex:01,02", "[HKEY_CURRENT_USER\\Software\\Other]"})
        EXPECT_NE(after.find(kept), std::string::npos) << kept;
    EXPECT_EQ(after.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
}

TEST_F(RegistryTest, LongMultiLineValueSurvivesItsOwnWrapping) {
    Text value;
    for (int i = 0; i < 40; ++i) value += kChinese + "\r\n";
    ASSERT_TRUE(registry::writeText("Software\\Long", "Text", value));
    EXPECT_EQ(registry::readText("Software\\Long", "Text"), value);
    EXPECT_NE(TempHome::readFile(registry::storePath()).find("\\\r\n  "), std::string::npos);
}

class DocumentsTest : public ::testing::Test {
protected:
    TempHome temp;
    void userDirs(const std::string& line) { TempHome::writeFile(temp.home() + "/.config/user-dirs.dirs", line); }
};

TEST_F(DocumentsTest, FallsBackToHomeDocuments) {
    EXPECT_EQ(documentsFolder(), Path(temp.home() + "/Documents"));
    userDirs("XDG_DOCUMENTS_DIR=\"$HOME/\"\n");  // the home folder itself means none
    EXPECT_EQ(documentsFolder(), Path(temp.home() + "/Documents"));
}

TEST_F(DocumentsTest, XdgDocumentsFolder) {
    setenv("XDG_DOCUMENTS_DIR", "/from/env/", 1);
    EXPECT_EQ(documentsFolder(), Path("/from/env"));
    userDirs(
        "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/\xe6\x96\x87\xe6\xa1\xa3\"\n");
    EXPECT_EQ(documentsFolder(), Path(temp.home() + "/\xe6\x96\x87\xe6\xa1\xa3"));  // 文档
    setenv("XDG_CONFIG_HOME", (temp.root() + "/cfg").c_str(), 1);  // the file is looked for there now
    EXPECT_EQ(documentsFolder(), Path("/from/env"));
}

TEST_F(DocumentsTest, RegistryValueWinsAndLosesItsTrailingSeparator) {
    userDirs("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    // Stored as the program's text; "乗" must not be cut at its 0x5C byte.
    ASSERT_TRUE(registry::writeText(kShellFolders, "Personal", "/srv/" + kBackslashTrail + "\\"));
    EXPECT_EQ(documentsFolder(), Path("/srv/\xe4\xb9\x97"));
    ASSERT_TRUE(registry::deleteValue(kShellFolders, "Personal"));
    EXPECT_EQ(documentsFolder(), Path(temp.home() + "/Docs"));
}

// A program folder that carries a "data" folder keeps the data; one without (as a package installs
// it, writable or not: root may write anywhere) sends each user to their own folder, made private.
// Once caught, SIGTERM, SIGINT and SIGHUP no longer end the process: each one makes the
// descriptor readable until it is taken. A program started from here inherits no part of it.
TEST(CloseRequestsTest, EachSignalIsARequestToTake) {
    const int requests = catchCloseRequests();
    ASSERT_GE(requests, 0);
    EXPECT_EQ(catchCloseRequests(), requests);
    EXPECT_TRUE(::fcntl(requests, F_GETFD) & FD_CLOEXEC);
    auto pending = [requests] {
        pollfd watched{requests, POLLIN, 0};
        return ::poll(&watched, 1, 0) == 1;
    };
    EXPECT_FALSE(pending());
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        std::raise(signal);
        std::raise(signal);
        EXPECT_TRUE(pending());
        takeCloseRequests();
        EXPECT_FALSE(pending());
    }
}

TEST(DataHomeTest, BesideTheProgramOnlyWithAWritableDataFolder) {
    TempHome temp;
    const std::string portable = temp.root() + "/" + kAnyName;
    fs::create_directories(TempHome::path(portable + "/data"));
    EXPECT_EQ(dataHome(Path(portable)), Path(portable));

    const std::string installed = temp.root() + "/installed";
    fs::create_directories(TempHome::path(installed));
    const std::string own = temp.home() + "/.local/share/corvalt";
    EXPECT_EQ(dataHome(Path(installed)), Path(own));
    struct stat st {};
    ASSERT_EQ(::stat((own + "/data").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    TempHome::writeFile(installed + "/data", "");  // a file named "data" is no data folder
    EXPECT_EQ(dataHome(Path(installed)), Path(own));

    setenv("XDG_DATA_HOME", (temp.root() + "/xdg").c_str(), 1);
    EXPECT_EQ(dataHome(Path(installed)), Path(temp.root() + "/xdg/corvalt"));
    EXPECT_TRUE(fs::is_directory(TempHome::path(temp.root() + "/xdg/corvalt/data")));
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(dataHome(Path(installed)), Path(own));
    setenv("XDG_DATA_HOME", (temp.root() + "/a\\b").c_str(), 1);  // would name "a/b"
    EXPECT_EQ(dataHome(Path(installed)), std::nullopt);
}

}  // namespace
