/*
 * Two paths lead to one FreeRDP run: without a settings file a window collects the connection and
 * Default.rdp is saved; with one, a filtered private copy is made, and the user may be warned
 * before the password is asked for. Both paths hand a file and the password to runFreeRdp, and the
 * child process then reports back by signals until onFreeRdpEnded turns its exit into a message or
 * a quiet end. Cancels, failures and normal ends meet in finish, which removes the copy and emits
 * the final signal once.
 */
#include "Bridge.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QStringList>

#include "BridgeArguments.h"
#include "ConnectWindow.h"
#include "ConnectionFile.h"
#include "PasswordBox.h"
#include "RecentServers.h"
#include "SharedResources.h"
#include "SharingBox.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"

namespace bridge {
namespace {

const QString kNotInstalled =
    QStringLiteral("未安装 FreeRDP：找不到 xfreerdp，无法连接远程桌面。\n请安装 freerdp2-x11。");
const QString kCertificateFailed = QStringLiteral("远程计算机的证书检查失败：它的证书与以前连接时的不同，连接已取消。");
const QString kConnectFailed =
    QStringLiteral("远程桌面连接失败或已中断（FreeRDP 退出代码 %1）。\n请检查计算机名、用户名和密码。");
const QString kUnreadable = QStringLiteral("无法读取远程桌面设置文件：\n%1");
const QString kNotSaved = QStringLiteral("无法保存远程桌面设置文件 Default.rdp。");
const QString kNoCopy = QStringLiteral("无法创建远程桌面设置文件的临时副本。");

void writeStderr(const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // One write may take only part of the bytes, so the loop goes on from where it stopped. On an
    // error the rest is dropped, since there is nowhere left to report it.
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, static_cast<std::size_t>(left));
        if (n <= 0) return;
        data += n;
        left -= n;
    }
}

// Overwrites the bytes before letting them go. It reaches only this array's own buffer, so the
// password is moved along, not copied, on its way here.
void wipe(QByteArray& secret) {
    secret.fill('\0');
    secret.clear();
}

template <typename Window>
void showActive(Window* window) {
    window->show();
    // Under a bare X server no window becomes active by itself; typing then goes nowhere.
    window->raise();
    window->activateWindow();
}

}  // namespace

Bridge::Bridge(QObject* parent) : QObject(parent) {
    // While FreeRDP runs the bridge has no window, yet it must live on to end with FreeRDP and
    // remove the private copy: the bridge alone says when the program ends.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

// Blocks for at most about six seconds: five for a polite end, one after the kill. The signals are
// cut first so that onFreeRdpEnded cannot run on an object being destroyed. copy_ is destroyed
// after this body, so FreeRDP is given time to end before its settings file goes.
Bridge::~Bridge() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->disconnect(this);
        process_->terminate();
        if (!process_->waitForFinished(5000)) process_->kill();
        process_->waitForFinished(1000);
    }
}

void Bridge::start(const std::vector<std::string>& args, const std::string& cwd) {
    const BridgeArguments parsed = parseArguments(args, cwd);
    for (const std::string& option : parsed.ignored)
        writeStderr(QByteArray("mstsc: ignored argument: ") + option.c_str() + "\n");
    if (parsed.settingsFile.empty())
        startNewConnection();
    else
        startFromFile(parsed.settingsFile, parsed.console);
}

void Bridge::startNewConnection() {
    window_ = std::make_unique<ConnectWindow>();
    connect(window_.get(), &QDialog::finished, this, [this](int result) {
        // Hidden but not destroyed: the window is the sender of the signal being handled, and its
        // fields are still read below.
        window_->hide();
        if (result != QDialog::Accepted) {
            finish(0);  // "取消" saves nothing
            return;
        }
        QByteArray password = window_->takePassword();
        const std::u16string address = window_->address().toStdU16String();
        const std::u16string user = window_->userName().toStdU16String();
        const std::string bytes = defaultRdpBytes(address, user);
        Path path;
        if (!saveDefaultRdp(bytes, path)) {
            wipe(password);
            showMessage(kNotSaved, kExitNoSettings);
            return;
        }
        recordRecentServer(platform::fromUtf16(address));
        // Read back from the bytes just built, so that the option given to FreeRDP follows the
        // file and the two cannot disagree.
        const bool clipboard = sharedResources(decodeSettings(bytes)).clipboard;
        // No user override is needed: the window accepts only with a user name, and that name is
        // already in the saved file.
        runFreeRdp(platform::nativePath(path), false, {}, clipboard, std::move(password));
    });
    showActive(window_.get());
}

void Bridge::startFromFile(const std::string& path, bool console) {
    std::string bytes;
    if (!platform::readWholeNativeFile(path, bytes)) {
        showMessage(kUnreadable.arg(QString::fromStdString(path)), kExitNoSettings);
        return;
    }
    int dropped = 0;
    const std::u16string text = withoutFreeRdpOptions(decodeSettings(bytes), dropped);
    if (dropped > 0)  // their text may hold a password: counted, never shown
        writeStderr(QByteArray("mstsc: ignored FreeRDP option lines in the settings file: ") +
                    QByteArray::number(dropped) + "\n");
    // The copy is made before any question is asked. Both the warning and FreeRDP work from this
    // one text, so a change to the original file while a box is open has no effect.
    if (!copy_.create(encodeSettings(text))) {
        showMessage(kNoCopy, kExitNoSettings);
        return;
    }
    const QString user = QString::fromStdU16String(settingValue(text, u"username:s:"));
    // Where FreeRDP really connects, not just the "full address" line: a file can name another server
    // further down or in "alternate full address".
    const QString server = QString::fromStdU16String(connectionAddress(text));
    const SharedResources shared = sharedResources(text);
    // No warning when there is nothing to tell, or when the file is one the bridge itself would
    // write. A Default.rdp with a single setting altered no longer matches, so its shared
    // clipboard is enough to bring up the warning.
    if (!shared.any() || isSavedDefaultRdp(text)) {
        askPassword(server, user, console, shared.clipboard);
        return;
    }
    sharing_ = std::make_unique<SharingBox>(server, shared);
    connect(sharing_.get(), &QDialog::finished, this,
            [this, server, user, console, clipboard = shared.clipboard](int result) {
                sharing_->hide();
                if (result != QDialog::Accepted) {
                    finish(0);  // as "取消" in the password box: nothing runs
                    return;
                }
                askPassword(server, user, console, clipboard);
            });
    showActive(sharing_.get());
}

// copy_ must exist by now, as its path is read when the box is accepted. The clipboard choice is
// only carried through to the command line.
void Bridge::askPassword(const QString& server, const QString& user, bool console, bool shareClipboard) {
    box_ = std::make_unique<PasswordBox>(server, user);
    connect(box_.get(), &QDialog::finished, this, [this, console, user, shareClipboard](int result) {
        box_->hide();
        if (result != QDialog::Accepted) {
            finish(0);
            return;
        }
        // The typed name counts only when the file names no user; otherwise the override stays
        // empty and the file's own name stands.
        const QString override = user.isEmpty() ? box_->userName() : QString();
        runFreeRdp(copy_.path(), console, override, shareClipboard, box_->takePassword());
    });
    showActive(box_.get());
}

void Bridge::runFreeRdp(const std::string& settingsFile, bool console, const QString& userOverride, bool shareClipboard,
                        QByteArray password) {
    const std::string program = findFreeRdp();
    if (program.empty()) {
        wipe(password);
        showMessage(kNotInstalled, kExitNotInstalled);
        return;
    }
    QStringList arguments;
    for (const std::string& arg : freerdpArguments(settingsFile, console, userOverride.toStdString(), shareClipboard))
        arguments << QString::fromStdString(arg);

    process_ = new QProcess(this);
    process_->setProgram(QString::fromStdString(program));
    process_->setArguments(arguments);
    connect(process_, &QProcess::readyReadStandardOutput, this, &Bridge::forwardOutput);
    connect(process_, &QProcess::readyReadStandardError, this, &Bridge::forwardOutput);
    connect(process_, &QProcess::finished, this, &Bridge::onFreeRdpEnded);
    // A program that fails to start never emits QProcess::finished, so this is the only place that
    // case ends. Other errors are left alone here; a crash, for one, still arrives in
    // onFreeRdpEnded.
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            copy_.remove();
            showMessage(kNotInstalled, kExitNotInstalled);
        }
    });
    process_->start();
    // One line: FreeRDP reads the password up to the line feed. Never logged, never an argument.
    process_->write(password);
    process_->write("\n", 1);
    // Takes effect once the buffered bytes are written. FreeRDP then meets the end of input if it
    // reads on, instead of waiting for an answer nobody can give.
    process_->closeWriteChannel();
    wipe(password);
}

void Bridge::forwardOutput() {
    // Either signal drains both channels. readAll takes from the current read channel only, so it
    // has to be switched first. Both streams end up on standard error.
    for (QProcess::ProcessChannel channel : {QProcess::StandardOutput, QProcess::StandardError}) {
        process_->setReadChannel(channel);
        const QByteArray chunk = process_->readAll();
        if (chunk.isEmpty()) continue;
        watch_.feed(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
        writeStderr(chunk);
    }
}

void Bridge::onFreeRdpEnded(int exitCode, QProcess::ExitStatus status) {
    // Output may still be buffered when the process ends. It must reach watch_ before refused() is
    // asked below, or a changed certificate would be reported as a plain connection failure.
    forwardOutput();
    copy_.remove();
    // A process ended by a signal has no usable exit code, so 128 + 15 = 143 stands for it, the
    // code a shell gives for SIGTERM.
    const int code = status == QProcess::NormalExit ? exitCode : 128 + 15;
    // A requested stop wins over the messages below, because the termination it caused is no
    // failure. -1 means no stop was asked for, so stop needs a code of zero or more.
    if (stopCode_ >= 0) {
        finish(stopCode_);
        return;
    }
    // Tested before the general case, since a refused certificate exits with 143 and would also
    // match code >= 128. Codes from 1 to 127 without a refusal are passed on with no message.
    if (code != 0 && watch_.refused()) {
        showMessage(kCertificateFailed, code);
        return;
    }
    // xfreerdp 2.11 reports failures with codes of 128 and above: a wrong password and a refused
    // connection both gave 147, a server that went away mid-session 131; closing the session's
    // window gave 0.
    if (code >= 128) {
        showMessage(kConnectFailed.arg(code), code);
        return;
    }
    finish(code);
}

void Bridge::stop(int exitCode) {
    stopCode_ = exitCode;
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->terminate();  // its end removes the copy and finishes
        return;
    }
    finish(exitCode);
}

// Returns at once; the exit code waits in the handler until the user closes the box. Callers must
// therefore return right after calling this.
void Bridge::showMessage(const QString& text, int exitCode) {
    message_ =
        std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("远程桌面连接"), text, QMessageBox::Ok);
    message_->setObjectName(QStringLiteral("bridgeMessage"));
    message_->setModal(true);
    connect(message_.get(), &QMessageBox::finished, this, [this, exitCode] { finish(exitCode); });
    showActive(message_.get());
}

void Bridge::finish(int exitCode) {
    // More than one path can arrive here, for instance stop while a message is open and then the
    // closing of that message. The first exit code stands.
    if (done_) return;
    done_ = true;
    copy_.remove();
    Q_EMIT finished(exitCode);
}

}  // namespace bridge
