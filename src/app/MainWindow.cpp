#include "app/MainWindow.h"

#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "app/AboutWindow.h"
#include "app/AdvertisementView.h"
#include "app/Artwork.h"
#include "app/HostList.h"
#include "app/QtDispatcher.h"
#include "app/SettingsWindow.h"
#include "app/WindowBindings.h"
#include "hosts/HostCommands.h"
#include "monitor/PingMonitor.h"
#include "sessions/HostImporter.h"
#include "sessions/SessionLauncher.h"
#include "shell/Startup.h"

namespace {

// The design's window is 470 x 379 outside a standard frame (4-pixel borders, 27-pixel title
// bar); Qt sizes the client area.
constexpr int kClientWidth = 462;
constexpr int kClientHeight = 348;
constexpr int kStatusBarHeight = 20;
constexpr int kBannerHeight = 90;
constexpr int kFirstPingPeriod = 10;

QPushButton* addButton(QGroupBox* group, const QString& caption, const char* name, int left) {
    auto* button = new QPushButton(caption, group);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, 184, 72, 24);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

MainWindow::MainWindow(platform::Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), pingTimer_(new QTimer(this)), dispatcher_(new QtDispatcher(this)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowIcon(artwork::cubeEmblemIcon());
    setFixedSize(kClientWidth, kClientHeight);
    move(50, 50);

    auto* client = new QWidget(this);
    setCentralWidget(client);

    banner_ = new QLabel(client);
    banner_->setObjectName(QStringLiteral("banner"));
    banner_->setGeometry(0, 0, 456, 88);
    // Drawn for the screen's pixels: a picture of the banner's size enlarged there would blur.
    banner_->setPixmap(QPixmap::fromImage(artwork::bannerPicture(devicePixelRatioF())));
    banner_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The frame is smaller than the view inside it and clips the view's edges.
    advertisementFrame_ = new QGroupBox(banner_);
    advertisementFrame_->setObjectName(QStringLiteral("advertisementFrame"));
    advertisementFrame_->setGeometry(96, 8, 352, 72);
    advertisementView_ = new AdvertisementView(AdvertisementView::shippedPage(), advertisementFrame_);
    advertisementView_->setObjectName(QStringLiteral("advertisementView"));
    advertisementView_->setGeometry(-6, -8, 376, 112);

    hostGroup_ = new QGroupBox(QStringLiteral(u"远程主机"), client);
    hostGroup_->setObjectName(QStringLiteral("hostGroup"));
    hostGroup_->setGeometry(8, 96, 448, 224);
    hostList_ = new HostList(hostGroup_);
    hostList_->setObjectName(QStringLiteral("hostList"));
    hostList_->setGeometry(8, 24, 432, 152);

    // One row without gaps, 72 apart.
    normalLoginButton_ = addButton(hostGroup_, QStringLiteral(u"普通登陆"), "normalLoginButton", 8);
    forcedLoginButton_ = addButton(hostGroup_, QStringLiteral(u"强制登陆"), "forcedLoginButton", 80);
    addHostButton_ = addButton(hostGroup_, QStringLiteral(u"添加主机"), "addHostButton", 152);
    deleteHostButton_ = addButton(hostGroup_, QStringLiteral(u"删除主机"), "deleteHostButton", 224);
    settingsButton_ = addButton(hostGroup_, QStringLiteral(u"系统设置"), "settingsButton", 296);
    aboutButton_ = addButton(hostGroup_, QStringLiteral(u"关于软件"), "aboutButton", 368);
    // Every command that reaches the database waits for it with the window painting and blocked.
    connect(deleteHostButton_, &QPushButton::clicked, this, [this] {
        BusyWindowWait busy(*this);
        DeleteHost(*hostList_, dialogs_, &busy);
    });
    connect(aboutButton_, &QPushButton::clicked, this, [this] { AboutWindow::open(this); });
    connect(settingsButton_, &QPushButton::clicked, this, [this] { SettingsWindow::open(this, dialogs_); });
    connect(normalLoginButton_, &QPushButton::clicked, this, [this] { normalLogin(); });
    onDoubleClick(*hostList_->viewport(), [this] { normalLogin(); });
    connect(forcedLoginButton_, &QPushButton::clicked, this, [this] {
        BusyWindowWait busy(*this);
        ForcedLogin(*hostList_, dialogs_, &busy);
    });
    connect(addHostButton_, &QPushButton::clicked, this, [this] {
        BusyWindowWait wait(*this);
        ImportHost(*hostList_, dialogs_, &wait, &wait);
    });

    // Never written: it stays empty for the whole run.
    QStatusBar* status = statusBar();
    status->setObjectName(QStringLiteral("statusBar"));
    status->setSizeGripEnabled(false);
    status->setFixedHeight(kStatusBarHeight);

    pingTimer_->setObjectName(QStringLiteral("pingTimer"));
    // The design's period runs from the window's creation; the start-up sequence shortens it.
    pingTimer_->start(PingMonitor::kRearmPeriodMs);
    pingMonitor_ = std::make_unique<PingMonitor>(
        *hostList_, [this](int milliseconds) { setPingPeriod(milliseconds); }, *dispatcher_, dialogs_);
    connect(pingTimer_, &QTimer::timeout, this, [this] { pingMonitor_->onTick(); });

    onCreated();
}

MainWindow::~MainWindow() {
    onDestroying();
    // No sweep result reaches the list from here on.
    pingMonitor_.reset();
}

void MainWindow::setPingPeriod(int milliseconds) {
    if (milliseconds <= 0)
        pingTimer_->stop();
    else
        pingTimer_->start(milliseconds);
}

int MainWindow::pingPeriod() const { return pingTimer_->isActive() ? pingTimer_->interval() : 0; }

// The start-up sequence, strictly in this order; only the password gate may stop it.
void MainWindow::onCreated() {
    // 1. The title.
    setWindowTitle(QStringLiteral(u"Corvalt终端服务管理器1.00"));

    // 2. The banner takes the window's width, then 90 pixels of height.
    banner_->resize(width(), banner_->height());
    banner_->resize(banner_->width(), kBannerHeight);

    // 3 to 8: paths, the password gate, the carried database, the list. Refused at the gate,
    // nothing below runs and no tick comes; the entry sees refusedAtStartup() and ends the program
    // with exit code 0.
    BusyWindowWait busy(*this);
    if (!runStartupSequence(dialogs_, *hostList_, &busy)) {
        refusedAtStartup_ = true;
        setPingPeriod(0);
        return;
    }

    // 9. The first ping sweep at once.
    setPingPeriod(kFirstPingPeriod);
}

void MainWindow::normalLogin() {
    BusyWindowWait busy(*this);
    NormalLogin(*hostList_, dialogs_, &busy);
}

void MainWindow::onDestroying() {
    // A refused gate ends the program on the spot: whoever failed it wipes nothing.
    if (!refusedAtStartup_) runShutdown(*hostList_);
}
