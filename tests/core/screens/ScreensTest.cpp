// The windows' logic without a window: the settings form, its link's keys and the one rule for a
// flag, the texts' colours, the host list's columns, the main screen's start-up, commands and close
// requests, the boxes' titles and layout, and the message catalogue. Real files in a program folder
// and HOME of the test's own; the front-end is a recording fake.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../hosts/HostsFixture.h"
#include "../settings/Argon2idVectors.h"
#include "PlainListDisplay.h"
#include "PlainSettingsView.h"
#include "ScriptedDialogs.h"
#include "base/Messages.h"
#include "cleanup/TraceCleaner.h"
#include "hosts/HostStore.h"
#include "platform/Documents.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"
#include "screens/AboutScreen.h"
#include "screens/Boxes.h"
#include "screens/MainScreen.h"
#include "screens/SettingsForm.h"
#include "settings/ProgramPassword.h"
#include "settings/SettingsFile.h"

namespace {

namespace fs = std::filesystem;

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class Screens : public ::testing::Test {
protected:
    std::string data(const std::string& name) const { return program.folder() + "/data/" + name; }
    // set.ini with these bytes, or none.
    void placeIni(const std::optional<std::string>& ini) const {
        fs::remove(data("set.ini"));
        if (ini) writeFile(data("set.ini"), *ini);
    }
    ProgramFolder program;
};

// The form as its window opens it, over set.ini as it is then.
struct OpenedForm {
    OpenedForm() { form.onCreated(); }
    ScriptedDialogs dialogs;
    PlainSettingsView view;
    SettingsForm form{view, dialogs};
};

// A box is checked exactly when the program acts on its flag. The launcher's and the cleanup's
// own tables hold the same values; here the form's boxes and the cleanup meet on each of them.
TEST_F(Screens, ABoxIsCheckedExactlyWhenTheProgramActsOnItsFlag) {
    struct Case {
        const char* name;
        const char* stored;  // null: no key
        bool on;
    };
    const Case cases[] = {{"absent", nullptr, false},
                          {"empty", "", false},
                          {"0", "0", false},
                          {"1", "1", true},
                          {"2", "2", false},
                          {"blank and 1 in quotes", "\" 1\"", false},
                          {"blank and 1 in the file", " 1", true}};
    const std::string defaultRdp = std::string(std::getenv("HOME")) + "/Default.rdp";
    appPaths().defaultRdpPath = Path(defaultRdp);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string ini = "[config]\r\n";
        if (c.stored) ini += std::string("Console=") + c.stored + "\r\nClear=" + c.stored + "\r\n";
        writeFile(data("set.ini"), ini);

        ScriptedDialogs dialogs;
        PlainSettingsView view;
        SettingsForm form(view, dialogs);
        form.onCreated();
        EXPECT_EQ(view.isChecked(SettingsBox::Console), c.on);
        EXPECT_EQ(view.isChecked(SettingsBox::Clear), c.on);
        EXPECT_EQ(settings::isOn(settings::kConsole), c.on);

        writeFile(defaultRdp, "x");
        traces::wipe({});
        EXPECT_EQ(!fs::exists(defaultRdp), view.isChecked(SettingsBox::Clear));
        EXPECT_TRUE(dialogs.shown.empty());
    }
}

// Opening reads, never writes: each flag's box is checked on "1" and nothing else (as Windows
// reads the file, without the blanks around a value), the password box on any stored password (a
// hash, or an older one in the clear), and the change link shows with it.
TEST_F(Screens, TheFormOpensAsTheFileSays) {
    struct Case {
        const char* name;
        std::optional<std::string> ini;  // nullopt: no file
        bool console, clear, password;
    };
    const Case cases[] = {
        {"no file", std::nullopt, false, false, false},
        {"both 0, no password", "[config]\r\nConsole=0\r\nClear=0\r\n", false, false, false},
        {"both 1, a hash", "[config]\r\nConsole=1\r\nClear=1\r\nPassword=" + argon2id_vectors::kOldHash, true, true,
         true},
        {"empty values", "[config]\r\nConsole=\r\nClear=\r\nPassword=\r\n", false, false, false},
        {"other texts, an older password", "[config]\r\nConsole=01\r\nClear=true\r\nPassword=0\r\n", false, false,
         true},
        {"blanks", "[config]\r\nConsole= 1\r\nClear=0 \r\n", true, false, false},
        {"one 0", "[config]\r\nConsole=1\r\nClear=0\r\n", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        placeIni(c.ini);
        OpenedForm opened;
        EXPECT_EQ(opened.view.isChecked(SettingsBox::Console), c.console);
        EXPECT_EQ(opened.view.isChecked(SettingsBox::Clear), c.clear);
        EXPECT_EQ(opened.view.isChecked(SettingsBox::Password), c.password);
        EXPECT_EQ(opened.view.linkHidden, !c.password);
        EXPECT_TRUE(opened.dialogs.shown.empty());
        EXPECT_EQ(fs::exists(data("set.ini")), c.ini.has_value());
        if (c.ini) EXPECT_EQ(TempHome::readFile(data("set.ini")), *c.ini);
    }
}

// "PortCheck": off unless "1"; "确定" writes it only when its box was changed, so that a file
// without it (the program's behaviour as before the setting) stays without it.
TEST_F(Screens, PortCheckIsWrittenOnlyWhenItsBoxChanged) {
    struct Case {
        const char* name;
        std::optional<std::string> ini;  // nullopt: no file
        bool shown, click;
        std::optional<Text> stored;  // after "确定"; nullopt: no key
    };
    const Case cases[] = {
        {"no file, untouched", std::nullopt, false, false, std::nullopt},
        {"no file, checked", std::nullopt, false, true, Text("1")},
        {"on, unchecked", "[config]\r\nPortCheck=1\r\n", true, true, Text("0")},
        {"on, untouched", "[config]\r\nPortCheck=1\r\n", true, false, Text("1")},
        {"other text, untouched", "[config]\r\nPortCheck=yes\r\n", false, false, Text("yes")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        placeIni(c.ini);
        OpenedForm opened;
        EXPECT_EQ(opened.view.isChecked(SettingsBox::PortCheck), c.shown);
        if (c.click) opened.view.setChecked(SettingsBox::PortCheck, !c.shown);
        opened.form.onOk();
        EXPECT_EQ(opened.view.closed, std::vector<bool>{true});
        EXPECT_EQ(settings::readIfReadable(settings::kPortCheck, "absent"), c.stored.value_or("absent"));
        EXPECT_EQ(settings::isOn(settings::kPortCheck), c.stored == Text("1"));
    }
}

// "确定" writes what the boxes show; a password is removed only when its box is unchecked and the
// window could read it; "取消" writes nothing.
TEST_F(Screens, TheFormWritesWhatItShows) {
    const std::string kept = "[config]\r\nPassword=old\r\n";
    writeFile(data("set.ini"), kept);
    ScriptedDialogs dialogs;
    PlainSettingsView view;
    SettingsForm form(view, dialogs);
    form.onCreated();
    EXPECT_TRUE(view.isChecked(SettingsBox::Password));
    EXPECT_FALSE(view.linkHidden);
    form.onCancel();
    EXPECT_EQ(view.closed, std::vector<bool>{false});
    EXPECT_EQ(TempHome::readFile(data("set.ini")), kept);

    view.setChecked(SettingsBox::Console, true);
    view.setChecked(SettingsBox::Password, false);
    form.onOk();
    EXPECT_EQ(view.closed, (std::vector<bool>{false, true}));
    EXPECT_EQ(settings::read("Console", "x"), "1");
    EXPECT_EQ(settings::read("Clear", "x"), "0");
    EXPECT_EQ(settings::read("Password", "x"), "");
    EXPECT_TRUE(dialogs.shown.empty());

    // Opened without a password: the link is hidden.
    PlainSettingsView second;
    SettingsForm again(second, dialogs);
    again.onCreated();
    EXPECT_TRUE(second.linkHidden);
    EXPECT_TRUE(second.isChecked(SettingsBox::Console));
}

// From the keyboard the link acts on Enter and Space as on a click, once for a key held down; it
// leaves every other key to the window.
TEST_F(Screens, TheLinkActsOnEnterAndSpaceOnce) {
    writeFile(data("set.ini"), "[config]\r\nPassword=old\r\n");
    struct Case {
        SettingsForm::Key key;
        bool repeated;
        bool taken, asks;
    };
    const Case cases[] = {{SettingsForm::Key::Enter, false, true, true},
                          {SettingsForm::Key::Space, false, true, true},
                          {SettingsForm::Key::Enter, true, true, false},
                          {SettingsForm::Key::Space, true, true, false},
                          {SettingsForm::Key::Other, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key) * 2 + c.repeated);
        ScriptedDialogs dialogs;  // the old password's box is cancelled
        PlainSettingsView view;
        SettingsForm form(view, dialogs);
        form.onCreated();
        EXPECT_EQ(SettingsForm::linkTakes(c.key), c.taken);
        form.onLinkKey(c.key, c.repeated);
        EXPECT_EQ(dialogs.shown.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(dialogs.shown[0].text, messages().enterPassword);
        }
        EXPECT_TRUE(view.closed.empty());
    }
}

// A set.ini that cannot be written (here: its folder gone) is said to be so: the window stays
// open, and a password that could not be stored is never shown as set nor said to be changed.
TEST_F(Screens, WhatCannotBeSavedIsSaidAndNeverShownAsSaved) {
    const std::string folder = program.folder() + "/data";
    const std::string away = program.folder() + "/away";
    const Text notSaved = platform::fromUtf8("无法保存设置文件 set.ini，设置未更改");

    // Dialogs that take the folder away when the n-th input box opens.
    class Dialogs : public ScriptedDialogs {
    public:
        Input input(const Text& prompt, const Text& title, const Text& initial, bool masked) override {
            if (++inputs == awayAt) fs::rename(from, to);
            return ScriptedDialogs::input(prompt, title, initial, masked);
        }
        int inputs = 0, awayAt = 0;
        std::string from, to;
    } dialogs;
    dialogs.from = folder;
    dialogs.to = away;

    PlainSettingsView view;
    SettingsForm form(view, dialogs);
    form.onCreated();
    fs::rename(folder, away);
    view.setChecked(SettingsBox::Clear, true);
    form.onOk();
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{notSaved});
    EXPECT_TRUE(view.closed.empty());

    // Setting a password: both entries agree, but it cannot be stored.
    view.setChecked(SettingsBox::Password, true);
    dialogs.answers = {{true, "pw"}, {true, "pw"}};
    form.onPasswordBoxClicked();
    EXPECT_FALSE(view.isChecked(SettingsBox::Password));
    EXPECT_EQ(dialogs.messages(), (std::vector<Text>{notSaved, notSaved}));
    fs::rename(away, folder);
    EXPECT_FALSE(fs::exists(data("set.ini")));

    // Changing it: the old one is right, the folder goes before the new one is written.
    writeFile(data("set.ini"), "[config]\r\nPassword=old\r\n");
    dialogs.shown.clear();
    dialogs.inputs = 0;
    dialogs.awayAt = 3;
    dialogs.answers = {{true, "old"}, {true, "new"}, {true, "new"}};
    form.onChangeLink();
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{notSaved});
    fs::rename(away, folder);
    EXPECT_EQ(settings::read("Password"), "old");
}

TEST_F(Screens, AnUnreadableSettingsFileOpensNoForm) {
    fs::create_directory(data("set.ini"));  // there, but no file to read
    ScriptedDialogs dialogs;
    EXPECT_FALSE(SettingsForm::mayOpen(dialogs));
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{platform::fromUtf8("无法读取设置文件 set.ini")});
}

// The list's columns, left to right: the header's captions and the design's widths.
TEST(MainScreenLayout, HostColumns) {
    const char* captions[] = {"主机地址", "端口", "登录帐户", "摘要", "网络状态"};
    const int widths[] = {100, 50, 100, 100, 60};
    for (int c = 0; c < HostListState::kColumns; ++c) {
        EXPECT_EQ(MainScreen::layout().hostColumns[c].caption, platform::fromUtf8(captions[c]));
        EXPECT_EQ(MainScreen::layout().hostColumns[c].width, widths[c]);
    }
}

// A larger window gives its extra width and height to the host group and its list, the buttons'
// row stays under the list; the designed size is the smallest, and gives the design's bounds.
TEST(MainScreenLayout, GrowsWithTheWindow) {
    const MainScreen::Layout& designed = MainScreen::layout();
    struct Case {
        int width, height;        // asked for
        int wider, taller;        // what the group and the list gain
    } cases[] = {
        {462, 348, 0, 0}, {300, 200, 0, 0}, {0, 0, 0, 0}, {1000, 348, 538, 0},
        {462, 700, 0, 352}, {1920, 1080, 1458, 732}, {400, 900, 0, 552},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const MainScreen::Placed placed = MainScreen::layoutFor(c.width, c.height);
        EXPECT_EQ(placed.clientWidth, designed.clientWidth + c.wider);
        EXPECT_EQ(placed.clientHeight, designed.clientHeight + c.taller);
        const Bounds& group = designed.hostGroup.bounds;
        EXPECT_EQ(placed.hostGroup, (Bounds{group.left, group.top, group.width + c.wider, group.height + c.taller}));
        const Bounds& list = designed.hostList;
        EXPECT_EQ(placed.hostList, (Bounds{list.left, list.top, list.width + c.wider, list.height + c.taller}));
        // Nothing leaves the client area above the status bar, the list's margins are kept.
        EXPECT_EQ(placed.hostGroup.left + placed.hostGroup.width, placed.clientWidth - 6);
        EXPECT_LE(placed.hostGroup.top + placed.hostGroup.height, placed.clientHeight - designed.statusBarHeight);
        EXPECT_EQ(placed.hostGroup.width - placed.hostList.width, group.width - list.width);
        for (std::size_t i = 0; i < placed.buttons.size(); ++i) {
            const Bounds& button = designed.buttons[i].control.bounds;
            EXPECT_EQ(placed.buttons[i], (Bounds{button.left, button.top + c.taller, button.width, button.height}));
            // Under the list, inside the group.
            EXPECT_GE(placed.buttons[i].top, placed.hostList.top + placed.hostList.height);
            EXPECT_LE(placed.buttons[i].top + placed.buttons[i].height, placed.hostGroup.height);
        }
    }
}

class FakeMainView : public MainView {
public:
    void setTitle(const Text& text) override { title = text; }
    void fitBanner(int height) override { bannerHeight = height; }
    void setPingPeriod(int milliseconds) override { periods.push_back(milliseconds); }
    void openModal(ModalWindow window) override {
        opened.push_back(window == ModalWindow::Settings ? "settings" : "about");
    }
    void copyText(const Text& text) override { copied.push_back(text); }

    Text title;
    std::vector<Text> copied;
    int bannerHeight = 0;
    std::vector<int> periods;
    std::vector<std::string> opened;
};

class SameThread : public Dispatcher {
public:
    void post(std::function<void()> work) override { work(); }
};

// The start-up picks its own program folder (this test's executable) and data home (under the
// test's HOME): the files are put where it will look.
class StartUp : public Screens {
protected:
    StartUp() {
        home = platform::dataHome(*platform::programFolder())->utf8() + "/data";
        fs::create_directories(home);
    }
    std::string home;
    FakeMainView view;
    PlainListDisplay display;
    SameThread gui;
    ScriptedDialogs dialogs;
    BlockingWait busy;
};

// The list's menu: the commands that act on hosts; "复制地址" copies the selected addresses, one a
// line, in the order shown.
TEST_F(StartUp, TheListMenuCopiesTheSelectedAddresses) {
    const auto& menu = MainScreen::layout().listMenu;
    std::vector<std::string> captions;
    for (const MainScreen::MenuEntry& entry : menu) captions.push_back(platform::toUtf8(entry.caption));
    EXPECT_EQ(captions, (std::vector<std::string>{"普通登陆", "强制登陆", "删除主机", "编辑主机…", "复制地址"}));
    EXPECT_EQ(menu[2].command, MainCommand::DeleteHost);
    EXPECT_EQ(MainScreen::kListDelete, MainCommand::DeleteHost);

    MainScreen screen(view, gui, dialogs);
    screen.hostList().setDisplay(&display);
    screen.onCreated(busy);
    screen.run(MainCommand::CopyAddresses, busy);
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{messages().pleaseSelectHost});
    screen.hostList().showRows({{1, "10.0.0.1", "", "", ""}, {2, "b.example", "", "", ""}, {3, "::1", "", "", ""}});
    display.selected = 0;
    display.several = {0, 2};
    screen.run(MainCommand::CopyAddresses, busy);
    EXPECT_EQ(view.copied, std::vector<Text>{"10.0.0.1\n::1\n"});
    screen.onDestroying();
}

TEST_F(StartUp, FillsTheListAndStartsTheFirstSweepAtOnce) {
    MainScreen screen(view, gui, dialogs);
    screen.hostList().setDisplay(&display);
    screen.onCreated(busy);
    EXPECT_EQ(view.title, platform::fromUtf8("Corvalt终端服务管理器1.00"));
    EXPECT_EQ(view.bannerHeight, 90);
    EXPECT_EQ(view.periods, (std::vector<int>{PingMonitor::kRearmPeriodMs, MainScreen::kFirstPingPeriodMs}));
    EXPECT_FALSE(screen.refusedAtStartup());
    EXPECT_TRUE(fs::exists(home + "/data.mdb"));  // the carried database, empty
    EXPECT_EQ(display.refreshes, 1);
    EXPECT_EQ(display.selected, -1);

    screen.run(MainCommand::Settings, busy);
    screen.run(MainCommand::About, busy);
    screen.run(MainCommand::DeleteHost, busy);
    EXPECT_EQ(view.opened, (std::vector<std::string>{"settings", "about"}));
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{messages().pleaseSelectHost});

    screen.onDestroying();
    screen.onDestroying();
    EXPECT_EQ(screen.pingMonitor(), nullptr);
    EXPECT_EQ(view.periods.back(), 0);
    screen.onTick();  // no sweep after the window's end
}

// A database that is there but refused is said to be so once, at start-up, and kept as it was; the
// list stays empty and the start-up goes on. The kinds of refused file are the store's cases.
TEST_F(StartUp, ARefusedDatabaseIsSaidOnceAndKept) {
    const std::string database = home + "/data.mdb";
    const std::string refused(8192, 'x');
    writeFile(database, refused);
    MainScreen screen(view, gui, dialogs);
    screen.hostList().setDisplay(&display);
    screen.onCreated(busy);
    EXPECT_FALSE(screen.refusedAtStartup());
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{messages().cannotOpenHostDatabase});
    EXPECT_EQ(screen.hostList().rowCount(), 0);
    EXPECT_EQ(view.periods.back(), MainScreen::kFirstPingPeriodMs);
    EXPECT_TRUE(TempHome::readFile(database) == refused);
}

// Step 6, the gate: one attempt. Refused, nothing after it runs (no database written, no list
// filled, the timer stopped) and the window's end wipes no trace; passed, the start-up goes on.
TEST_F(StartUp, TheGateLetsThroughOrStopsEverythingAfterIt) {
    struct Row {
        const char* name;
        Text stored;  // "Password"
        bool withDatabase;
        std::optional<Text> entry;  // nullopt: the box is cancelled
        bool passes;
    };
    const Row rows[] = {
        {"no password", "", false, std::nullopt, true},
        {"right", argon2id_vectors::kOldHash, false, argon2id_vectors::kOld, true},
        {"older file, right", argon2id_vectors::kOld, true, argon2id_vectors::kOld, true},
        {"wrong case", argon2id_vectors::kOldHash, false, "OLD-" + argon2id_vectors::kOld.substr(4), false},
        {"wrong, with a database", argon2id_vectors::kOldHash, true, Text("x"), false},
        {"older file, wrong", "secret", false, Text("wrong"), false},
        {"cancelled", argon2id_vectors::kOldHash, false, std::nullopt, false},
    };
    const std::string database = home + "/data.mdb";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(database);
        writeFile(home + "/set.ini", "[config]\r\nClear=1\r\nPassword=" + row.stored + "\r\n");
        if (row.withDatabase) {
            HostStore::ensureDatabase(Path(database));
            HostRecord host;
            host.host = "127.0.0.1";
            ASSERT_EQ(HostStore(Path(database)).add(host).failure, HostStore::Failure::None);
        }
        const std::string before = TempHome::readFile(database);
        FakeMainView mainView;
        PlainListDisplay listDisplay;
        ScriptedDialogs boxes;
        if (!row.stored.empty()) boxes.answers.push_back({row.entry.has_value(), row.entry.value_or(Text())});

        MainScreen screen(mainView, gui, boxes);
        screen.hostList().setDisplay(&listDisplay);
        screen.onCreated(busy);

        EXPECT_EQ(boxes.shown.size() - boxes.messages().size(), row.stored.empty() ? 0u : 1u);
        EXPECT_EQ(screen.refusedAtStartup(), !row.passes);
        if (row.passes) {
            EXPECT_TRUE(boxes.messages().empty());
            EXPECT_TRUE(fs::exists(database));
            EXPECT_EQ(screen.hostList().rowCount(), row.withDatabase ? 1 : 0);
            EXPECT_EQ(mainView.periods.back(), MainScreen::kFirstPingPeriodMs);
        } else {
            EXPECT_EQ(boxes.messages(), std::vector<Text>{messages().wrongPassword});
            EXPECT_EQ(fs::exists(database), row.withDatabase);
            EXPECT_TRUE(TempHome::readFile(database) == before);
            EXPECT_EQ(listDisplay.refreshes, 0);
            EXPECT_EQ(mainView.periods.back(), 0);
        }
        // An older password in the clear becomes its hash once the gate has passed; else it stays.
        const Text stored = settings::read(settings::kPassword);
        if (row.passes && !row.stored.empty() && !password::isHash(row.stored))
            EXPECT_TRUE(password::isHash(stored) && password::matches(*row.entry, stored));
        else
            EXPECT_EQ(stored, row.stored);

        // The client's traces: only a program that got past the gate wipes them at its end.
        const Path trace = appPaths().defaultRdpPath;
        ASSERT_FALSE(trace.empty());
        fs::create_directories(fs::path(platform::nativePath(trace)).parent_path());
        ASSERT_TRUE(platform::writeWholeFile(trace, "x"));
        screen.onDestroying();
        EXPECT_EQ(platform::fileExists(trace), !row.passes);
    }
}

// "系统设置" asks the form first: a settings file that is there but cannot be read opens no window.
TEST_F(StartUp, SettingsOpenOnlyWhenTheFormMayOpen) {
    MainScreen screen(view, gui, dialogs);
    screen.hostList().setDisplay(&display);
    screen.onCreated(busy);
    fs::create_directory(home + "/set.ini");
    screen.run(MainCommand::Settings, busy);
    EXPECT_TRUE(view.opened.empty());
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{platform::fromUtf8("无法读取设置文件 set.ini")});
}

// The client's saved settings where this start-up looks for them; the exit cleanup deletes them
// when "Clear" is "1".
class Closing : public StartUp {
protected:
    Closing() {
        std::string documents = platform::documentsFolder().utf8();
        std::replace(documents.begin(), documents.end(), '\\', '/');
        fs::create_directories(documents);
        defaultRdp = documents + "/Default.rdp";
        writeFile(defaultRdp, "saved by the client");
    }
    void makeDatabaseWithOneHost() const {
        ASSERT_TRUE(jet::Database::create(home + "/data.mdb"));
        auto db = jet::Database::open(home + "/data.mdb");
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->insertRow(u"RD", {{u"Host", std::u16string(u"127.0.0.1")}}));
    }
    std::size_t storedHosts() const {
        auto db = jet::Database::open(home + "/data.mdb", {.writable = false});
        if (!db) return 0;
        auto rows = (*db)->rows(u"RD");
        return rows ? rows->size() : 0;
    }
    std::string defaultRdp;
};

// With nothing under way the front-end closes the window: the exit cleanup is its
// about-to-be-destroyed event's, and from the request on no box opens.
TEST_F(Closing, WithNothingUnderWayTheWindowClosesAndNoBoxOpens) {
    writeFile(home + "/set.ini", "[config]\r\nClear=1\r\n");
    MainScreen screen(view, gui, dialogs);
    screen.hostList().setDisplay(&display);
    screen.onCreated(busy);
    screen.onCloseRequested();
    EXPECT_TRUE(fs::exists(defaultRdp));

    screen.run(MainCommand::DeleteHost, busy);  // "请选择远程主机", taken as read
    fs::remove(home + "/set.ini");
    fs::create_directory(home + "/set.ini");
    screen.run(MainCommand::Settings, busy);  // "无法读取设置文件 set.ini", likewise
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(view.opened.empty());

    fs::remove(home + "/set.ini");
    writeFile(home + "/set.ini", "[config]\r\nClear=1\r\n");
    screen.onDestroying();
    EXPECT_FALSE(fs::exists(defaultRdp));
}

// A close in the middle of something ends the program there, with exit code 0 and without going
// back to it: after the database work under way, and with the exit cleanup only once the start-up
// has passed the gate.
TEST_F(Closing, InTheMiddleTheProgramEndsAtOnce) {
    enum class At { Box, Work };
    struct Case {
        const char* name;
        bool duringStartUp;  // else during "删除主机"
        bool selected;
        At at;
        bool cleanedUp, deleted;
    };
    const Case cases[] = {
        {"the start-up's password box", true, false, At::Box, false, false},
        {"a command's box", false, false, At::Box, true, false},
        {"a command's database work", false, true, At::Work, true, true},
    };
    // The front-end's boxes and wait, the armed one meeting the request from inside, as a
    // front-end's event loop would. The work starts late: a program that did not wait for it ends
    // first.
    class Meeting : public ScriptedDialogs, public BusyWait {
    public:
        void message(const Text& text) override {
            ScriptedDialogs::message(text);
            if (screen && at == At::Box) screen->onCloseRequested();
        }
        Input input(const Text& prompt, const Text& title, const Text& initial, bool masked) override {
            if (screen && at == At::Box) screen->onCloseRequested();
            return ScriptedDialogs::input(prompt, title, initial, masked);
        }
        void run(const std::function<void()>& work) override {
            if (!screen || at != At::Work) return work();
            std::thread worker([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                work();
            });
            screen->onCloseRequested();
            worker.join();
        }
        MainScreen* screen = nullptr;
        At at = At::Box;
    };
    const std::string returned = home + "/returned";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(home + "/set.ini", std::string("[config]\r\nClear=1\r\n") +
                                         (c.duringStartUp ? "Password=secret\r\n" : ""));
        fs::remove(home + "/data.mdb");
        if (!c.duringStartUp) makeDatabaseWithOneHost();
        writeFile(defaultRdp, "saved by the client");
        EXPECT_EXIT(
            {
                Meeting front;
                front.at = c.at;
                MainScreen screen(view, gui, front);
                screen.hostList().setDisplay(&display);
                if (c.duringStartUp) front.screen = &screen;
                screen.onCreated(front);
                front.screen = &screen;
                display.select(c.selected ? 0 : -1);
                            screen.run(MainCommand::DeleteHost, front);
                writeFile(returned, "");
                std::exit(1);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_FALSE(fs::exists(returned));
        EXPECT_EQ(!fs::exists(defaultRdp), c.cleanedUp);
        if (c.duringStartUp) {
            EXPECT_FALSE(fs::exists(home + "/data.mdb"));  // nothing after the gate ran
        } else {
            EXPECT_EQ(storedHosts(), c.deleted ? 0u : 1u);
        }
    }
}

// A box without a title of its own shows the program's name; the input box's parts lie inside it,
// one below the other, however many lines its prompt takes.
TEST(Boxes, TitleAndInputLayout) {
    EXPECT_EQ(platform::toUtf8(Boxes::title()), "Corvalt终端服务管理器");
    EXPECT_EQ(platform::toUtf8(Boxes::title(platform::fromUtf8("请输入密码"))), "请输入密码");

    for (int promptHeight : {0, 16, 17, 48}) {
        SCOPED_TRACE(promptHeight);
        const Boxes::InputLayout box = Boxes::inputLayout(promptHeight);
        const int below = std::max(promptHeight, 16) - 16;
        EXPECT_EQ(box.clientWidth, 312);
        EXPECT_EQ(box.clientHeight, 112 + below);
        EXPECT_EQ(box.prompt.width, Boxes::kPromptWidth);
        EXPECT_EQ(box.prompt.height, 16 + below);
        EXPECT_EQ(platform::toUtf8(box.ok.caption), "确定");
        EXPECT_EQ(platform::toUtf8(box.cancel.caption), "取消");
        const Bounds parts[] = {box.prompt, box.edit, box.ok.bounds, box.cancel.bounds};
        for (const Bounds& part : parts) {
            EXPECT_GE(part.left, 0);
            EXPECT_LE(part.left + part.width, box.clientWidth);
            EXPECT_LE(part.top + part.height, box.clientHeight);
        }
        EXPECT_LE(box.prompt.top + box.prompt.height, box.edit.top);
        EXPECT_LE(box.edit.top + box.edit.height, box.ok.bounds.top);
        EXPECT_EQ(box.ok.bounds.top, box.cancel.bounds.top);
        EXPECT_LE(box.ok.bounds.left + box.ok.bounds.width, box.cancel.bounds.left);
    }
}

// Labels take the scheme's text colour; the link is red where that reads as designed, and takes
// the scheme's link colour under high contrast or on dark windows.
TEST(Ink, OneRuleForTheLabelsAndTheLink) {
    struct Case {
        const char* name;
        ColourScheme scheme;
        std::uint32_t label, link;
    };
    const Case cases[] = {
        {"standard", {0xf0f0f0, 0x000000, 0x0066cc, false}, 0x000000, 0xff0000},
        {"high contrast black", {0x000000, 0xffffff, 0xffff00, true}, 0xffffff, 0xffff00},
        {"high contrast white", {0xffffff, 0x000000, 0x00009f, true}, 0x000000, 0x00009f},
        {"black windows, no flag", {0x000000, 0xffffff, 0xffff00, false}, 0xffffff, 0xffff00},
        {"dark grey windows", {0x31363b, 0xeff0f1, 0x1d99f3, false}, 0xeff0f1, 0x1d99f3},
        {"pale yellow windows", {0xffffe0, 0x202020, 0x0000ff, false}, 0x202020, 0xff0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inkColour(Ink::Label, c.scheme), c.label);
        EXPECT_EQ(inkColour(Ink::Link, c.scheme), c.link);
    }
}

// Every fixed text is in the code page and reads back as written.
TEST(Messages, EveryTextIsCodePage936) {
    EXPECT_EQ(messages().pleaseSelectHost, "\xc7\xeb\xd1\xa1\xd4\xf1\xd4\xb6\xb3\xcc\xd6\xf7\xbb\xfa");
    EXPECT_EQ(platform::toUtf8(messages().passwordChanged), "密码修改成功！");
    EXPECT_EQ(platform::toUtf8(AboutScreen::layout().webLine.caption), "官方网站：www.corvalt.example");
    EXPECT_EQ(platform::toUtf8(SettingsForm::layout().boxes[1].caption), "清除远程桌面记录");
    EXPECT_EQ(platform::toUtf8(MainScreen::layout().buttons[5].control.caption), "关于软件");
}

}  // namespace
