#include "screens/MainScreen.h"

#include "base/Messages.h"
#include "hosts/HostCommands.h"
#include "corvalt/Version.h"
#include "screens/Startup.h"
#include "sessions/HostImporter.h"
#include "sessions/SessionLauncher.h"

namespace {

MainScreen::Button button(MainCommand command, const char* caption, int index) {
    return {command, {fromSource(caption), {8 + 72 * index, 184, 72, 24}}};
}

}  // namespace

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
    };
    return shown;
}

const Text& MainScreen::title() {
    static const Text shown = fromSource("Corvalt终端服务管理器" CORVALT_VERSION_SHOWN);
    return shown;
}

const Text& MainScreen::name() {
    static const Text shown = fromSource("Corvalt终端服务管理器");
    return shown;
}

MainScreen::MainScreen(MainView& view, Dispatcher& gui, Dialogs& dialogs) : view_(view), dialogs_(dialogs) {
    monitor_ = std::make_unique<PingMonitor>(
        list_, [this](int milliseconds) { view_.setPingPeriod(milliseconds); }, gui, dialogs);
}

MainScreen::~MainScreen() = default;

void MainScreen::onCreated(BusyWait& busy) {
    // The design's period runs from the window's creation; the end of the start-up shortens it.
    view_.setPingPeriod(PingMonitor::kRearmPeriodMs);
    view_.setTitle(title());
    view_.fitBanner(layout().bannerHeight);
    // The paths, the password gate, the carried database, the list: only the gate may stop it.
    if (!runStartupSequence(dialogs_, list_, &busy)) {
        refusedAtStartup_ = true;
        view_.setPingPeriod(0);
        return;
    }
    view_.setPingPeriod(kFirstPingPeriodMs);
}

void MainScreen::onDestroying() {
    if (destroyed_) return;
    destroyed_ = true;
    view_.setPingPeriod(0);
    if (!refusedAtStartup_) runShutdown(list_);
    monitor_.reset();
}

void MainScreen::run(MainCommand command, BusyWait& busy, ClientWait& client) {
    switch (command) {
        case MainCommand::NormalLogin:
            startNormalLogin(list_, dialogs_, &busy);
            break;
        case MainCommand::ForcedLogin:
            startForcedLogin(list_, dialogs_, &busy);
            break;
        case MainCommand::AddHost:
            importHost(list_, dialogs_, &client, &busy);
            break;
        case MainCommand::DeleteHost:
            deleteHost(list_, dialogs_, &busy);
            break;
        case MainCommand::Settings:
            view_.openModal(ModalWindow::Settings);
            break;
        case MainCommand::About:
            view_.openModal(ModalWindow::About);
            break;
    }
}

void MainScreen::onTick() {
    if (monitor_) monitor_->onTick();
}
