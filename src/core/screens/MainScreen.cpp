#include "screens/MainScreen.h"

#include <algorithm>
#include <cstdlib>

#include "base/Messages.h"
#include "hosts/HostCommands.h"
#include "corvalt/Version.h"
#include "screens/SettingsForm.h"
#include "screens/Startup.h"
#include "sessions/HostEditor.h"
#include "sessions/HostImporter.h"
#include "sessions/SessionLauncher.h"

namespace {

MainScreen::Button button(MainCommand command, const char* caption, int index) {
    return {command, {fromSource(caption), {8 + 72 * index, 184, 72, 24}}};
}

}  // namespace

// The start-up, a command or a box, from its start to its end.
class MainScreen::UnderWay {
public:
    explicit UnderWay(MainScreen& screen) : screen_(screen) { ++screen_.underWay_; }
    ~UnderWay() { --screen_.underWay_; }
    UnderWay(const UnderWay&) = delete;
    UnderWay& operator=(const UnderWay&) = delete;

private:
    MainScreen& screen_;
};

// The front-end's boxes: none opens once the program is asked to close, and an open one is under way.
class MainScreen::GuardedDialogs final : public Dialogs {
public:
    GuardedDialogs(MainScreen& screen, Dialogs& shown) : screen_(screen), shown_(shown) {}

    void message(const Text& text) override {
        if (screen_.closing_) return;
        UnderWay open(screen_);
        shown_.message(text);
    }
    Input input(const Text& prompt, const Text& title, const Text& initial, bool masked) override {
        if (screen_.closing_) return {};
        UnderWay open(screen_);
        return shown_.input(prompt, title, initial, masked);
    }
    bool ask(const Text& question) override {
        if (screen_.closing_) return false;
        UnderWay open(screen_);
        return shown_.ask(question);
    }
    std::optional<HostFields> editHost(const HostFields& fields) override {
        if (screen_.closing_) return {};
        UnderWay open(screen_);
        return shown_.editHost(fields);
    }

private:
    MainScreen& screen_;
    Dialogs& shown_;
};

// The front-end's wait for the database, counting the work while it runs (on whatever thread the
// front-end runs it).
class MainScreen::CountedWait final : public BusyWait {
public:
    CountedWait(MainScreen& screen, BusyWait& wait) : screen_(screen), wait_(wait) {}

    void run(const std::function<void()>& work) override {
        {
            std::lock_guard lock(screen_.workMutex_);
            ++screen_.working_;
        }
        wait_.run([&] {
            work();
            std::lock_guard lock(screen_.workMutex_);
            --screen_.working_;
            screen_.workEnded_.notify_all();
        });
    }
    void beginClient() override { wait_.beginClient(); }
    void pollClient() override { wait_.pollClient(); }
    void endClient() override { wait_.endClient(); }

private:
    MainScreen& screen_;
    BusyWait& wait_;
};

const MainScreen::Layout& MainScreen::layout() {
    static const Layout shown{
        .left = 50,
        .top = 50,
        .clientWidth = 462,
        .clientHeight = 348,
        .statusBarHeight = 20,
        .banner = {0, 0, 456, 88},
        .bannerHeight = 90,
        // The view is larger than its frame, which clips its edges.
        .advertisementFrame = {96, 8, 352, 72},
        .advertisementView = {-6, -8, 376, 112},
        .hostGroup = {fromSource("远程主机"), {8, 96, 448, 224}},
        .hostList = {8, 24, 432, 152},
        .hostColumns = {{
            {fromSource("主机地址"), 100},
            {fromSource("端口"), 50},
            {fromSource("登录帐户"), 100},
            {fromSource("摘要"), 100},
            {fromSource("网络状态"), 60},
        }},
        .buttons = {{
            button(MainCommand::NormalLogin, "普通登陆", 0),
            button(MainCommand::ForcedLogin, "强制登陆", 1),
            button(MainCommand::AddHost, "添加主机", 2),
            button(MainCommand::DeleteHost, "删除主机", 3),
            button(MainCommand::Settings, "系统设置", 4),
            button(MainCommand::About, "关于软件", 5),
        }},
        .listMenu = {{MainCommand::NormalLogin, fromSource("普通登陆")},
                     {MainCommand::ForcedLogin, fromSource("强制登陆")},
                     {MainCommand::DeleteHost, fromSource("删除主机")},
                     {MainCommand::EditHost, fromSource("编辑主机…")},
                     {MainCommand::CopyAddresses, fromSource("复制地址")}},
    };
    return shown;
}

MainScreen::Placed MainScreen::layoutFor(int clientWidth, int clientHeight) {
    const Layout& designed = layout();
    const int wider = std::max(0, clientWidth - designed.clientWidth);
    const int taller = std::max(0, clientHeight - designed.clientHeight);
    Placed placed{designed.clientWidth + wider, designed.clientHeight + taller, designed.hostGroup.bounds,
                  designed.hostList, {}};
    placed.hostGroup.width += wider;
    placed.hostGroup.height += taller;
    placed.hostList.width += wider;
    placed.hostList.height += taller;
    for (std::size_t i = 0; i < placed.buttons.size(); ++i) {
        placed.buttons[i] = designed.buttons[i].control.bounds;
        placed.buttons[i].top += taller;
    }
    return placed;
}

const Text& MainScreen::title() {
    static const Text shown = fromSource("Corvalt终端服务管理器" CORVALT_VERSION_SHOWN);
    return shown;
}

MainScreen::MainScreen(MainView& view, Dispatcher& gui, Dialogs& dialogs)
    : view_(view), dialogs_(std::make_unique<GuardedDialogs>(*this, dialogs)) {
    monitor_ = std::make_unique<PingMonitor>(
        list_, [this](int milliseconds) { view_.setPingPeriod(milliseconds); }, gui, *dialogs_);
}

MainScreen::~MainScreen() = default;

Dialogs& MainScreen::dialogs() { return *dialogs_; }

void MainScreen::onCreated(BusyWait& busy) {
    UnderWay startUp(*this);
    CountedWait counted(*this, busy);
    // The design's period runs from the window's creation; the end of the start-up shortens it.
    view_.setPingPeriod(PingMonitor::kRearmPeriodMs);
    view_.setTitle(title());
    view_.fitBanner(layout().bannerHeight);
    // The paths, the password gate, the carried database, the list: only the gate may stop it.
    if (!runStartupSequence(*dialogs_, list_, &counted)) {
        refusedAtStartup_ = true;
        view_.setPingPeriod(0);
        return;
    }
    started_ = true;
    view_.setPingPeriod(kFirstPingPeriodMs);
}

void MainScreen::onDestroying() {
    if (destroyed_) return;
    destroyed_ = true;
    view_.setPingPeriod(0);
    if (started_) runShutdown(list_);
    monitor_.reset();
}

void MainScreen::onCloseRequested() {
    closing_ = true;
    if (underWay_ > 0) endNow();
}

void MainScreen::endNow() {
    {
        std::unique_lock lock(workMutex_);
        workEnded_.wait(lock, [this] { return working_ == 0; });
    }
    onDestroying();
    // At once: no destructor and no exit routine runs while the front-end's threads and a sweep
    // under way may still touch what they would tear down.
    std::_Exit(0);
}

void MainScreen::run(MainCommand command, BusyWait& busy) {
    UnderWay running(*this);
    CountedWait counted(*this, busy);
    Dialogs& dialogs = *dialogs_;
    switch (command) {
        case MainCommand::NormalLogin:
            startNormalLogin(list_, dialogs, &counted);
            break;
        case MainCommand::ForcedLogin:
            startForcedLogin(list_, dialogs, &counted);
            break;
        case MainCommand::AddHost:
            importHost(list_, dialogs, &counted);
            break;
        case MainCommand::DeleteHost:
            deleteHost(list_, dialogs, &counted);
            break;
        case MainCommand::EditHost:
            editHost(list_, dialogs, &counted);
            break;
        case MainCommand::Settings:
            if (SettingsForm::mayOpen(dialogs)) view_.openModal(ModalWindow::Settings);
            break;
        case MainCommand::About:
            view_.openModal(ModalWindow::About);
            break;
        case MainCommand::CopyAddresses:
            copyAddresses();
            break;
    }
}

void MainScreen::copyAddresses() {
    const std::vector<const HostRow*> hosts = list_.selectedHosts();
    if (hosts.empty()) {
        dialogs_->message(messages().pleaseSelectHost);
        return;
    }
    Text lines;
    for (const HostRow* host : hosts) lines += host->host + "\n";
    view_.copyText(lines);
}

void MainScreen::onTick() {
    if (monitor_) monitor_->onTick();
}
