// The program's start-up window: banner with the advertisement view, the "远程主机" group with
// the host list and the six command buttons, an empty status bar, and the ping timer.
#pragma once

#include <QMainWindow>
#include <memory>

#include "platform/Dialogs.h"

class AdvertisementView;
class HostList;
class PingMonitor;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;
class QtDispatcher;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window and runs its created event, the start-up sequence. Messages go through
    // `dialogs`, which must outlive the window.
    explicit MainWindow(platform::Dialogs& dialogs, QWidget* parent = nullptr);
    // The about-to-be-destroyed event runs first, while the host list still holds its rows.
    ~MainWindow() override;

    HostList& hostList() { return *hostList_; }
    PingMonitor& pingMonitor() { return *pingMonitor_; }
    // The ping timer's period in milliseconds; 0 stops it.
    void setPingPeriod(int milliseconds);
    int pingPeriod() const;
    // The password gate refused the user: the start-up stopped there and the program is to end
    // (exit code 0) without showing the window or running its message loop.
    bool refusedAtStartup() const { return refusedAtStartup_; }

private:
    void onCreated();
    void onDestroying();
    void normalLogin();  // the button and the list's double-click

    platform::Dialogs& dialogs_;
    QLabel* banner_;
    QGroupBox* advertisementFrame_;
    AdvertisementView* advertisementView_;
    QGroupBox* hostGroup_;
    HostList* hostList_;
    QPushButton* normalLoginButton_;
    QPushButton* forcedLoginButton_;
    QPushButton* addHostButton_;
    QPushButton* deleteHostButton_;
    QPushButton* settingsButton_;
    QPushButton* aboutButton_;
    QTimer* pingTimer_;
    QtDispatcher* dispatcher_;
    std::unique_ptr<PingMonitor> pingMonitor_;
    bool refusedAtStartup_ = false;
};
