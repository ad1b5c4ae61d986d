// The program's start-up window drawn with Qt: banner with the advertisement view, the "远程主机"
// group with the host list and the six command buttons, a status bar (empty unless the list's filter
// is open), and the ping timer.
// What it holds and does is MainScreen's; this draws it and forwards its events.
#pragma once

#include <QMainWindow>
#include <memory>

#include "screens/MainScreen.h"

class HostList;
class QLabel;
class QLineEdit;
class QTimer;
class QtDispatcher;

class MainWindow : public QMainWindow, public MainView {
    Q_OBJECT
public:
    // Builds the window and runs its created event, the start-up sequence; from then on the
    // platform's close requests reach the screen. Messages go through `dialogs`, which must outlive
    // the window.
    explicit MainWindow(Dialogs& dialogs, QWidget* parent = nullptr);
    // The about-to-be-destroyed event runs first, while the host list still holds its rows.
    ~MainWindow() override;

    HostList& hostList() { return *hostList_; }
    PingMonitor& pingMonitor() { return *screen_->pingMonitor(); }
    int pingPeriod() const;
    const MainScreen& screen() const { return *screen_; }

    void setTitle(const Text& title) override;
    void fitBanner(int height) override;
    void setPingPeriod(int milliseconds) override;
    void openModal(ModalWindow window) override;
    void copyText(const Text& text) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // The core's rule for the window's size as it is now; the banner takes its width.
    void resizeEvent(QResizeEvent* event) override;

private:
    // Every command that reaches the database waits for it with the window painting and blocked.
    void run(MainCommand command);
    // The filter field opened from the list, with what was typed there; its own keys.
    void openFilter(const QString& typed);
    void onFilterKey(int key);

    QTimer* pingTimer_;
    QtDispatcher* dispatcher_;
    std::unique_ptr<MainScreen> screen_;
    QLabel* banner_ = nullptr;
    HostList* hostList_ = nullptr;
    QLineEdit* filterField_ = nullptr;
    QLabel* shownCount_ = nullptr;
};
