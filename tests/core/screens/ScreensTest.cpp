// The windows' logic without a window: the settings form, its link's keys and the one rule for a
// flag, the texts' colours, the host list's state, the main screen's start-up and commands, and
// the message catalogue. Real files in
// a program folder and HOME of the test's own; the front-end is a recording fake.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../hosts/HostsFixture.h"
#include "ScriptedDialogs.h"
#include "base/Messages.h"
#include "cleanup/TraceCleaner.h"
#include "platform/ProgramFolder.h"
#include "screens/AboutScreen.h"
#include "screens/MainScreen.h"
#include "screens/SettingsForm.h"
#include "settings/SettingsFile.h"

namespace {

namespace fs = std::filesystem;

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class FakeSettingsView : public SettingsView {
public:
    bool isChecked(SettingsBox box) const override { return checked.count(box) != 0 && checked.at(box); }
    void setChecked(SettingsBox box, bool on) override { checked[box] = on; }
    void hideChangeLink() override { linkHidden = true; }
    void closeModal(bool saved) override { closed.push_back(saved); }

    std::map<SettingsBox, bool> checked;
    bool linkHidden = false;
    std::vector<bool> closed;
};

class Screens : public ::testing::Test {
protected:
    std::string data(const std::string& name) const { return program.folder() + "/data/" + name; }
    ProgramFolder program;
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
    appPaths().defaultRdpPath = defaultRdp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string ini = "[config]\r\n";
        if (c.stored) ini += std::string("Console=") + c.stored + "\r\nClear=" + c.stored + "\r\n";
        writeFile(data("set.ini"), ini);

        ScriptedDialogs dialogs;
        FakeSettingsView view;
        SettingsForm form(view, dialogs);
        form.onCreated();
        EXPECT_EQ(view.isChecked(SettingsBox::Console), c.on);
        EXPECT_EQ(view.isChecked(SettingsBox::Clear), c.on);
        EXPECT_EQ(SettingsFile::isOn(SettingsFile::kConsole), c.on);

        writeFile(defaultRdp, "x");
        TraceCleaner::run({});
        EXPECT_EQ(!fs::exists(defaultRdp), view.isChecked(SettingsBox::Clear));
        EXPECT_TRUE(dialogs.shown.empty());
    }
}

// "确定" writes what the boxes show; a password is removed only when its box is unchecked and the
// window could read it; "取消" writes nothing.
TEST_F(Screens, TheFormWritesWhatItShows) {
    const std::string kept = "[config]\r\nPassword=old\r\n";
    writeFile(data("set.ini"), kept);
    ScriptedDialogs dialogs;
    FakeSettingsView view;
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
    EXPECT_EQ(SettingsFile::read("Console", "x"), "1");
    EXPECT_EQ(SettingsFile::read("Clear", "x"), "0");
    EXPECT_EQ(SettingsFile::read("Password", "x"), "");
    EXPECT_TRUE(dialogs.shown.empty());

    // Opened without a password: the link is hidden.
    FakeSettingsView second;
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
        FakeSettingsView view;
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

    FakeSettingsView view;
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
    EXPECT_EQ(SettingsFile::read("Password"), "old");
}

TEST_F(Screens, AnUnreadableSettingsFileOpensNoForm) {
    fs::create_directory(data("set.ini"));  // there, but no file to read
    ScriptedDialogs dialogs;
    EXPECT_FALSE(SettingsForm::mayOpen(dialogs));
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{platform::fromUtf8("无法读取设置文件 set.ini")});
}

class FakeListDisplay : public HostListDisplay {
public:
    void rowsReplaced(int count) override { events.push_back("rows " + std::to_string(count)); }
    void statusChanged(int row) override { events.push_back("status " + std::to_string(row)); }
    int selectedRow() const override { return selected; }
    void select(int row) override { selected = row; }

    std::vector<std::string> events;
    int selected = -1;
};

// One ping result changes one cell, and only when it changes; new rows start without statuses.
TEST(HostListState, HoldsTheRowsAndTellsTheDisplayOfEachChange) {
    FakeListDisplay display;
    HostListState state(&display);
    state.showRows({{7, "127.0.0.1", "3389", "root", "x"}, {9, "::1", "", "", ""}});
    EXPECT_EQ(display.selected, 0);
    state.setStatus(1, "3ms");
    state.setStatus(1, "3ms");
    for (int row : {-1, 2}) state.setStatus(row, "1ms");
    EXPECT_EQ(display.events, (std::vector<std::string>{"rows 2", "status 1"}));

    const std::vector<std::vector<Text>> cells = {{"127.0.0.1", "3389", "root", "x", ""}, {"::1", "", "", "", "3ms"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < HostListState::kColumns; ++c) EXPECT_EQ(state.cellText(r, c), cells[r][c]);
    EXPECT_EQ(state.cellText(2, 0), "");
    EXPECT_EQ(state.cellText(0, 5), "");

    display.selected = 5;  // a selection the rows do not have is none
    EXPECT_EQ(state.selectedRow(), -1);
    EXPECT_EQ(state.selected(), nullptr);
    display.selected = 1;
    EXPECT_EQ(state.selected()->id, 9);

    state.showRows({});
    EXPECT_EQ(display.selected, -1);
    EXPECT_EQ(state.rowCount(), 0);

    const char* captions[] = {"主机地址", "端口", "登录帐户", "摘要", "网络状态"};
    for (int c = 0; c < HostListState::kColumns; ++c)
        EXPECT_EQ(HostListState::caption(c), platform::fromUtf8(captions[c]));
}

class FakeMainView : public MainView {
public:
    void setTitle(const Text& text) override { title = text; }
    void fitBanner(int height) override { bannerHeight = height; }
    void setPingPeriod(int milliseconds) override { periods.push_back(milliseconds); }
    void openModal(ModalWindow window) override {
        opened.push_back(window == ModalWindow::Settings ? "settings" : "about");
    }

    Text title;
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
        home = platform::toUtf8(*platform::dataHome(*platform::programFolder())) + "/data";
        fs::create_directories(home);
    }
    std::string home;
    FakeMainView view;
    FakeListDisplay display;
    SameThread gui;
    ScriptedDialogs dialogs;
    BlockingWait busy;
};

TEST_F(StartUp, FillsTheListAndStartsTheFirstSweepAtOnce) {
    MainScreen screen(view, gui, dialogs);
    screen.hostList().setDisplay(&display);
    screen.onCreated(busy);
    EXPECT_EQ(view.title, platform::fromUtf8("Corvalt终端服务管理器1.00"));
    EXPECT_EQ(view.bannerHeight, 90);
    EXPECT_EQ(view.periods, (std::vector<int>{PingMonitor::kRearmPeriodMs, MainScreen::kFirstPingPeriodMs}));
    EXPECT_FALSE(screen.refusedAtStartup());
    EXPECT_TRUE(fs::exists(home + "/data.mdb"));  // the carried database, empty
    EXPECT_EQ(display.events, std::vector<std::string>{"rows 0"});
    EXPECT_EQ(display.selected, -1);

    ClientWait client;
    screen.run(MainCommand::Settings, busy, client);
    screen.run(MainCommand::About, busy, client);
    screen.run(MainCommand::DeleteHost, busy, client);
    EXPECT_EQ(view.opened, (std::vector<std::string>{"settings", "about"}));
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{messages().pleaseSelectHost});

    screen.onDestroying();
    screen.onDestroying();
    EXPECT_EQ(screen.pingMonitor(), nullptr);
    EXPECT_EQ(view.periods.back(), 0);
    screen.onTick();  // no sweep after the window's end
}

TEST_F(StartUp, ARefusedGateStopsItAndTheTimer) {
    writeFile(home + "/set.ini", "[config]\r\nPassword=secret\r\n");
    dialogs.answers.push_back({true, "wrong"});
    MainScreen screen(view, gui, dialogs);
    screen.hostList().setDisplay(&display);
    screen.onCreated(busy);
    EXPECT_TRUE(screen.refusedAtStartup());
    EXPECT_EQ(view.periods.back(), 0);
    EXPECT_FALSE(fs::exists(home + "/data.mdb"));  // nothing after the gate ran
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{messages().wrongPassword});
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
