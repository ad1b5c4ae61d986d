// The stand-in for the Remote Desktop client: asks what it must, saves what the client saves,
// runs FreeRDP and ends when FreeRDP ends. Nothing blocks: every step is a signal, so the event
// loop keeps running and a test (or a test under Xvfb) can answer each window.
#pragma once

#include <QObject>
#include <QProcess>
#include <memory>
#include <string>
#include <vector>

#include "FreeRdpCommand.h"
#include "PrivateCopy.h"

class QMessageBox;

namespace bridge {

class ConnectWindow;
class PasswordBox;
class SharingBox;

// Exit codes of the bridge apart from FreeRDP's own, which it passes on.
inline constexpr int kExitNotInstalled = 127;
inline constexpr int kExitNoSettings = 2;  // the settings file could not be read or written

class Bridge : public QObject {
    Q_OBJECT
public:
    explicit Bridge(QObject* parent = nullptr);
    ~Bridge() override;

    // args: argv[1..]; cwd: the working directory (native).
    void start(const std::vector<std::string>& args, const std::string& cwd);
    // Ends FreeRDP (if running) and then the bridge, removing the private copy.
    void stop(int exitCode);

Q_SIGNALS:
    void finished(int exitCode);

private:
    void startNewConnection();
    void startFromFile(const std::string& path, bool console);
    void askPassword(const QString& server, const QString& user, bool console, bool shareClipboard);
    void runFreeRdp(const std::string& settingsFile, bool console, const QString& userOverride, bool shareClipboard,
                    QByteArray password);
    void onFreeRdpEnded(int exitCode, QProcess::ExitStatus status);
    void forwardOutput();
    void showMessage(const QString& text, int exitCode);
    void finish(int exitCode);

    std::unique_ptr<ConnectWindow> window_;
    std::unique_ptr<SharingBox> sharing_;
    std::unique_ptr<PasswordBox> box_;
    std::unique_ptr<QMessageBox> message_;
    QProcess* process_ = nullptr;
    PrivateCopy copy_;
    CertificateWatch watch_;
    int stopCode_ = -1;
    bool done_ = false;
};

}  // namespace bridge
