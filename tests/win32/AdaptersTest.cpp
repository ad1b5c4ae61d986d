// The Windows adapters against the real system under them: code page 936 tables, files with names
// of any script in a temporary folder, the current user's registry, the Documents and data folders.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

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
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// wchar_t is 16 bits wide on Windows, so copying unit by unit loses nothing: 😀 stays the two units
// of its surrogate pair.
std::u16string u16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }
// Uses EXPECT because gtest's ASSERT macros cannot stand in a function that returns a value. A
// failed conversion marks the test as failed, and the caller goes on with whatever is in out.
std::string utf8(const std::wstring& text) {
    std::string out;
    EXPECT_TRUE(utf16ToUtf8(u16(text), out));
    return out;
}

// "乗主机 Łukasz 😀": characters CP936 has and characters it lacks, in one name.
const std::wstring kAnyName = L"\u4e57\u4e3b\u673a \u0141ukasz \U0001F600";

// Both members name one folder: folder_ is handed to the adapters, root_ to std::filesystem, so
// what an adapter did is checked by a second route.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1];
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
        // The process id and a random number keep runs apart. kAnyName puts characters that CP936
        // lacks into the path of each test using the fixture.
        root_ = fs::path(temp) /
                (L"corvalt-" + kAnyName + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(std::random_device{}()));
        fs::create_directories(root_);
        folder_ = Path(utf8(root_.wstring()));
    }
    // This overload of remove_all throws on failure, so a handle that an adapter leaves open on a
    // file here can show up as a failed test.
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
    Path folder_;
};

TEST_F(FileSystemTest, NamesOfAnyScriptLandWholeUnderTheirOwnName) {
    const Path path{folder_.utf8() + "\\" + utf8(kAnyName) + ".rdp"};
    EXPECT_EQ(nativePath(path), path.utf8());
    EXPECT_FALSE(fileExists(path));
    // The length is given because the text holds a zero byte: built from the bare literal, the
    // string would end after "a". The \r\n shows that line ends pass through unchanged, giving 5
    // bytes on disk.
    ASSERT_TRUE(writeWholeFile(path, std::string("a\0b\r\n", 5)));
    EXPECT_EQ(fs::file_size(root_ / (kAnyName + L".rdp")), 5u);
    std::string bytes;
    ASSERT_EQ(readFile(path, bytes), ReadFailure::None);
    EXPECT_EQ(bytes, std::string("a\0b\r\n", 5));
    // Seven bytes over five: writeWholeFile replaces an existing file, where writeNewFile in the
    // next test refuses to.
    ASSERT_TRUE(writeWholeFile(path, "shorter"));
    ASSERT_TRUE(readWholeNativeFile(nativePath(path), bytes));
    EXPECT_EQ(bytes, "shorter");

    // Under Wine the name on the Linux side is the UTF-8 of the same characters.
    using UnixName = char*(CDECL*)(LPCWSTR);
    // Only Wine's kernel32 exports this function. On Windows itself the lookup gives null and the
    // block is skipped.
    if (auto unixName = reinterpret_cast<UnixName>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")))) {
        char* name = unixName((root_ / (kAnyName + L".rdp")).wstring().c_str());
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(std::string(name).ends_with("/" + utf8(kAnyName) + ".rdp")) << name;
        // The name was allocated on the process heap for the caller, who has to free it.
        HeapFree(GetProcessHeap(), 0, name);
    }

    EXPECT_TRUE(removeFile(path));
    EXPECT_FALSE(removeFile(path));
    EXPECT_TRUE(fs::is_empty(root_)) << "no temporary stays behind";
}

TEST_F(FileSystemTest, WritesNeverCreateAFolderAndNewFilesNeverReplace) {
    EXPECT_FALSE(writeWholeFile(folder_ + "\\data\\x.mdb", "x"));
    EXPECT_FALSE(writeNewFile(folder_ + "\\data\\x.mdb", "x"));
    EXPECT_FALSE(fs::exists(root_ / "data"));

    const Path path = folder_ + "\\x.mdb";
    EXPECT_TRUE(writeNewFile(path, "first"));
    EXPECT_FALSE(writeNewFile(path, "second"));
    // A file of no bytes still counts as existing, so the next write to it is refused just like
    // the one over "first".
    EXPECT_TRUE(writeNewFile(folder_ + "\\empty", ""));
    EXPECT_FALSE(writeNewFile(folder_ + "\\empty", "second"));
    std::string bytes;
    ASSERT_EQ(readFile(path, bytes), ReadFailure::None);
    EXPECT_EQ(bytes, "first");
    EXPECT_EQ(fs::file_size(root_ / "empty"), 0u);
    // Exactly x.mdb and empty: the refused writes left no temporary file behind either.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2);
}

TEST_F(FileSystemTest, ReadTakesRegularFilesUpToTheLimitOnly) {
    const Path path = folder_ + "\\read.ini";
    fs::create_directory(root_ / "folder.ini");
    // A pipe with an instance waiting: opening it as a client succeeds at once.
    const std::wstring pipe = L"\\\\.\\pipe\\corvalt-" + root_.filename().wstring();
    // The server end stays open until the loop is done, as the pipe's name lasts only while a
    // handle to it does. Nothing is ever written to it, so a readFile that read before checking
    // the file type would block here.
    HANDLE server = CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 64, 64, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const Path pipePath{utf8(pipe)};
    struct Case {
        const char* what;
        Path path;
        ReadFailure expected;
    };
    // The "missing" case relies on path not being written until after the loop. The byte 0xFF
    // occurs nowhere in UTF-8, so the last name cannot be converted.
    const Case cases[] = {
        {"folder", folder_ + "\\folder.ini", ReadFailure::NotAFile},
        {"device", Path("NUL"), ReadFailure::NotAFile},
        {"pipe", pipePath, ReadFailure::NotAFile},
        {"missing", path, ReadFailure::Missing},
        {"missing folder", folder_ + "\\none\\read.ini", ReadFailure::Missing},
        {"not UTF-8", Path("bad\xff"), ReadFailure::Unreadable},
    };
    for (const Case& c : cases) {
        // A marker rather than an empty string, so that a readFile which clears its output before
        // failing is caught too.
        std::string bytes = "untouched";
        EXPECT_EQ(readFile(c.path, bytes), c.expected) << c.what;
        EXPECT_EQ(bytes, "untouched") << c.what;
    }
    CloseHandle(server);
    // The limit is inclusive: kMostReadBytes bytes are read whole, one more is TooLarge.
    ASSERT_TRUE(writeWholeFile(path, std::string(kMostReadBytes, 'x')));
    std::string bytes;
    EXPECT_EQ(readFile(path, bytes), ReadFailure::None);
    EXPECT_EQ(bytes.size(), kMostReadBytes);
    ASSERT_TRUE(writeWholeFile(path, std::string(kMostReadBytes + 1, 'x')));
    bytes = "untouched";
    EXPECT_EQ(readFile(path, bytes), ReadFailure::TooLarge);
    EXPECT_EQ(readFile(path, bytes, 10), ReadFailure::TooLarge);
    EXPECT_EQ(bytes, "untouched");
}

// In the current user's hive of the test's own prefix, under a key of its own.
TEST(Registry, TextValuesRoundTripWithChineseNames) {
    const Text key = "Software\\Corvalt Test\\" + kChinese;
    // In the registry a backslash separates keys but is an ordinary character in a value's name,
    // so this is one value and makes no subkey.
    const Text name = kChinese + "\\Name";
    // A missing value reads as empty text, not as an error; deleteValue is what tells that nothing
    // was there.
    EXPECT_EQ(registry::readText(key, name), "");
    EXPECT_FALSE(registry::deleteValue(key, name));
    ASSERT_TRUE(registry::writeText(key, name, "C:\\" + kBackslashTrail + "\\x"));
    EXPECT_EQ(registry::readText(key, name), "C:\\" + kBackslashTrail + "\\x");
    // A single byte above 0x7F: Windows' code page 936 has the euro sign at 0x80, although most
    // bytes in that range begin a pair.
    ASSERT_TRUE(registry::writeText(key, name, "\x80"));
    EXPECT_EQ(registry::readText(key, name), "\x80");
    // Text that does not convert is refused before the stored value is touched, so the euro sign
    // is still read back.
    EXPECT_FALSE(registry::writeText(key, name, "bad\xff"));
    EXPECT_EQ(registry::readText(key, name), "\x80");
    EXPECT_TRUE(registry::deleteValue(key, name));
    EXPECT_FALSE(registry::deleteValue(key, name));
    EXPECT_EQ(registry::readText(key, name), "");

    // Written by another program: an expandable string reads as written; a number is no text;
    // a string CP936 cannot hold reads as missing.
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Corvalt Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &opened, nullptr),
              ERROR_SUCCESS);
    const std::wstring expandable = L"%SystemRoot%\\\u4e3b";
    const std::wstring emoji = L"\U0001F600";
    const DWORD number = 7;
    // Sizes are in bytes and count the ending zero: the emoji below is two units, so (2 + 1) * 2 =
    // 6.
    RegSetValueExW(opened, L"Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expandable.c_str()),
                   DWORD((expandable.size() + 1) * sizeof(wchar_t)));
    RegSetValueExW(opened, L"Emoji", 0, REG_SZ, reinterpret_cast<const BYTE*>(emoji.c_str()),
                   DWORD((emoji.size() + 1) * sizeof(wchar_t)));
    RegSetValueExW(opened, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    RegCloseKey(opened);
    EXPECT_EQ(registry::readText("Software\\Corvalt Test", "Expand"), "%SystemRoot%\\\xd6\xf7");
    EXPECT_EQ(registry::readText("Software\\Corvalt Test", "Emoji"), "");
    EXPECT_EQ(registry::readText("Software\\Corvalt Test", "Number"), "");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Corvalt Test");
}

TEST(Documents, PersonalValueFirstThenTheKnownFolder) {
    // This is the user's real setting, so it is kept here and written back at the end. Empty means
    // there was none, and the deletion below already leaves it so.
    const Text before = registry::readText(kShellFolders, "Personal");
    ASSERT_TRUE(registry::writeText(kShellFolders, "Personal", "D:\\\xce\xc4\xb5\xb5\\"));  // D:\文档\ .
    EXPECT_EQ(documentsFolder(), Path(utf8(L"D:\\\u6587\u6863")));
    // registry::readText leaves %...% as written, so documentsFolder does the expanding. The
    // variable brings in 乗, whose second CP936 byte is a backslash and must not be taken for a
    // separator.
    SetEnvironmentVariableW(L"CORVALT_TEST_DOCS", L"E:\\\u4e57");
    ASSERT_TRUE(registry::writeText(kShellFolders, "Personal", "%CORVALT_TEST_DOCS%\\Docs"));
    EXPECT_EQ(documentsFolder(), Path(utf8(L"E:\\\u4e57\\Docs")));

    // Without the value, documentsFolder falls back to the system's known folder, which must
    // exist. fileExists answers true for folders as well.
    registry::deleteValue(kShellFolders, "Personal");
    const Path known = documentsFolder();
    EXPECT_FALSE(known.empty());
    EXPECT_NE(known.utf8().back(), '\\');
    EXPECT_TRUE(fileExists(known)) << known.utf8();
    if (!before.empty()) registry::writeText(kShellFolders, "Personal", before);
}

TEST(ProgramFolder, IsTheFolderOfThisProgram) {
    const std::optional<Path> folder = programFolder();
    ASSERT_TRUE(folder.has_value());
    ASSERT_FALSE(folder->empty());
    // Callers append "\\name" themselves, as the next line does, so a folder must not end in a
    // backslash.
    EXPECT_NE(folder->utf8().back(), '\\');
    EXPECT_TRUE(fileExists(*folder + "\\windows_AdaptersTest.exe"));
}

// A program folder with a "data" folder keeps the data; one without (as the installer leaves it)
// sends the user to "%LOCALAPPDATA%\Corvalt", made with its "data" folder. (A data folder this user
// may not write is the normal-user run's case: everyone here is an administrator.)
TEST_F(FileSystemTest, DataBesideAPortableProgramElseInTheUsersLocalFolder) {
    fs::create_directories(root_ / "portable" / "data");
    // dataHome returns an optional, and an empty one equals no path, so this also checks that a
    // folder was found.
    EXPECT_EQ(dataHome(folder_ + "\\portable"), folder_ + "\\portable");

    fs::create_directories(root_ / "installed");
    const std::optional<Path> own = dataHome(folder_ + "\\installed");
    ASSERT_TRUE(own.has_value());
    EXPECT_TRUE(own->utf8().ends_with("\\Corvalt")) << own->utf8();
    // The path goes through UTF-16 because std::filesystem would read a narrow string in the ANSI
    // code page.
    EXPECT_TRUE(fs::is_directory(fs::path(utf8ToUtf16(own->utf8())) / "data")) << own->utf8();
    EXPECT_FALSE(fs::exists(root_ / "installed" / "data")) << "nothing is made beside the program";
}

}  // namespace
