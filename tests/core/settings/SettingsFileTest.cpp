#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/AppPaths.h"
#include "platform/Codepage.h"
#include "platform/OddFiles.h"
#include "platform/TempHome.h"
#include "settings/SettingsFile.h"

namespace fs = std::filesystem;

namespace {

// A program folder of its own, named in Chinese and in letters CP936 lacks: paths are the system's text.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        appPaths().programFolder = Path(folder());
        appPaths().dataHome = Path(appPaths().programFolder);
        fs::create_directories(TempHome::path(folder()));
    }
    std::string folder() const { return home_.root() + "/\xE6\xB5\x8B\xE8\xAF\x95 Bj\xC3\xB6rn"; }  // 测试 Björn
    std::string dataFolder() const { return folder() + "/data"; }
    std::string ini() const { return dataFolder() + "/set.ini"; }

    TempHome home_;
};

TEST_F(SettingsFileTest, WithoutDataFolderReadsFallbackAndWritesNothing) {
    EXPECT_EQ(settings::read("Clear", "0"), "0");
    EXPECT_EQ(settings::read("Console"), "");
    settings::write("Console", "1");
    EXPECT_FALSE(fs::exists(TempHome::path(dataFolder())));
}

TEST_F(SettingsFileTest, WritesCreateTheFileAndEveryReadSeesTheFile) {
    fs::create_directories(TempHome::path(dataFolder()));
    EXPECT_EQ(settings::read("Password", "none"), "none");
    settings::write("Password", " p=w \xB2\xE2");
    settings::write("Console", "1");
    EXPECT_EQ(TempHome::readFile(ini()), "[config]\r\nPassword=\" p=w \xB2\xE2\"\r\nConsole=1\r\n");
    EXPECT_EQ(settings::read("password"), " p=w \xB2\xE2");
    EXPECT_EQ(settings::read("Clear", "0"), "0");
    // Nothing cached: a change made behind the program's back is what the next read returns.
    TempHome::writeFile(ini(), "[CONFIG]\nconsole= 2\n");
    EXPECT_EQ(settings::read("Console"), "2");
    EXPECT_EQ(settings::read("Password", "x"), "x");
}

TEST_F(SettingsFileTest, WriteKeepsTheRestOfTheFile) {
    const std::string head = "; \xB2\xE2\r\n[hosts]\r\nConsole=9\r\n\r\n[config]\r\nClear=1\r\n";
    const std::string tail = "Password=\x81\x5C\x81\x7C\r\n\r\n[more]\nx = y \n";
    TempHome::writeFile(ini(), head + "console = 0 \r\n" + tail);
    settings::write("Console", "1");
    EXPECT_EQ(TempHome::readFile(ini()), head + "console = 1 \r\n" + tail);
    EXPECT_EQ(settings::read("Password"), "\x81\x5C\x81\x7C");
}

// set.ini as people edit it by hand, read as Windows reads INI files; a value written over a line
// keeps the line's blanks and quotes.
TEST_F(SettingsFileTest, ReadsHandEditedLinesAsWindowsDoes) {
    struct Case {
        std::string header, line, value, rewritten;  // rewritten: the line once "new" is written
    };
    const Case cases[] = {
        {"[config]", "Password=secret", "secret", "Password=new"},
        {"[config]", "Password = secret", "secret", "Password = new"},
        {"[config]", "\tPassword\t=\tsecret \t", "secret", "\tPassword\t=\tnew \t"},
        {"[config]", "Password=\"secret\"", "secret", "Password=\"new\""},
        {"[config]", "Password = 'secret' ", "secret", "Password = 'new' "},
        {"[config]", "Password=\" secret \"", " secret ", "Password=\"new\""},
        {"[config]", "Password=\"secret", "\"secret", "Password=new"},
        {"[config]", "Password=\"\"", "", "Password=\"new\""},
        {"[config]", "Password=", "", "Password=new"},
        {"[CONFIG]", "PASSWORD=secret", "secret", "PASSWORD=new"},
        {" [ Config ]\t", "password = secret", "secret", "password = new"},
    };
    fs::create_directories(TempHome::path(dataFolder()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header + "|" + c.line);
        TempHome::writeFile(ini(), c.header + "\r\n" + c.line + "\r\nClear=1\r\n");
        EXPECT_EQ(settings::read("Password"), c.value);
        EXPECT_EQ(settings::read("Clear"), "1");
        settings::write("Password", "new");
        EXPECT_EQ(TempHome::readFile(ini()), c.header + "\r\n" + c.rewritten + "\r\nClear=1\r\n");
        EXPECT_EQ(settings::read("Password"), "new");
    }
}

// The forms editors on Windows save: each is read, and written back in its own encoding and line
// ends with every other byte as it was.
TEST_F(SettingsFileTest, KeepsTheFileItsOwnForm) {
    using Encode = std::string (*)(const std::string&);
    const Encode cp936 = [](const std::string& text) { return text; };
    const Encode utf8 = [](const std::string& text) { return "\xEF\xBB\xBF" + platform::toUtf8(text); };
    const Encode utf16le = [](const std::string& text) {
        return "\xFF\xFE" + platform::utf16ToLeBytes(platform::toUtf16(text));
    };
    const Encode utf16be = [](const std::string& text) {
        std::string bytes = platform::utf16ToLeBytes(platform::toUtf16(text));
        for (std::size_t i = 0; i < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
        return "\xFE\xFF" + bytes;
    };
    struct Form {
        const char* what;
        Encode encode;
        std::vector<std::string> ends;  // of the file's five lines
    };
    const std::vector<std::string> crlf(5, "\r\n"), lf(5, "\n"), cr(5, "\r");
    const std::vector<std::string> mixed = {"\r\n", "\n", "\r", "\r\n", "\n"};
    const Form forms[] = {
        {"CP936, CR LF", cp936, crlf},
        {"CP936, LF", cp936, lf},
        {"CP936, CR", cp936, cr},
        {"CP936, mixed", cp936, mixed},
        {"UTF-8 mark, CR LF", utf8, crlf},
        {"UTF-8 mark, CR", utf8, cr},
        {"UTF-8 mark, mixed", utf8, mixed},
        {"UTF-16LE mark, CR LF", utf16le, crlf},
        {"UTF-16LE mark, LF", utf16le, lf},
        {"UTF-16LE mark, CR", utf16le, cr},
        {"UTF-16BE mark, CR LF", utf16be, crlf},
    };
    const std::string hash = "$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2g";
    // A comment in Chinese (注释): the encodings differ in it.
    auto file = [](const Form& form, const std::string& password, const std::string& added = {}) {
        const std::string lines[] = {"[config]", "Console=0", "Password=" + password, "; \xd7\xa2\xca\xcd", "Clear=1"};
        std::string text;
        for (std::size_t i = 0; i < 5; ++i) text += lines[i] + form.ends[i];
        if (!added.empty()) text += added + form.ends[0];
        return form.encode(text);
    };
    fs::create_directories(TempHome::path(dataFolder()));
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        TempHome::writeFile(ini(), file(form, hash));
        EXPECT_EQ(settings::readIfReadable("Password"), hash);
        EXPECT_EQ(settings::read("Console"), "0");
        EXPECT_EQ(settings::read("Clear"), "1");
        settings::write("Password", "");
        EXPECT_EQ(TempHome::readFile(ini()), file(form, ""));
        settings::write("Password", hash);
        EXPECT_EQ(TempHome::readFile(ini()), file(form, hash));
        settings::write("Extra", "1");
        EXPECT_EQ(TempHome::readFile(ini()), file(form, hash, "Extra=1"));
    }
}

// A settings file that is there but cannot be read gives no value at all, ends at once, and is
// never replaced: it may hold a password.
TEST_F(SettingsFileTest, UnreadableFileIsNeverTakenForAMissingOne) {
    const std::string head = "[config]\r\nPassword=x\r\n";
    for (const OddFileCase& odd : kOddFiles) {
        SCOPED_TRACE(odd.what);
        makeOddFile(odd.kind, ini(), head);
        EXPECT_EQ(finishesPromptly(odd.what, [] { return settings::readIfReadable("Password"); }), std::nullopt);
        EXPECT_EQ(finishesPromptly(odd.what, [] { return settings::read("Clear", "0"); }), "0");
        finishesPromptly(odd.what, [] { settings::write("Password", ""); });
        EXPECT_TRUE(oddFileStays(odd.kind, ini()));
    }
    const std::pair<const char*, std::string> undecodable[] = {
        {"UTF-8 mark, bytes that are not", "\xEF\xBB\xBF" + head + "Console=\xC3\r\n"},
        {"UTF-16LE mark, odd length", std::string("\xFF\xFE[\0c\0", 7)},
    };
    for (const auto& [what, bytes] : undecodable) {
        SCOPED_TRACE(what);
        fs::remove_all(TempHome::path(ini()));
        TempHome::writeFile(ini(), bytes);
        EXPECT_EQ(settings::readIfReadable("Password"), std::nullopt);
        settings::write("Password", "");
        EXPECT_EQ(TempHome::readFile(ini()), bytes);
    }
    // A missing file is no such case: it reads as absent.
    fs::remove_all(TempHome::path(ini()));
    EXPECT_EQ(settings::readIfReadable("Password", "none"), "none");
}

#ifndef _WIN32
// The process dies in the middle of writing (its file size limit is hit): the old file is intact.
// POSIX only: it needs fork and a file size limit.
TEST_F(SettingsFileTest, DyingMidWriteLeavesTheOldFile) {
    const std::string old = "[config]\r\nPassword=old\r\nClear=1\r\n";
    TempHome::writeFile(ini(), old);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        settings::write("Password", std::string(1 << 20, 'x'));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the write was expected to be cut off";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(TempHome::readFile(ini()), old);
    EXPECT_EQ(settings::read("Password"), "old");
}
#endif

}  // namespace
