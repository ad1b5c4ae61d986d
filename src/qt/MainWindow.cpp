#include "qt/MainWindow.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>

#include "platform/CloseRequests.h"
#include "qt/AboutWindow.h"
#include "qt/Banner.h"
#include "qt/Artwork.h"
#include "qt/HostList.h"
#include "qt/Dispatcher.h"
#include "qt/QtText.h"
#include "qt/SettingsWindow.h"
#include "qt/BusyWait.h"

namespace {

// The names tests and tools find the controls by.
const char* const kButtonNames[] = {"normalLoginButton", "forcedLoginButton", "addHostButton",
                                    "deleteHostButton",  "settingsButton",    "aboutButton"};

}  // namespace

MainWindow::MainWindow(Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      pingTimer_(new QTimer(this)),
      dispatcher_(new QtDispatcher(this)),
      screen_(std::make_unique<MainScreen>(*this, *dispatcher_, dialogs)) {
    const MainScreen::Layout& layout = MainScreen::layout();
    setObjectName(QStringLiteral("mainWindow"));
    setWindowIcon(artwork::cubeEmblemIcon());
    // Qt sizes the client area.
    setFixedSize(layout.clientWidth, layout.clientHeight);
    move(layout.left, layout.top);

    auto* client = new QWidget(this);
    setCentralWidget(client);

    banner_ = new QLabel(client);
    banner_->setObjectName(QStringLiteral("banner"));
    banner_->setGeometry(toQRect(layout.banner));
    // Drawn for the screen's pixels: a picture of the banner's size enlarged there would blur.
    banner_->setPixmap(QPixmap::fromImage(artwork::bannerPicture(devicePixelRatioF())));
    banner_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* advertisementFrame = new QGroupBox(banner_);
    advertisementFrame->setObjectName(QStringLiteral("advertisementFrame"));
    advertisementFrame->setGeometry(toQRect(layout.advertisementFrame));
    auto* advertisementView = new AdvertisementView(shippedBannerPage(), advertisementFrame);
    advertisementView->setObjectName(QStringLiteral("advertisementView"));
    advertisementView->setGeometry(toQRect(layout.advertisementView));

    auto* hostGroup = new QGroupBox(toQString(layout.hostGroup.caption), client);
    hostGroup->setObjectName(QStringLiteral("hostGroup"));
    hostGroup->setGeometry(toQRect(layout.hostGroup.bounds));
    hostList_ = new HostList(screen_->hostList(), hostGroup);
    hostList_->setObjectName(QStringLiteral("hostList"));
    hostList_->setGeometry(toQRect(layout.hostList));
    // Double-clicks land on the list's viewport, keys on the list itself.
    onDoubleClickOrEnter(*hostList_->viewport(), [this] { run(MainScreen::kListActivation); });
    onDoubleClickOrEnter(*hostList_, [this] { run(MainScreen::kListActivation); });
    auto* edit = new QShortcut(QKeySequence(Qt::Key_F2), hostList_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(edit, &QShortcut::activated, this, [this] { run(MainScreen::kListEdit); });
    hostList_->setFocus();  // the arrows and Enter work from the start

    for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
        const MainScreen::Button& shown = layout.buttons[i];
        auto* button = new QPushButton(toQString(shown.control.caption), hostGroup);
        button->setObjectName(QLatin1String(kButtonNames[i]));
        button->setGeometry(toQRect(shown.control.bounds));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, command = shown.command] { run(command); });
    }

    // Never written: it stays empty for the whole run.
    QStatusBar* status = statusBar();
    status->setObjectName(QStringLiteral("statusBar"));
    status->setSizeGripEnabled(false);
    status->setFixedHeight(layout.statusBarHeight);

    pingTimer_->setObjectName(QStringLiteral("pingTimer"));
    connect(pingTimer_, &QTimer::timeout, this, [this] { screen_->onTick(); });

    // The start-up's own waits and boxes turn the event loop: a request may come during it.
    const int closeRequests = platform::catchCloseRequests();
    if (closeRequests >= 0) {
        auto* notifier = new QSocketNotifier(closeRequests, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            platform::takeCloseRequests();
            // Returns only when nothing is under way; then the window closes as by its close box.
            screen_->onCloseRequested();
            close();
        });
    }

    BusyWindowWait busy(*this);
    screen_->onCreated(busy);
}

MainWindow::~MainWindow() {
    screen_->onDestroying();
    // The list draws the screen's state, which goes before QWidget's destructor hides and deletes
    // the children: the list goes first.
    delete hostList_;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    screen_->onCloseRequested();
    QMainWindow::closeEvent(event);
}

void MainWindow::run(MainCommand command) {
    BusyWindowWait busy(*this);
    screen_->run(command, busy);
}

void MainWindow::setTitle(const Text& title) { setWindowTitle(toQString(title)); }

void MainWindow::fitBanner(int height) {
    banner_->resize(width(), banner_->height());
    banner_->resize(banner_->width(), height);
}

void MainWindow::setPingPeriod(int milliseconds) {
    if (milliseconds <= 0)
        pingTimer_->stop();
    else
        pingTimer_->start(milliseconds);
}

int MainWindow::pingPeriod() const { return pingTimer_->isActive() ? pingTimer_->interval() : 0; }

void MainWindow::openModal(ModalWindow window) {
    if (window == ModalWindow::Settings)
        SettingsWindow::open(this, screen_->dialogs());
    else
        AboutWindow::open(this);
}
