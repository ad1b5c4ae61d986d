// The bridge's two windows driven headless, with a fake xfreerdp that records what it was given.
// Each test function runs in a program folder and HOME of its own (StagedTest.h).
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>

#include "../qt/LayoutChecks.h"
#include "../qt/StagedTest.h"
#include "Bridge.h"
#include "ConnectionFile.h"
#include "RecentServers.h"
#include "platform/Codepage.h"
#include "platform/Registry.h"

using namespace bridge;

namespace {

constexpr int kHang = 60000;  // only a hang misses this

// The folder above the program folder. canonicalPath() removes the ".." and follows links, which
// makes the result comparable with paths other programs report.
QString root() { return QDir(staged::programFolder() + QStringLiteral("/..")).canonicalPath(); }
QString logFolder() { return root() + QStringLiteral("/fake-log"); }

// A file the fake did not write reads as empty, so a numeric entry becomes 0 when the fake has not
// run.
QByteArray logged(const char* name) {
    QFile file(logFolder() + QLatin1Char('/') + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fake stores a count and one file per argument, which keeps spaces and line breaks inside an
// argument intact. "arg0" is the first real argument, the settings file, not the program name.
// Without a run the list is empty.
QStringList loggedArguments() {
    QStringList args;
    for (int i = 0, n = logged("argc").toInt(); i < n; ++i)
        args << QString::fromUtf8(logged(("arg" + std::to_string(i)).c_str()));
    return args;
}

// Searches only windows on screen, so null also means "this window is not open", and the tests use
// it to check that a box was not shown. The child itself may be hidden, which is how the user hint
// stays reachable after it disappears.
template <typename T>
T* find(const char* window, const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->objectName() == QLatin1String(window))
            if (T* child = top->findChild<T*>(QLatin1String(name))) return child;
    return nullptr;
}

// Random, so that finding it anywhere on disk is proof of a leak and not of this file's text.
QString makePassword() { return QStringLiteral("pw %1 密码").arg(QRandomGenerator::global()->generate64(), 0, 36); }

// Every file of this test's folder (program, HOME, runtime, the fake's log) read whole.
bool anyFileHolds(const QByteArray& secret) {
    // Hidden and system entries are asked for because Qt leaves them out otherwise, and a leak
    // into a dot file would be missed.
    QDirIterator it(root(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret)) return true;
    }
    return false;
}

// Gives an empty text when nothing was saved. The view carries its length because UTF-16 bytes
// contain zeros.
std::u16string savedDefaultRdp() {
    QFile file(QDir::homePath() + QStringLiteral("/Documents/Default.rdp"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return decodeSettings(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Returns void because QVERIFY leaves the function with a bare return.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Each private copy lives in a folder with this prefix, so the length of the list is the number of
// copies that still exist.
QStringList privateCopiesLeft() {
    return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).entryList({QStringLiteral("corvalt-rdp-*")}, QDir::Dirs);
}

// Runs the application's event loop the way the program does, ending it when the bridge ends;
// `drive` acts inside the loop. The result is the bridge's code, or -1 when the loop ended for
// another reason (Qt quits when the last window closes, while FreeRDP may still be running).
int execLikeTheProgram(Bridge& bridge, const std::function<void()>& drive) {
    // Tells a code from the bridge apart from an end of the loop for another reason, which could
    // return the same number.
    bool ended = false;
    // Queued, so that exit() is called from inside the running loop even if the bridge finishes
    // early; an exit() before exec() would be lost and the loop would go on.
    QObject::connect(
        &bridge, &Bridge::finished, qApp,
        [&ended](int code) {
            ended = true;
            QApplication::exit(code);
        },
        Qt::QueuedConnection);
    // A zero timer fires once the loop is running, so `drive` acts under the same conditions as a
    // user's click.
    QTimer::singleShot(0, qApp, drive);
    const int code = QApplication::exec();
    return ended ? code : -1;
}

}  // namespace

// Each test starts a Bridge with the arguments a user or launcher would give, fills in the window
// found by its object name, and waits for finished(). The fake xfreerdp named in the environment
// stands in for the real program and writes its arguments, folder, settings and input size under
// logFolder(), from which the tests read them. start() shows its first window before it returns,
// while windows that follow a click, and the end of the run, have to be waited for.
class BridgeWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row as well, and the rows of one function share a process, so values
    // set by the row before are cleared here. The fake gets its instructions through these
    // variables, which it inherits from the bridge.
    void init() {
        qputenv("CORVALT_XFREERDP", CORVALT_FAKE_XFREERDP);
        qputenv("CORVALT_FAKE_LOG", logFolder().toUtf8());
        qunsetenv("CORVALT_FAKE_EXIT");
        qunsetenv("CORVALT_FAKE_OUTPUT");
        QDir::setCurrent(staged::programFolder());
        staged::armWatchdog();
    }

    void newConnectionSavesRecordsAndRuns() {
        // A code other than 0, so that passing it on cannot be confused with a plain success.
        qputenv("CORVALT_FAKE_EXIT", "7");
        Bridge bridge;
        // Connected before start(), so that an early finished() is not missed.
        QSignalSpy finished(&bridge, &Bridge::finished);
        bridge.start({}, QDir::currentPath().toStdString());

        auto* computer = find<QLineEdit>("connectWindow", "computerEdit");
        auto* user = find<QLineEdit>("connectWindow", "userEdit");
        auto* password = find<QLineEdit>("connectWindow", "passwordEdit");
        auto* connectButton = find<QPushButton>("connectWindow", "connectButton");
        QVERIFY(computer && user && password && connectButton && find<QPushButton>("connectWindow", "cancelButton"));
        QCOMPARE(computer->window()->windowTitle(), QStringLiteral("远程桌面连接"));
        QCOMPARE(connectButton->text(), QStringLiteral("连接"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);

        // No user name yet: FreeRDP would ask on a terminal nobody sees. The greyed button says why.
        auto* hint = find<QLabel>("connectWindow", "userHint");
        QVERIFY(hint);
        QCOMPARE(hint->text(), QStringLiteral("请输入用户名后再连接"));
        // Checked while the hint is visible, as it takes up room in the layout.
        const QStringList layoutFaults = layout::faults(hint->window());
        QVERIFY2(layoutFaults.isEmpty(), qPrintable(layoutFaults.join(QStringLiteral("; "))));
        // The computer is filled in first, so a disabled button below can only be due to the user
        // name.
        computer->setText(QStringLiteral("127.0.0.1:47001"));
        // Blanks alone count as no user name, the same as an empty field.
        for (const QString& blank : {QString(), QStringLiteral("  ")}) {
            user->setText(blank);
            QVERIFY(!connectButton->isEnabled());
            QVERIFY(hint->isVisible());
        }
        user->setText(QStringLiteral("张三"));
        QVERIFY(connectButton->isEnabled());
        QVERIFY(!hint->isVisible());
        const QString secret = makePassword();
        password->setText(secret);
        connectButton->click();

        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kHang);
        QCOMPARE(finished.at(0).at(0).toInt(), 7);  // FreeRDP's code passed on
        const QString saved = QDir::homePath() + QStringLiteral("/Documents/Default.rdp");
        // The exact list shows what is left out as well: no "/u:", because the saved file names
        // the user, no "-clipboard", because that file shares it, and no password.
        QCOMPARE(loggedArguments(),
                 QStringList({saved, QStringLiteral("/from-stdin:force"), QStringLiteral("/cert:tofu")}));
        // The fake records how many bytes came in, not the bytes, or its own log would fail the
        // search for the secret below. The length is that of the UTF-8 form, which is longer than
        // the character count for the Chinese part, plus one for the line end.
        QCOMPARE(logged("stdin-bytes").toInt(), secret.toUtf8().size() + 1);
        // Both sides are free of links, since a process sees its working directory with links
        // resolved.
        QCOMPARE(QString::fromUtf8(logged("cwd")).trimmed(), QDir(staged::programFolder()).canonicalPath());
        const std::u16string text = savedDefaultRdp();
        QCOMPARE(QString::fromStdU16String(settingValue(text, u"full address:s:")), QStringLiteral("127.0.0.1:47001"));
        QCOMPARE(QString::fromStdU16String(settingValue(text, u"username:s:")), QStringLiteral("张三"));
        // Compared byte for byte with what the fake read, so encoding and mark are covered as well
        // as the values.
        QCOMPARE(logged("settings"), QByteArray::fromStdString(defaultRdpBytes(u"127.0.0.1:47001", u"张三")));
        QCOMPARE(recentServers(), std::vector<Text>{"127.0.0.1:47001"});
        QVERIFY(!anyFileHolds(secret.toUtf8()));
        // The window object still exists after the run, so the field must have been emptied and
        // not just hidden.
        QVERIFY(password->text().isEmpty());
    }

    void cancelSavesNothing() {
        Bridge bridge;
        QSignalSpy finished(&bridge, &Bridge::finished);
        bridge.start({}, QDir::currentPath().toStdString());
        find<QLineEdit>("connectWindow", "computerEdit")->setText(QStringLiteral("localhost"));
        find<QLineEdit>("connectWindow", "userEdit")->setText(QStringLiteral("u"));
        // All fields are filled in, so that there is something cancelling could wrongly save.
        find<QLineEdit>("connectWindow", "passwordEdit")->setText(makePassword());
        find<QPushButton>("connectWindow", "cancelButton")->click();

        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kHang);
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        QVERIFY(!QFile::exists(QDir::homePath() + QStringLiteral("/Documents/Default.rdp")));
        // The recent-server list lives in the registry store; the absence of its file shows that
        // nothing was recorded.
        QVERIFY(!QFile::exists(QString::fromStdString(platform::registry::storePath())));
        QVERIFY(!QFile::exists(logFolder()));  // FreeRDP never ran
    }

    void notInstalledSaysSoAndKeepsTheFile() {
        // Without this the bridge would find the fake that init() put in the override and never
        // search PATH.
        qunsetenv("CORVALT_XFREERDP");
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", root().toUtf8());  // no xfreerdp there
        Bridge bridge;
        QSignalSpy finished(&bridge, &Bridge::finished);
        bridge.start({}, QDir::currentPath().toStdString());
        find<QLineEdit>("connectWindow", "computerEdit")->setText(QStringLiteral("127.0.0.1"));
        find<QLineEdit>("connectWindow", "userEdit")->setText(QStringLiteral("u"));
        find<QPushButton>("connectWindow", "connectButton")->click();

        QMessageBox* box = nullptr;
        // The assignment inside the condition is repeated while the event loop runs, until the
        // message box has become the active modal window.
        QTRY_VERIFY_WITH_TIMEOUT((box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())), kHang);
        // Text is copied before the click because the box may be gone after it, and it is checked
        // only after the click, so that a failed check does not leave a modal box open.
        const QString text = box->text();
        box->button(QMessageBox::Ok)->click();
        qputenv("PATH", oldPath);
        QVERIFY(text.contains(QStringLiteral("未安装 FreeRDP")));
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kHang);
        QCOMPARE(finished.at(0).at(0).toInt(), kExitNotInstalled);
        // The file is there although nothing could be started, so the bridge saves before it looks
        // for FreeRDP.
        QCOMPARE(QString::fromStdU16String(settingValue(savedDefaultRdp(), u"full address:s:")),
                 QStringLiteral("127.0.0.1"));
    }

    // What the launcher does: "data\<host>.rdp /console /v" from the program folder, the file in
    // code page 936 as the host store keeps it.
    void settingsFileAsksForItsUserAndRunsAPrivateCopy() {
        const QByteArray cp936 = "full address:s:127.0.0.1:47002\r\nusername:s:\xC0\xEE\xCB\xC4\r\n";  // 李四
        // The name has Chinese characters and a space, so the path has to survive both as a single
        // argument.
        writeFile(staged::dataFolder() + QStringLiteral("/主机 1.rdp"), cp936);
        Bridge bridge;
        bridge.start({"data\\主机 1.rdp", "/console", "/v"}, QDir::currentPath().toStdString());

        auto* prompt = find<QLabel>("passwordBox", "promptLabel");
        auto* password = find<QLineEdit>("passwordBox", "passwordEdit");
        auto* ok = find<QPushButton>("passwordBox", "okButton");
        QVERIFY(prompt && password && ok && find<QPushButton>("passwordBox", "cancelButton"));
        // The file already names a user, so the box asks for the password alone.
        QVERIFY(!find<QLineEdit>("passwordBox", "userEdit"));
        QVERIFY(prompt->text().contains(QStringLiteral("李四")));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        const QString secret = makePassword();
        // Can be set this late because the fake starts only after the OK click.
        qputenv("CORVALT_FAKE_EXIT", "5");
        // Once the password box closes no window is left while the fake still runs. Getting 5 and
        // not -1 shows that the loop lasted until the bridge had finished.
        QCOMPARE(execLikeTheProgram(bridge,
                                    [&] {
                                        password->setText(secret);
                                        ok->click();
                                    }),
                 5);
        const QStringList args = loggedArguments();
        // mid(1) leaves out the path, whose name differs from run to run and is checked by its
        // prefix below. "-clipboard" is there because the file does not mention the clipboard, and
        // "/admin" comes from "/console".
        QCOMPARE(args.mid(1), QStringList({QStringLiteral("/from-stdin:force"), QStringLiteral("/cert:tofu"),
                                           QStringLiteral("-clipboard"), QStringLiteral("/admin")}));
        QVERIFY(args.at(0).startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/corvalt-rdp-")));
        // Both modes were noted by the fake during its run, as the copy no longer exists at this
        // point.
        QCOMPARE(logged("settings-mode").trimmed(), QByteArray("600"));
        QCOMPARE(logged("folder-mode").trimmed(), QByteArray("700"));
        // The code page 936 file reaches FreeRDP as UTF-16LE with a mark: the same two lines in
        // another encoding.
        QCOMPARE(logged("settings"),
                 QByteArray::fromStdString(encodeSettings(u"full address:s:127.0.0.1:47002\r\nusername:s:李四\r\n")));
        QCOMPARE(logged("stdin-bytes").toInt(), secret.toUtf8().size() + 1);
        QCOMPARE(QString::fromUtf8(logged("cwd")).trimmed(), QDir(staged::programFolder()).canonicalPath());
        QVERIFY(!QFile::exists(args.at(0)));
        QVERIFY(privateCopiesLeft().isEmpty());
        QVERIFY(!anyFileHolds(secret.toUtf8()));
    }

    void settingsFileWithoutUserAsksForOne() {
        writeFile(staged::dataFolder() + QStringLiteral("/h.rdp"), "full address:s:localhost\r\n");
        Bridge bridge;
        QSignalSpy finished(&bridge, &Bridge::finished);
        bridge.start({"data\\h.rdp"}, QDir::currentPath().toStdString());
        auto* user = find<QLineEdit>("passwordBox", "userEdit");
        auto* ok = find<QPushButton>("passwordBox", "okButton");
        QVERIFY(user && ok);
        // As in the connect window, there is no way on without a user name.
        QVERIFY(!ok->isEnabled());
        user->setText(QStringLiteral("王五"));
        find<QLineEdit>("passwordBox", "passwordEdit")->setText(makePassword());
        ok->click();
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kHang);
        // The name typed here travels as "/u:", unlike one that stands in the settings file.
        QCOMPARE(loggedArguments().mid(1),
                 QStringList({QStringLiteral("/from-stdin:force"), QStringLiteral("/cert:tofu"),
                              QStringLiteral("-clipboard"), QStringLiteral("/u:王五")}));
    }

    void settingsFileCancelRunsNothing() {
        writeFile(staged::dataFolder() + QStringLiteral("/h.rdp"), "full address:s:localhost\r\nusername:s:u\r\n");
        Bridge bridge;
        QSignalSpy finished(&bridge, &Bridge::finished);
        bridge.start({"data\\h.rdp", "/console"}, QDir::currentPath().toStdString());
        auto* cancel = find<QPushButton>("passwordBox", "cancelButton");
        QVERIFY(cancel);
        cancel->click();
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kHang);
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        QVERIFY(!QFile::exists(logFolder()));
        // The private copy already exists while the password box is open, so cancelling has to
        // remove it and not merely skip the start.
        QVERIFY(privateCopiesLeft().isEmpty());
    }

    // A file from elsewhere that shares local resources or starts a program asks first; "取消"
    // runs nothing, "连接" goes on to the password and runs FreeRDP on the file as it is, less
    // its FreeRDP option lines.
    void fileFromElsewhereAsksBeforeSharing_data() {
        QTest::addColumn<bool>("accept");
        // The cancel row has to come first: it requires that the fake's log folder does not exist,
        // and nothing clears that folder between the rows.
        QTest::newRow("cancel") << false;
        QTest::newRow("connect") << true;
    }

    void fileFromElsewhereAsksBeforeSharing() {
        QFETCH(bool, accept);
        // The part of the file that must reach FreeRDP unchanged. The option line is appended only
        // when the file is written, so that this text can serve as the expected result at the end.
        const std::u16string kept =
            u"full address:s:127.0.0.1:47004\r\nusername:s:u\r\ndrivestoredirect:s:*\r\nredirectclipboard:i:1\r\n"
            u"alternate shell:s:cmd.exe /c calc\r\ngatewayhostname:s:127.0.0.9\r\ngatewayusagemethod:i:1\r\n";
        writeFile(staged::dataFolder() + QStringLiteral("/h.rdp"),
                  QByteArray::fromStdString(encodeSettings(kept + u"/cert:ignore\r\n")));
        Bridge bridge;
        QSignalSpy finished(&bridge, &Bridge::finished);
        bridge.start({"data\\h.rdp"}, QDir::currentPath().toStdString());

        auto* label = find<QLabel>("sharingBox", "sharingLabel");
        auto* connectButton = find<QPushButton>("sharingBox", "connectButton");
        auto* cancel = find<QPushButton>("sharingBox", "cancelButton");
        QVERIFY(label && connectButton && cancel);
        QCOMPARE(label->window()->windowTitle(), QStringLiteral("共享本地资源 - 远程桌面连接"));
        QCOMPARE(connectButton->text(), QStringLiteral("连接"));
        QCOMPARE(cancel->text(), QStringLiteral("取消"));
        // Pressing Enter without reading therefore refuses the connection.
        QVERIFY(cancel->isDefault());
        // Besides what is shared or started, the box has to name the server and the gateway, so
        // the user sees where the login goes before typing it.
        for (const QString& item :
             {QStringLiteral("本地驱动器：全部"), QStringLiteral("剪贴板"), QStringLiteral("启动程序：cmd.exe /c calc"),
              QStringLiteral("127.0.0.1:47004"), QStringLiteral("网关：127.0.0.9（登录信息也会发送给它）")})
            QVERIFY2(label->text().contains(item), qPrintable(item));
        QVERIFY(!find<QLineEdit>("passwordBox", "passwordEdit"));  // no password asked for yet

        if (!accept) {
            cancel->click();
            QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kHang);
            QCOMPARE(finished.at(0).at(0).toInt(), 0);
            QVERIFY(!QFile::exists(logFolder()));  // FreeRDP never ran
            QVERIFY(privateCopiesLeft().isEmpty());
            return;
        }
        connectButton->click();
        QLineEdit* password = nullptr;
        // The password box opens after the sharing box has been answered, so it is polled for and
        // not expected at once.
        QTRY_VERIFY_WITH_TIMEOUT((password = find<QLineEdit>("passwordBox", "passwordEdit")), kHang);
        password->setText(makePassword());
        find<QPushButton>("passwordBox", "okButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kHang);
        // No "-clipboard" this time, since the file asks for the clipboard and the user agreed to
        // it.
        QCOMPARE(loggedArguments().mid(1),
                 QStringList({QStringLiteral("/from-stdin:force"), QStringLiteral("/cert:tofu")}));
        // Equal to the file less its "/cert:ignore" line; the drive, program and gateway lines are
        // passed on untouched.
        QCOMPARE(logged("settings"), QByteArray::fromStdString(encodeSettings(kept)));
    }

    // The password box names the server FreeRDP connects to: the last address line, the alternate
    // one first, with "server port"; a "/v:" line never reaches FreeRDP.
    void passwordBoxShowsTheAddressFreeRdpConnectsTo() {
        writeFile(staged::dataFolder() + QStringLiteral("/h.rdp"),
                  "full address:s:127.0.0.1:47006\r\nusername:s:u\r\n/v:127.0.0.3\r\n"
                  "ALTERNATE FULL ADDRESS:s:127.0.0.2:47007\r\nserver port:i:47008\r\n");
        Bridge bridge;
        QSignalSpy finished(&bridge, &Bridge::finished);
        bridge.start({"data\\h.rdp"}, QDir::currentPath().toStdString());
        auto* prompt = find<QLabel>("passwordBox", "promptLabel");
        QVERIFY(prompt);
        // None of these lines shares anything or starts a program, so the sharing question is not
        // asked.
        QVERIFY(!find<QLabel>("sharingBox", "sharingLabel"));
        // endsWith() also catches a second port or other text left behind the address.
        QVERIFY2(prompt->text().endsWith(QStringLiteral("连接到：127.0.0.2:47008")), qPrintable(prompt->text()));
        find<QPushButton>("passwordBox", "cancelButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kHang);
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
    }

    // What the launcher writes for a host imported from the bridge's own Default.rdp: code page
    // 936, the clipboard on. No question, and FreeRDP shares the clipboard.
    void fileSavedByTheBridgeAsksNothing() {
        // Decoding and converting back turns the UTF-16 file into code page 936 bytes without a
        // mark.
        const Text stored = platform::fromUtf16(decodeSettings(defaultRdpBytes(u"127.0.0.1:47005", u"张三")));
        writeFile(staged::dataFolder() + QStringLiteral("/h.rdp"), QByteArray::fromStdString(stored));
        Bridge bridge;
        QSignalSpy finished(&bridge, &Bridge::finished);
        bridge.start({"data\\h.rdp"}, QDir::currentPath().toStdString());
        auto* password = find<QLineEdit>("passwordBox", "passwordEdit");
        QVERIFY(password);
        QVERIFY(!find<QLabel>("sharingBox", "sharingLabel"));
        password->setText(makePassword());
        find<QPushButton>("passwordBox", "okButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kHang);
        QCOMPARE(loggedArguments().mid(1),
                 QStringList({QStringLiteral("/from-stdin:force"), QStringLiteral("/cert:tofu")}));
        // The copy is UTF-16 again and equal to the first file. This works because code page 936
        // has both characters of the user name; one it lacks would come back as "?".
        QCOMPARE(logged("settings"), QByteArray::fromStdString(defaultRdpBytes(u"127.0.0.1:47005", u"张三")));
    }

    // Outputs and codes as xfreerdp 2.11 gave them for a changed certificate and a wrong password.
    void failedConnectionIsReported_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // This row is recognised by the text FreeRDP printed. The other row has no certificate
        // refusal in its output, so it gets the general message with the exit code in it.
        QTest::newRow("certificate changed")
            << QByteArray(
                   "!!!Certificate for 127.0.0.1:47003 (RDP-Server) has changed!!!\n"
                   "[ERROR][com.freerdp.crypto] - certificate not trusted, aborting.\n")
            << 143 << QStringLiteral("证书检查失败");
        QTest::newRow("wrong password")
            << QByteArray(
                   "Password: [ERROR][com.freerdp.core] - transport_read_layer:freerdp_set_last_error_ex "
                   "ERRCONNECT_CONNECT_TRANSPORT_FAILED [0x0002000D]\n")
            << 147 << QStringLiteral("远程桌面连接失败或已中断（FreeRDP 退出代码 147）");
    }

    void failedConnectionIsReported() {
        QFETCH(QByteArray, output);
        QFETCH(int, code);
        QFETCH(QString, message);
        const QString outputFile = root() + QStringLiteral("/freerdp-output");
        // Output of several lines is handed to the fake as a file, and the variable holds only the
        // path.
        writeFile(outputFile, output);
        qputenv("CORVALT_FAKE_OUTPUT", outputFile.toUtf8());
        qputenv("CORVALT_FAKE_EXIT", QByteArray::number(code));
        writeFile(staged::dataFolder() + QStringLiteral("/h.rdp"),
                  "full address:s:127.0.0.1:47003\r\nusername:s:u\r\n");
        Bridge bridge;
        QSignalSpy finished(&bridge, &Bridge::finished);
        bridge.start({"data\\h.rdp"}, QDir::currentPath().toStdString());
        find<QLineEdit>("passwordBox", "passwordEdit")->setText(makePassword());
        find<QPushButton>("passwordBox", "okButton")->click();

        QMessageBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())), kHang);
        const QString text = box->text();
        // Noted while the box is still open, because the click below lets the bridge finish.
        const bool waited = finished.isEmpty();  // the bridge waits for the user to read it
        box->button(QMessageBox::Ok)->click();
        QVERIFY(text.contains(message));
        QVERIFY(waited);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kHang);
        // Reporting a failure does not change the result: the caller still gets FreeRDP's own
        // code.
        QCOMPARE(finished.at(0).at(0).toInt(), code);
        QVERIFY(privateCopiesLeft().isEmpty());
    }

    // The built program itself: argv reaches it byte for byte, a terminated bridge still removes
    // its private copy, and Qt's own texts are Chinese (their file is mapped while loaded).
    void terminatedProgramRemovesItsCopy() {
        writeFile(staged::dataFolder() + QStringLiteral("/h.rdp"), "full address:s:localhost\r\nusername:s:u\r\n");
        QProcess program;
        program.setProgram(QStringLiteral(CORVALT_BRIDGE_EXECUTABLE));
        // The process gets the argument with its backslash as it stands, since no shell is
        // involved to interpret it.
        program.setArguments({QStringLiteral("data\\h.rdp")});
        program.setWorkingDirectory(staged::programFolder());
        // Messages of the bridge go straight to this test's output, where they help to explain a
        // failure.
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start();
        QVERIFY(program.waitForStarted(kHang));
        QTRY_VERIFY_WITH_TIMEOUT(privateCopiesLeft().size() == 1, kHang);  // the password box is up
        QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
        // On Linux this file lists the mapped files of the process, one per line. The "\n" in the
        // search below makes sure that the path ends with this name.
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY(maps.readAll().contains("/qtbase_zh_CN.qm\n"));
        // Sends SIGTERM on Unix, which a process can catch, unlike the SIGKILL of kill().
        program.terminate();
        QVERIFY(program.waitForFinished(kHang));
        // 128 + 15 = 143, the usual code for an end by this signal. The program returns it itself
        // after removing its copy; dying from the signal directly would leave no chance to clean
        // up.
        QCOMPARE(program.exitCode(), 128 + SIGTERM);
        QVERIFY(privateCopiesLeft().isEmpty());
        // No password was entered, so the bridge was ended before it started FreeRDP.
        QVERIFY(!QFile::exists(logFolder()));
    }
};

CORVALT_STAGED_TEST_MAIN(BridgeWindowTest)

#include "BridgeWindowTest.moc"
