// The password flows through the scripted dialogs against a real "set.ini": what is asked, what is
// said, what the settings form's password box and window go through, and what "Password" holds
// afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "PasswordFixture.h"
#include "PlainSettingsView.h"
#include "ScriptedDialogs.h"
#include "base/AppPaths.h"
#include "platform/Codepage.h"
#include "platform/OddFiles.h"
#include "platform/TempHome.h"
#include "screens/SettingsForm.h"
#include "settings/ProgramPassword.h"
#include "settings/SettingsFile.h"

using namespace password_fixture;

namespace {

// The flag tells a dismissed entry from typed(""), an accepted one without text. The start-up gate
// refuses both with the same message, but the settings form goes by the difference: cancelling the
// old password ends the flow silently, while an empty entry counts as a wrong one.
const Dialogs::Input kCancel{false, {}};
Dialogs::Input typed(const Text& text) { return {true, text}; }

// set.ini as Windows editors save it: with a UTF-8 or a UTF-16LE byte-order mark.
std::string utf8Marked(const std::string& text) { return "\xEF\xBB\xBF" + platform::toUtf8(text); }
// The mark takes two bytes and each UTF-16 unit two more, so the result has an even length. The
// odd-length case further down relies on that when it adds a single byte.
std::string utf16Marked(const std::string& text) {
    return "\xFF\xFE" + platform::utf16ToLeBytes(platform::toUtf16(text));
}

// What "Password" should hold after a flow.
struct Stored {
    // Unchanged asks for the same bytes in set.ini as before the flow and ignores `password`.
    // HashOf asks for a hash that verifies against it. Unchanged is the default, so kUnchanged{}
    // needs no arguments.
    enum Kind { Unchanged, HashOf } kind = Unchanged;
    Text password;
};
const Stored kUnchanged{};
Stored hashOf(const Text& password) { return {Stored::HashOf, password}; }

// Points the program's global paths at a temporary folder and supplies the two checks shared by
// the flows: what was asked and what is stored. GoogleTest builds a new fixture for each TEST_F,
// but the rows inside one test share its folder, so each row has to set up set.ini again.
class ProgramPasswordTest : public ::testing::Test {
protected:
    void SetUp() override {
        appPaths().programFolder = Path(home_.root() + "/program");
        appPaths().dataHome = Path(appPaths().programFolder);
        // The data folder has to exist beforehand: settings::write creates set.ini but not its
        // folder, and without the folder a flow that should store a hash would write nothing.
        std::filesystem::create_directories(home_.root() + "/program/data");
    }
    std::string ini() const { return home_.root() + "/program/data/set.ini"; }
    void writeIni(const std::string& bytes) const { TempHome::writeFile(ini(), bytes); }

    // The file as it was before the flow, for the "unchanged" rows.
    void expectStored(const Stored& expected, const std::string& before) const {
        // The unchanged case compares raw bytes, so a rewrite with an equal value but other blanks
        // or line ends fails too. It uses EXPECT_TRUE because EXPECT_EQ would print both files,
        // with the "Password" line. The hash case reads through settings::read, which also handles
        // a file in UTF-16.
        const std::string after = TempHome::readFile(ini());
        if (expected.kind == Stored::Unchanged)
            EXPECT_TRUE(after == before) << "set.ini was rewritten";
        else
            EXPECT_TRUE(isHashOf(settings::read("Password"), expected.password))
                << "\"Password\" is not the hash of the expected password";
    }

    // Returns the texts of the entry dialogs in the order shown. Messages are skipped here and
    // compared separately through dialogs.messages(), so the order between a prompt and a message
    // is not checked.
    static std::vector<Text> prompts(const ScriptedDialogs& dialogs) {
        std::vector<Text> out;
        for (const auto& shown : dialogs.shown) {
            if (shown.isMessage) continue;
            // Every entry is masked and starts empty.
            EXPECT_TRUE(shown.masked);
            EXPECT_TRUE(shown.initial.empty());
            out.push_back(shown.text);
        }
        return out;
    }

    TempHome home_;
};

TEST_F(ProgramPasswordTest, StartUpGate) {
    // The line in the file becomes "Password=p=w 密", so the name has to end at the first equals
    // sign. Split at the last one, the value would be "w 密" and the right entry would be refused.
    const Text legacyOdd = gbk("p=w 密");  // an equals sign, a blank, CP936 bytes
    struct Row {
        const char* name;
        std::string ini;  // empty: no file
        // Empty means that the gate must show nothing at all, not that the user gives no answer.
        std::vector<Dialogs::Input> answers;
        bool passes;
        Stored stored;
    };
    // kOld is eight bytes: "Old-" and two double-byte characters. substr(4) drops the ASCII part,
    // so "old-" before it differs from the password in one letter's case. substr(0, 5) stops in
    // the middle of the first Chinese character, so a proper prefix, even one of half a character,
    // must not match. Rows with a hash leave the file alone; a password in the clear is replaced
    // by its hash after the right entry, and after no other.
    const std::vector<Row> rows = {
        {"no file", "", {}, true, kUnchanged},
        {"empty value", "[config]\r\nPassword=\r\n", {}, true, kUnchanged},
        {"right", "[config]\r\nPassword=" + kOldHash + "\r\n", {typed(kOld)}, true, kUnchanged},
        {"other letter case",
         "[config]\r\nPassword=" + kOldHash + "\r\n",
         {typed("old-" + kOld.substr(4))},
         false,
         kUnchanged},
        {"cancelled", "[config]\r\nPassword=" + kOldHash + "\r\n", {kCancel}, false, kUnchanged},
        {"empty entry", "[config]\r\nPassword=" + kOldHash + "\r\n", {typed("")}, false, kUnchanged},
        {"older file, right",
         "[config]\r\nConsole=1\r\nPassword=" + kOld + "\r\nClear=0\r\n",
         {typed(kOld)},
         true,
         hashOf(kOld)},
        {"older file, odd text",
         "[config]\r\nPassword=" + legacyOdd + "\r\n",
         {typed(legacyOdd)},
         true,
         hashOf(legacyOdd)},
        {"older file, longer entry", "[config]\r\nPassword=" + kOld + "\r\n", {typed(kOld + " ")}, false, kUnchanged},
        {"older file, shorter entry",
         "[config]\r\nPassword=" + kOld + "\r\n",
         {typed(kOld.substr(0, 5))},
         false,
         kUnchanged},
        {"older file, cancelled", "[config]\r\nPassword=" + kOld + "\r\n", {kCancel}, false, kUnchanged},
        // The file's encoding and line ends never switch the password off.
        {"UTF-8 mark", utf8Marked("[config]\r\nPassword=" + kOldHash + "\r\n"), {typed(kOld)}, true, kUnchanged},
        {"UTF-8 mark, cancelled", utf8Marked("[config]\nPassword=" + kOldHash + "\n"), {kCancel}, false, kUnchanged},
        {"UTF-16LE mark", utf16Marked("[config]\r\nPassword=" + kOldHash + "\r\n"), {typed(kOld)}, true, kUnchanged},
        {"UTF-16LE mark, cancelled",
         utf16Marked("[config]\r\nPassword=" + kOldHash + "\r\n"),
         {kCancel},
         false,
         kUnchanged},
        {"CR alone", "[config]\rPassword=" + kOldHash + "\r", {typed("")}, false, kUnchanged},
        // Windows reads a value up to a NUL byte: what follows one is no part of the hash.
        {"NUL after the hash, right",
         "[config]\r\nPassword=" + kOldHash + std::string(1, '\0') + "x\r\n",
         {typed(kOld)},
         true,
         kUnchanged},
        {"older file, UTF-16LE mark, right",
         utf16Marked("[config]\r\nConsole=1\r\nPassword=" + kOld + "\r\nClear=0\r\n"),
         {typed(kOld)},
         true,
         hashOf(kOld)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the previous row's file. A row with an empty `ini` writes none, and would
        // otherwise run against what the row before it left.
        std::filesystem::remove(ini());
        if (!row.ini.empty()) writeIni(row.ini);
        const std::string before = TempHome::readFile(ini());
        ScriptedDialogs dialogs;
        dialogs.answers.assign(row.answers.begin(), row.answers.end());

        EXPECT_EQ(password::checkAtStartup(dialogs), row.passes);

        const std::vector<Text> asked = prompts(dialogs);
        if (row.answers.empty()) {
            EXPECT_TRUE(dialogs.shown.empty());
        } else {
            // Exactly one prompt is expected, for wrong entries too: the gate does not ask a
            // second time.
            EXPECT_EQ(asked, std::vector<Text>{gbk("请输入管理密码")});
            EXPECT_EQ(dialogs.shown.front().title, gbk("请输入密码"));
        }
        // A cancelled prompt gets the same message as a wrong entry, and a pass says nothing.
        EXPECT_EQ(dialogs.messages(), row.passes ? std::vector<Text>{} : std::vector<Text>{gbk("密码错误")});
        expectStored(row.stored, before);
        // Looking for a password must not create the file.
        if (row.ini.empty()) {
            EXPECT_FALSE(std::filesystem::exists(ini()));
        }
        // A rewritten file keeps its byte-order mark.
        if (row.ini.starts_with("\xFF\xFE")) {
            // expectStored decodes the file before it looks at the hash, so it would not notice a
            // change of encoding. This looks at the raw bytes, which matters for the UTF-16LE row
            // whose password is replaced by a hash.
            EXPECT_TRUE(TempHome::readFile(ini()).starts_with("\xFF\xFE"));
        }
        if (row.stored.kind == Stored::HashOf) {
            // Only "Password" moved; the next start asks against the hash.
            const bool consoleOn = row.ini.find("Console=1") != std::string::npos ||
                                   row.ini.find(platform::utf16ToLeBytes(u"Console=1")) != std::string::npos;
            // In UTF-16LE a zero byte follows each ASCII letter, so the plain search for
            // "Console=1" finds nothing there; consoleOn therefore tries both spellings. Rows
            // without the key expect the empty text.
            EXPECT_EQ(settings::read("Console"), consoleOn ? "1" : "");
            ScriptedDialogs again;
            // The same entry has to open the program after the replacement, or the first
            // successful start would lock the user out of the next.
            again.answers = {typed(row.stored.password)};
            EXPECT_TRUE(password::checkAtStartup(again));
            EXPECT_TRUE(again.messages().empty());
        }
    }
}

// A settings file that is there but cannot be read may hold a password: the gate asks nothing, says
// so, and the program does not start. The file stays as it was. So does a hash that no password
// opens: cut short, damaged or asking for more than the bounds, it is no password in the clear
// either, and the user is not told that the password was wrong.
TEST_F(ProgramPasswordTest, StartUpGateRefusesASettingsFileItCannotRead) {
    // The hash in this file is a good one, so a refusal in the two later loops comes from the
    // state of the file and not from its password.
    const std::string stored = "[config]\r\nPassword=" + kOldHash + "\r\n";
    const std::vector<Text> cannotStart = {gbk("无法读取设置文件 set.ini，程序无法启动")};
    // All three begin like a hash but cannot be used as one. A whole string has 97 characters: 31
    // up to the salt, 22 of salt, a "$" and 43 of hash. Cut at 40, it keeps 9 characters of the
    // salt. The last is well formed and made from "x", but its t=17 is one past the bound of 16.
    const Text unusable[] = {
        "$argon2id$v=19$not-a-hash",
        kOldHash.substr(0, 40),
        "$argon2id$v=19$m=8,t=17,p=1$lyWhHWJxYc1rEmBTy8LyYw$FmPJZN5oabpyASe6PzPO+zXWAjU+qZrlnaBQuY+6Fo4",  // "x"
    };
    for (const Text& hash : unusable) {
        SCOPED_TRACE(hash);
        writeIni("[config]\r\nPassword=" + hash + "\r\n");
        const std::string before = TempHome::readFile(ini());
        ScriptedDialogs dialogs;
        // Entries that would open the gate if it did ask: the stored text itself, should it be
        // taken for a password in the clear, and the passwords behind the hashes. The empty prompt
        // list below shows that none was used.
        dialogs.answers = {typed(hash), typed("x"), typed(kOld)};
        EXPECT_FALSE(password::checkAtStartup(dialogs));
        EXPECT_TRUE(prompts(dialogs).empty());
        EXPECT_EQ(dialogs.messages(), cannotStart);
        EXPECT_EQ(TempHome::readFile(ini()), before);
    }
    for (const OddFileCase& odd : kOddFiles) {
        SCOPED_TRACE(odd.what);
        makeOddFile(odd.kind, ini(), stored);
        ScriptedDialogs dialogs;
        EXPECT_FALSE(finishesPromptly(odd.what, [&] { return password::checkAtStartup(dialogs); }));
        EXPECT_TRUE(prompts(dialogs).empty());
        EXPECT_EQ(dialogs.messages(), cannotStart);
        EXPECT_TRUE(oddFileStays(odd.kind, ini()));
    }
    // The byte FF occurs nowhere in valid UTF-8. It stands in a comment line after an intact
    // "Password" line, so one bad byte anywhere makes the whole file unreadable, not just its own
    // line. In the second case the added "\n" is one byte, which leaves half a UTF-16 unit at the
    // end.
    const std::pair<const char*, std::string> undecodable[] = {
        {"UTF-8 mark, bytes that are not", "\xEF\xBB\xBF" + stored + "; \xff\r\n"},
        {"UTF-16LE mark, odd length", utf16Marked(stored) + "\n"},
    };
    for (const auto& [what, bytes] : undecodable) {
        SCOPED_TRACE(what);
        // remove_all and not remove, because the loop above leaves an odd file at this path, and
        // remove fails on a folder that is not empty.
        std::filesystem::remove_all(ini());
        writeIni(bytes);
        ScriptedDialogs dialogs;
        EXPECT_FALSE(password::checkAtStartup(dialogs));
        EXPECT_TRUE(prompts(dialogs).empty());
        EXPECT_EQ(dialogs.messages(), cannotStart);
        EXPECT_EQ(TempHome::readFile(ini()), bytes);
    }
}

// Runs the form's handler for a click on the password box. The box ends up checked just in the
// rows that store a new hash; a cancel, a mismatch or two empty entries uncheck it and leave the
// file alone.
TEST_F(ProgramPasswordTest, Enabling) {
    const Text enter = gbk("请输入该软件使用密码"), again = gbk("请再次输入该软件使用密码");
    const Text mismatch = gbk("两次输入不同，密码设置失败");
    struct Row {
        const char* name;
        bool storedBefore;  // kOldHash is stored
        bool boxNow;        // the box's state after the user's click
        std::vector<Dialogs::Input> answers;
        // The entry texts expected, in order. A list shorter than two shows where the flow stops:
        // after a first cancel there is no second question.
        std::vector<Text> prompts;
        std::vector<Text> messages;
        bool boxAfter;
        Stored stored;
    };
    const Text abc = gbk("abc密");
    // The box and the stored value are separate. Unchecking it, or cancelling with a hash already
    // stored, leaves the box off and kOldHash in the file; this handler does not erase it.
    const std::vector<Row> rows = {
        {"unchecked by the user", true, false, {}, {}, {}, false, kUnchanged},
        {"two equal entries", false, true, {typed(abc), typed(abc)}, {enter, again}, {}, true, hashOf(abc)},
        {"replaces a stored one, no old asked",
         true,
         true,
         {typed(abc), typed(abc)},
         {enter, again},
         {},
         true,
         hashOf(abc)},
        {"entries differ", false, true, {typed(abc), typed(abc + "d")}, {enter, again}, {mismatch}, false, kUnchanged},
        {"entries differ in case",
         false,
         true,
         {typed("Abc"), typed("abc")},
         {enter, again},
         {mismatch},
         false,
         kUnchanged},
        {"both empty", false, true, {typed(""), typed("")}, {enter, again}, {}, false, kUnchanged},
        {"first cancelled", true, true, {kCancel}, {enter}, {}, false, kUnchanged},
        {"second cancelled", false, true, {typed(abc), kCancel}, {enter, again}, {}, false, kUnchanged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows with nothing stored start without a file, so the row with two equal entries also
        // covers set.ini being created.
        std::filesystem::remove(ini());
        if (row.storedBefore) writeIni("[config]\r\nPassword=" + kOldHash + "\r\n");
        const std::string before = TempHome::readFile(ini());
        ScriptedDialogs dialogs;
        dialogs.answers.assign(row.answers.begin(), row.answers.end());
        PlainSettingsView view;
        // The box gets its new state before the handler runs, since a click has already switched
        // it by then. The handler has to undo that itself when no password is set.
        view.checked[SettingsBox::Password] = row.boxNow;
        SettingsForm form(view, dialogs);

        form.onPasswordBoxClicked();

        EXPECT_EQ(prompts(dialogs), row.prompts);
        for (const auto& shown : dialogs.shown) EXPECT_TRUE(shown.title.empty());
        EXPECT_EQ(dialogs.messages(), row.messages);
        EXPECT_EQ(view.isChecked(SettingsBox::Password), row.boxAfter);
        // No outcome of this flow closes the settings window, unlike a wrong old password in the
        // next test.
        EXPECT_TRUE(view.closed.empty());
        expectStored(row.stored, before);
    }
}

// Runs the change link: the old password is asked and checked first, then the new one twice. A
// failed check of the old one ends the flow with a message and closes the window; trouble with the
// new one leaves it open for another try.
TEST_F(ProgramPasswordTest, Changing) {
    const Text enter = gbk("请输入该软件使用密码"), fresh = gbk("请输入新密码"), again = gbk("请再次输入新密码");
    const Text n1 = gbk("新-1"), n2 = gbk("新-2");
    struct Row {
        const char* name;
        // A hash, or the password in the clear for the "older file" rows. Both must be accepted as
        // the old password, and a change stores a hash in either case.
        Text storedBefore;  // "Password"
        bool boxBefore;
        std::vector<Dialogs::Input> answers;
        std::vector<Text> prompts;
        std::vector<Text> messages;
        bool boxAfter;
        bool closed;
        Stored stored;
    };
    // Success does not touch the box: it stays unchecked where it was unchecked before. Two empty
    // new entries do uncheck it, with a message of their own, but the flow leaves the stored hash
    // in the file. The damaged hash is cut to 40 characters; unlike the start-up gate, the form
    // still asks for the old password before it reports the file.
    const std::vector<Row> rows = {
        {"old cancelled", kOldHash, true, {kCancel}, {enter}, {}, true, false, kUnchanged},
        {"wrong old",
         kOldHash,
         true,
         {typed("old-" + kOld.substr(4))},
         {enter},
         {gbk("原密码错误")},
         true,
         true,
         kUnchanged},
        {"empty old", kOldHash, true, {typed("")}, {enter}, {gbk("原密码错误")}, true, true, kUnchanged},
        {"new cancelled", kOldHash, true, {typed(kOld), kCancel}, {enter, fresh}, {}, true, false, kUnchanged},
        {"second new cancelled",
         kOldHash,
         true,
         {typed(kOld), typed(n1), kCancel},
         {enter, fresh, again},
         {},
         true,
         false,
         kUnchanged},
        {"new entries differ",
         kOldHash,
         true,
         {typed(kOld), typed(n1), typed(n2)},
         {enter, fresh, again},
         {gbk("两次输入不同，密码未修改")},
         true,
         false,
         kUnchanged},
        {"both new empty",
         kOldHash,
         true,
         {typed(kOld), typed(""), typed("")},
         {enter, fresh, again},
         {gbk("密码为空，密码已取消")},
         false,
         false,
         kUnchanged},
        {"changed",
         kOldHash,
         true,
         {typed(kOld), typed(n1), typed(n1)},
         {enter, fresh, again},
         {gbk("密码修改成功！")},
         true,
         false,
         hashOf(n1)},
        {"changed with the box unchecked",
         kOldHash,
         false,
         {typed(kOld), typed(n1), typed(n1)},
         {enter, fresh, again},
         {gbk("密码修改成功！")},
         false,
         false,
         hashOf(n1)},
        {"older file",
         kOld,
         true,
         {typed(kOld), typed(n1), typed(n1)},
         {enter, fresh, again},
         {gbk("密码修改成功！")},
         true,
         false,
         hashOf(n1)},
        {"older file, wrong old",
         kOld,
         true,
         {typed(kOld + "x")},
         {enter},
         {gbk("原密码错误")},
         true,
         true,
         kUnchanged},
        // The file is at fault, not the entry.
        {"damaged hash",
         kOldHash.substr(0, 40),
         true,
         {typed(kOld)},
         {enter},
         {gbk("无法读取设置文件 set.ini")},
         true,
         true,
         kUnchanged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // "Password" stands between two other keys, so a rewrite that spoils the line before or
        // after it shows in the reads of "Console" and "Clear" at the end. Each row writes the
        // whole file, so nothing has to be removed first.
        writeIni("[config]\r\nConsole=0\r\nPassword=" + row.storedBefore + "\r\nClear=0\r\n");
        const std::string before = TempHome::readFile(ini());
        ScriptedDialogs dialogs;
        dialogs.answers.assign(row.answers.begin(), row.answers.end());
        PlainSettingsView view;
        view.checked[SettingsBox::Password] = row.boxBefore;
        SettingsForm form(view, dialogs);

        form.onChangeLink();

        EXPECT_EQ(prompts(dialogs), row.prompts);
        for (const auto& shown : dialogs.shown) EXPECT_TRUE(shown.title.empty());
        EXPECT_EQ(dialogs.messages(), row.messages);
        EXPECT_EQ(view.isChecked(SettingsBox::Password), row.boxAfter);
        // view.closed gets one entry for each time the form closes its window. A closing row
        // expects exactly one, with the value false.
        EXPECT_EQ(view.closed, row.closed ? std::vector<bool>{false} : std::vector<bool>{});
        expectStored(row.stored, before);
        EXPECT_EQ(settings::read("Console"), "0");
        EXPECT_EQ(settings::read("Clear"), "0");
    }
}

// Each hash has a salt of its own; the empty text matches only an empty stored value.
TEST_F(ProgramPasswordTest, HashesAndMatching) {
    const Text first = password::hash(kOld);
    const Text second = password::hash(kOld);
    EXPECT_TRUE(isHashOf(first, kOld));
    EXPECT_TRUE(isHashOf(second, kOld));
    // Equal passwords give different strings, so a stored hash can be checked by verifying an
    // entry but not by hashing it again and comparing.
    EXPECT_NE(first, second);
    EXPECT_TRUE(password::isHash(kOldHash));
    // A password in the clear is not a hash. This is how a value from an older file is told from
    // one that is already converted.
    EXPECT_FALSE(password::isHash(kOld));
    EXPECT_FALSE(password::isHash(""));
    EXPECT_TRUE(password::matches("", ""));
    EXPECT_FALSE(password::matches("x", ""));
    // The stored value here is in the clear, so the comparison is direct. An empty entry must not
    // pass as a prefix of it.
    EXPECT_FALSE(password::matches("", kOld));
    // The entry is five bytes, "Old-" and a NUL, against four stored. A comparison that stops at
    // the NUL, as C strings do, would take them for equal.
    EXPECT_FALSE(password::matches(std::string("Old-\0", 5), "Old-"));
}

}  // namespace
