#include "qt/MainWindow.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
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

// The list's filter: Esc clears and closes it, Down goes to the list, Enter logs in to the selected
// match.
class FilterField : public QLineEdit {
public:
    FilterField(QWidget* parent, std::function<void(int key)> onKey) : QLineEdit(parent), onKey_(std::move(onKey)) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter) {
            onKey_(key);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    std::function<void(int)> onKey_;
};

}  // namespace

MainWindow::MainWindow(Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      pingTimer_(new QTimer(this)),
      dispatcher_(new QtDispatcher(this)),
      screen_(std::make_unique<MainScreen>(*this, *dispatcher_, dialogs)) {
    const MainScreen::Layout& layout = MainScreen::layout();
    setObjectName(QStringLiteral("mainWindow"));
    setWindowIcon(artwork::cubeEmblemIcon());
    // Qt sizes the client area; the designed size is the smallest.
    setMinimumSize(layout.clientWidth, layout.clientHeight);
    resize(layout.clientWidth, layout.clientHeight);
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
    hostList_->onDelete([this] { run(MainScreen::kListDelete); });
    hostList_->onMenu([this](const QPoint& at) {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("listMenu"));
        for (const MainScreen::MenuEntry& entry : MainScreen::layout().listMenu)
            menu.addAction(toQString(entry.caption))->setData(static_cast<int>(entry.command));
        if (QAction* chosen = menu.exec(at)) run(static_cast<MainCommand>(chosen->data().toInt()));
    });

    for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
        const MainScreen::Button& shown = layout.buttons[i];
        auto* button = new QPushButton(toQString(shown.control.caption), hostGroup);
        button->setObjectName(QLatin1String(kButtonNames[i]));
        button->setGeometry(toQRect(shown.control.bounds));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, command = shown.command] { run(command); });
    }

    // Empty unless the list's filter is open: then it holds the field and the count shown.
    QStatusBar* status = statusBar();
    status->setObjectName(QStringLiteral("statusBar"));
    status->setSizeGripEnabled(false);
    status->setFixedHeight(layout.statusBarHeight);
    filterField_ = new FilterField(status, [this](int key) { onFilterKey(key); });
    filterField_->setObjectName(QStringLiteral("filterField"));
    filterField_->setFixedHeight(layout.statusBarHeight - 2);
    filterField_->setMinimumWidth(layout.hostGroup.bounds.width / 2);
    filterField_->setVisible(false);
    status->addWidget(filterField_);
    shownCount_ = new QLabel(status);
    shownCount_->setObjectName(QStringLiteral("shownCount"));
    shownCount_->setVisible(false);
    status->addPermanentWidget(shownCount_);
    connect(filterField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { screen_->hostList().setFilter(fromQString(text)); });
    hostList_->onFind([this](const QString& typed) { openFilter(typed); });
    hostList_->onShownChanged([this] {
        const Text shown = screen_->hostList().shownCount();
        shownCount_->setText(toQString(shown));
        shownCount_->setVisible(!shown.empty());
    });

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

void MainWindow::openFilter(const QString& typed) {
    filterField_->setVisible(true);
    filterField_->setFocus();
    if (typed.isEmpty()) {
        filterField_->selectAll();
        return;
    }
    filterField_->insert(typed);
    screen_->hostList().setFilter(fromQString(filterField_->text()));
}

void MainWindow::onFilterKey(int key) {
    if (key == Qt::Key_Escape) {
        filterField_->clear();
        screen_->hostList().setFilter({});
        filterField_->setVisible(false);
        hostList_->setFocus();
    } else if (key == Qt::Key_Down) {
        hostList_->setFocus();
    } else {
        run(MainScreen::kListActivation);
    }
}

void MainWindow::run(MainCommand command) {
    BusyWindowWait busy(*this);
    screen_->run(command, busy);
}

void MainWindow::copyText(const Text& text) { QGuiApplication::clipboard()->setText(toQString(text)); }

void MainWindow::setTitle(const Text& title) { setWindowTitle(toQString(title)); }

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    const MainScreen::Placed placed = MainScreen::layoutFor(width(), height());
    QWidget* hostGroup = hostList_->parentWidget();
    hostGroup->setGeometry(toQRect(placed.hostGroup));
    hostList_->setGeometry(toQRect(placed.hostList));
    for (std::size_t i = 0; i < placed.buttons.size(); ++i)
        hostGroup->findChild<QPushButton*>(QLatin1String(kButtonNames[i]))->setGeometry(toQRect(placed.buttons[i]));
    banner_->resize(width(), banner_->height());
}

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
