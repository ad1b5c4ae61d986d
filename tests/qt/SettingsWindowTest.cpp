// The settings window and the start-up gate on the real widgets, headless, each function in a
// program folder and HOME of its own: the boxes and the link as the file sets them, what each way
// of leaving writes, the password flows from the window, the main window's "系统设置" button and
// step 6 of its start-up, and once through the real Qt input and message boxes.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "LayoutChecks.h"
#include "PasswordFixture.h"
#include "ScriptedDialogs.h"
#include "StagedTest.h"
#include "qt/HostList.h"
#include "qt/MainWindow.h"
#include "qt/Dialogs.h"
#include "qt/QtText.h"
#include "qt/SettingsWindow.h"
#include "base/AppPaths.h"
#include "hosts/HostCommands.h"
#include "jet/Database.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"
#include "settings/SettingsFile.h"

using namespace password_fixture;

namespace {

QString iniPath() { return staged::dataFolder() + QStringLiteral("/set.ini"); }
QString mdbPath() { return staged::dataFolder() + QStringLiteral("/data.mdb"); }

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeIni(const Text& bytes) {
    QFile file(iniPath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

QByteArray bytesOf(const Text& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

const Dialogs::Input kCancel{false, {}};
Dialogs::Input typed(const Text& text) { return {true, text}; }

template <class T>
T* child(QWidget& window, const char* name) {
    return window.findChild<T*>(QLatin1String(name));
}

bool isInputBox(QWidget* modal) {
    return qobject_cast<QDialog*>(modal) && modal->objectName() == QStringLiteral("inputBox");
}

// Answers the real input and message boxes in the order they come: each step gets the next box
// and must close it. Armed before whatever opens the first box; a box beyond the script is
// closed and counted, so that it fails the test instead of hanging it.
class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;
    explicit ModalScript(std::vector<Step> steps) : steps_(steps.begin(), steps.end()) {
        QObject::connect(&poll_, &QTimer::timeout, [this] { act(); });
        poll_.start(10);
    }
    bool done() const { return steps_.empty(); }
    int extra() const { return extra_; }

private:
    void act() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!isInputBox(modal) && !qobject_cast<QMessageBox*>(modal)) return;
        if (!modal->isVisible() || modal == last_) return;
        last_ = modal;
        if (steps_.empty()) {
            ++extra_;
            modal->close();
            return;
        }
        Step step = steps_.front();
        steps_.pop_front();
        step(modal);
    }

    std::deque<Step> steps_;
    QTimer poll_;
    QPointer<QWidget> last_;  // boxes come and go at the same address
    int extra_ = 0;
};

struct SeenInput {
    QString prompt, title;
    int echo = -1;
};

// An input box: note what it shows, type `text` (or cancel) and close it.
ModalScript::Step answerInput(std::vector<SeenInput>& seen, const Text& text, bool confirm = true) {
    return [&seen, text, confirm](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (!isInputBox(modal)) {
            modal->close();
            return;
        }
        auto* line = modal->findChild<QLineEdit*>();
        seen.push_back({modal->findChild<QLabel*>(QStringLiteral("prompt"))->text(), modal->windowTitle(),
                        int(line->echoMode())});
        line->setText(toQString(text));
        confirm ? dialog->accept() : dialog->reject();
    };
}

ModalScript::Step answerMessage(QStringList& seen) {
    return [&seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        seen << (box ? box->text() : QStringLiteral("(not a message box)"));
        if (box)
            box->button(QMessageBox::Ok)->click();
        else
            modal->close();
    };
}

void makeDatabaseWithOneHost() {
    QFile::remove(mdbPath());
    const std::string path = mdbPath().toStdString();
    if (!jet::Database::create(path).ok()) return;
    auto db = jet::Database::open(path);
    if (db.ok())
        (void)(*db)->insertRow(u"RD", {{u"Host", std::u16string(u"127.0.0.1")},
                                       {u"Port", std::u16string(u"3389")},
                                       {u"Account", std::u16string(u"a")},
                                       {u"Remarks", std::u16string(u"full address:s:127.0.0.1")}});
}

}  // namespace

class SettingsWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        staged::armWatchdog();
        appPaths().programFolder = Path(*platform::programFolder());
        appPaths().dataHome = Path(appPaths().programFolder);
        QDir(staged::dataFolder()).removeRecursively();
        QDir().mkpath(staged::dataFolder());
    }

    void layoutAndLink() {
        writeIni("[config]\r\nPassword=" + kOldHash + "\r\n");
        ScriptedDialogs dialogs;
        SettingsWindow window(dialogs, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral(u"系统设置"));
        QCOMPARE(window.size(), QSize(361, 177));  // 369 x 208 with a standard frame
        QVERIFY(window.isModal());
        auto* frame = child<QGroupBox>(window, "settingsFrame");
        QVERIFY(frame != nullptr);
        QCOMPARE(frame->title(), QStringLiteral(u"设置"));
        const struct {
            const char* name;
            QString caption;
        } controls[] = {
            {"consoleBox", QStringLiteral(u"登录到控制台")},
            {"clearBox", QStringLiteral(u"清除远程桌面记录")},
            {"passwordBox", QStringLiteral(u"启用程序密码")},
            {"portCheckBox", QStringLiteral(u"ping 不通时检测端口")},
            {"okButton", QStringLiteral(u"确定")},
            {"cancelButton", QStringLiteral(u"取消")},
        };
        for (const auto& c : controls) {
            auto* button = child<QAbstractButton>(window, c.name);
            QVERIFY2(button != nullptr, c.name);
            QCOMPARE(button->parentWidget(), frame);
            QCOMPARE(button->text(), c.caption);
        }
        auto* link = child<QLabel>(window, "changeLink");
        QVERIFY(link != nullptr);
        QCOMPARE(link->parentWidget(), frame);
        QCOMPARE(link->text(), QStringLiteral(u"修改密码"));
        // Nothing sticks out, overlaps or is cut off; the link sits beside its box.
        const QStringList faults = layout::faults(&window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        QCOMPARE(link->y(), child<QAbstractButton>(window, "passwordBox")->y());
        QVERIFY(link->isVisible());
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        // Setting the boxes from the file is no click of the user's.
        QVERIFY(dialogs.shown.empty());
    }

    // Each box and the link show what the form says of them; the cases of the file are the core's
    // (tests/core/screens). Between them, the two rows set every box apart from every other.
    void opensAsTheFileSays_data() {
        QTest::addColumn<QByteArray>("ini");  // null: no file
        QTest::addColumn<bool>("console");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<bool>("password");
        QTest::newRow("other texts, an older password")
            << QByteArray("[config]\r\nConsole=01\r\nClear=true\r\nPassword=0\r\n") << false << false << true;
        QTest::newRow("one 0") << QByteArray("[config]\r\nConsole=1\r\nClear=0\r\n") << true << false << false;
    }

    void opensAsTheFileSays() {
        QFETCH(QByteArray, ini);
        QFETCH(bool, console);
        QFETCH(bool, clear);
        QFETCH(bool, password);
        if (!ini.isNull()) writeIni(ini.toStdString());
        ScriptedDialogs dialogs;
        SettingsWindow window(dialogs, nullptr);
        QCOMPARE(child<QCheckBox>(window, "consoleBox")->isChecked(), console);
        QCOMPARE(child<QCheckBox>(window, "clearBox")->isChecked(), clear);
        QCOMPARE(child<QCheckBox>(window, "passwordBox")->isChecked(), password);
        QCOMPARE(child<QLabel>(window, "changeLink")->isHidden(), !password);
        QVERIFY(dialogs.shown.empty());
        // Opening reads, never writes.
        QCOMPARE(QFile::exists(iniPath()), !ini.isNull());
        QCOMPARE(fileBytes(iniPath()), ini);
    }

    // The "PortCheck" box shows the file's flag and "确定" reads the box; when the flag is written
    // is the core's case (tests/core/screens).
    void portCheckBox_data() {
        QTest::addColumn<QByteArray>("ini");  // null: no file
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("click");
        QTest::addColumn<QByteArray>("stored");  // after "确定"; null: no key
        QTest::newRow("no file, checked") << QByteArray() << false << true << QByteArray("1");
        QTest::newRow("on, unchecked") << QByteArray("[config]\r\nPortCheck=1\r\n") << true << true << QByteArray("0");
    }

    void portCheckBox() {
        QFETCH(QByteArray, ini);
        QFETCH(bool, shown);
        QFETCH(bool, click);
        QFETCH(QByteArray, stored);
        if (!ini.isNull()) writeIni(ini.toStdString());
        ScriptedDialogs dialogs;
        SettingsWindow window(dialogs, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* box = child<QCheckBox>(window, "portCheckBox");
        QCOMPARE(box->isChecked(), shown);
        if (click) QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->isChecked(), shown != click);
        QTest::mouseClick(child<QPushButton>(window, "okButton"), Qt::LeftButton);
        QTRY_VERIFY(!window.isVisible());
        const std::optional<Text> value = settings::readIfReadable("PortCheck", "absent");
        QCOMPARE(QByteArray::fromStdString(*value), stored.isNull() ? QByteArray("absent") : stored);
        QCOMPARE(settings::isOn(settings::kPortCheck), stored == "1");
    }

    // The user flips all three boxes, then leaves one way or another.
    void leaving_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("saves");
        QTest::newRow("确定") << "ok" << true;
        QTest::newRow("Enter") << "enter" << true;
        QTest::newRow("取消") << "cancel" << false;
        QTest::newRow("Esc") << "esc" << false;
        QTest::newRow("close box") << "close" << false;
        QTest::newRow("Enter on 取消") << "enter on cancel" << false;
    }

    void leaving() {
        QFETCH(QString, way);
        QFETCH(bool, saves);
        writeIni("; kept\r\n[config]\r\nConsole=0\r\nClear=1\r\nPassword=" + kOldHash + "\r\n");
        const QByteArray before = fileBytes(iniPath());
        ScriptedDialogs dialogs;
        SettingsWindow window(dialogs, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        for (const char* name : {"consoleBox", "clearBox", "passwordBox"})
            QTest::mouseClick(child<QCheckBox>(window, name), Qt::LeftButton);
        QVERIFY(child<QCheckBox>(window, "consoleBox")->isChecked());
        QVERIFY(!child<QCheckBox>(window, "clearBox")->isChecked());
        QVERIFY(!child<QCheckBox>(window, "passwordBox")->isChecked());
        QVERIFY(dialogs.shown.empty());  // unchecking asks nothing and removes nothing yet
        QCOMPARE(fileBytes(iniPath()), before);

        if (way == QLatin1String("ok")) {
            QTest::mouseClick(child<QPushButton>(window, "okButton"), Qt::LeftButton);
        } else if (way == QLatin1String("cancel")) {
            QTest::mouseClick(child<QPushButton>(window, "cancelButton"), Qt::LeftButton);
        } else if (way == QLatin1String("close")) {
            window.close();
        } else {
            QWidget* focus =
                child<QWidget>(window, way == QLatin1String("enter on cancel") ? "cancelButton" : "clearBox");
            focus->setFocus();
            QTest::keyClick(focus, way == QLatin1String("esc") ? Qt::Key_Escape : Qt::Key_Return);
        }
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(window.result(), saves ? int(QDialog::Accepted) : int(QDialog::Rejected));
        if (saves) {
            QCOMPARE(settings::read("Console"), Text("1"));
            QCOMPARE(settings::read("Clear"), Text("0"));
            QCOMPARE(settings::read("Password"), Text());
            QVERIFY(fileBytes(iniPath()).startsWith("; kept\r\n"));
        } else {
            QCOMPARE(fileBytes(iniPath()), before);
        }
        QVERIFY(dialogs.shown.empty());
    }

    void okWithoutAFileWritesBothFlagsOff() {
        ScriptedDialogs dialogs;
        SettingsWindow window(dialogs, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(child<QPushButton>(window, "okButton"), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QCOMPARE(settings::read("Console", "x"), Text("0"));
        QCOMPARE(settings::read("Clear", "x"), Text("0"));
        QCOMPARE(settings::read("Password", "x"), Text());
    }

    // A settings file that cannot be read opens no window from "系统设置" (its boxes would be guesses
    // that "确定" writes), and a window that could not read the password never removes it.
    void unreadableFileIsNeverOverwritten() {
        ScriptedDialogs dialogs;
        {
            MainWindow main(dialogs);  // no set.ini yet: no gate
            const Text undecodable = "\xEF\xBB\xBF[config]\r\nPassword=" + kOldHash + "\r\n; \xff\r\n";
            writeIni(undecodable);
            int opened = 0;  // a window that opened is closed and counted
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (auto* window = qobject_cast<SettingsWindow*>(QApplication::activeModalWidget())) {
                    ++opened;
                    window->close();
                }
            });
            poll.start(10);
            QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("settingsButton")), Qt::LeftButton);
            QCOMPARE(opened, 0);
            QVERIFY(dialogs.messages() == std::vector<Text>{gbk("无法读取设置文件 set.ini")});
            QCOMPARE(fileBytes(iniPath()), bytesOf(undecodable));
        }

        // Readable again by the time of "确定": the flags are written, the password stays.
        SettingsWindow window(dialogs, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!child<QCheckBox>(window, "passwordBox")->isChecked());
        writeIni("[config]\r\nPassword=" + kOldHash + "\r\n");
        QTest::mouseClick(child<QPushButton>(window, "okButton"), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QCOMPARE(settings::read("Password"), kOldHash);
        QCOMPARE(settings::read("Console"), Text("0"));
    }

    // Set in a window opened without one, then "取消": the password stays, the link stays hidden
    // until the next opening.
    void setPasswordThenCancel() {
        const Text fresh = gbk("新密码-1");
        ScriptedDialogs dialogs;
        dialogs.answers = {typed(fresh), typed(fresh)};
        {
            SettingsWindow window(dialogs, nullptr);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            auto* box = child<QCheckBox>(window, "passwordBox");
            QTest::mouseClick(box, Qt::LeftButton);
            QCOMPARE(dialogs.shown.size(), size_t(2));
            QVERIFY(box->isChecked());
            QVERIFY(child<QLabel>(window, "changeLink")->isHidden());
            QVERIFY(isHashOf(settings::read("Password"), fresh));
            QTest::mouseClick(child<QPushButton>(window, "cancelButton"), Qt::LeftButton);
        }
        QVERIFY(isHashOf(settings::read("Password"), fresh));
        QCOMPARE(settings::read("Console", "x"), Text("x"));
        SettingsWindow again(dialogs, nullptr);
        QVERIFY(child<QCheckBox>(again, "passwordBox")->isChecked());
        QVERIFY(!child<QLabel>(again, "changeLink")->isHidden());
    }

    // The box by keyboard is the user's click too; a cancelled first entry unchecks it.
    void spaceOnThePasswordBoxAsks() {
        ScriptedDialogs dialogs;
        SettingsWindow window(dialogs, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* box = child<QCheckBox>(window, "passwordBox");
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        QCOMPARE(dialogs.shown.size(), size_t(1));
        QCOMPARE(dialogs.shown[0].text, gbk("请输入该软件使用密码"));
        QVERIFY(!box->isChecked());
        QVERIFY(!QFile::exists(iniPath()));
    }

    // Only the left button's release over the link starts the change.
    void theLinkActsOnALeftRelease_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QPoint>("release");  // relative to the link
        QTest::addColumn<bool>("asks");
        QTest::newRow("left") << int(Qt::LeftButton) << QPoint(10, 8) << true;
        QTest::newRow("right") << int(Qt::RightButton) << QPoint(10, 8) << false;
        QTest::newRow("left, released elsewhere") << int(Qt::LeftButton) << QPoint(100, 8) << false;
    }

    void theLinkActsOnALeftRelease() {
        QFETCH(int, button);
        QFETCH(QPoint, release);
        QFETCH(bool, asks);
        writeIni("[config]\r\nPassword=" + kOldHash + "\r\n");
        ScriptedDialogs dialogs;  // the old password box is cancelled
        SettingsWindow window(dialogs, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* link = child<QLabel>(window, "changeLink");
        QTest::mousePress(link, Qt::MouseButton(button), {}, QPoint(10, 8));
        QTest::mouseRelease(link, Qt::MouseButton(button), {}, release);
        QCOMPARE(dialogs.shown.size(), size_t(asks ? 1 : 0));
        QVERIFY(window.isVisible());
    }

    // Tab reaches the link after the boxes; there Enter and Space start the change as a click does
    // (once for a key held down), and Enter no longer presses "确定".
    void theKeyboardReachesTheLinkAndActsOnIt() {
        writeIni("[config]\r\nPassword=" + kOldHash + "\r\n");
        ScriptedDialogs dialogs;  // every old password box is cancelled
        SettingsWindow window(dialogs, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* link = child<QLabel>(window, "changeLink");
        QStringList reached;
        for (int i = 0; i < 8 && QApplication::focusWidget() != link; ++i) {
            reached << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(reached, (QStringList{QStringLiteral("consoleBox"), QStringLiteral("clearBox"),
                                       QStringLiteral("passwordBox"), QStringLiteral("portCheckBox")}));
        QVERIFY(link->hasFocus());

        const struct {
            Qt::Key key;
            bool repeated;
            size_t asked;  // old password boxes so far
        } presses[] = {{Qt::Key_Return, false, 1}, {Qt::Key_Space, false, 2}, {Qt::Key_Enter, false, 3},
                       {Qt::Key_Return, true, 3},  {Qt::Key_Space, true, 3},  {Qt::Key_A, false, 3}};
        for (const auto& press : presses) {
            QKeyEvent event(QEvent::KeyPress, press.key, Qt::NoModifier, QString(), press.repeated);
            QApplication::sendEvent(link, &event);
            QCOMPARE(dialogs.shown.size(), press.asked);
            QVERIFY(window.isVisible());
        }
        QCOMPARE(dialogs.shown[0].text, gbk("请输入该软件使用密码"));
        QCOMPARE(settings::read("Password", "x"), kOldHash);  // nothing saved by the Enters
    }

    // Under a dark scheme the link takes the scheme's own link colour rather than red.
    void theLinkTakesTheSchemesColourOnDarkWindows() {
        writeIni("[config]\r\nPassword=" + kOldHash + "\r\n");
        const QPalette standard = QApplication::palette();
        QPalette dark = standard;
        dark.setColor(QPalette::Window, QColor(0x31, 0x36, 0x3b));
        dark.setColor(QPalette::WindowText, QColor(0xef, 0xf0, 0xf1));
        dark.setColor(QPalette::Link, QColor(0x1d, 0x99, 0xf3));
        QApplication::setPalette(dark);
        ScriptedDialogs dialogs;
        {
            SettingsWindow window(dialogs, nullptr);
            QCOMPARE(child<QLabel>(window, "changeLink")->palette().color(QPalette::WindowText), QColor(0x1d, 0x99, 0xf3));
        }
        QApplication::setPalette(standard);
    }

    void wrongOldPasswordClosesTheWindow() {
        writeIni("[config]\r\nConsole=0\r\nClear=0\r\nPassword=" + kOldHash + "\r\n");
        const QByteArray before = fileBytes(iniPath());
        ScriptedDialogs dialogs;
        dialogs.answers = {typed(kOld + " ")};
        SettingsWindow window(dialogs, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(child<QCheckBox>(window, "consoleBox"), Qt::LeftButton);
        QTest::mouseClick(child<QLabel>(window, "changeLink"), Qt::LeftButton);
        QCOMPARE(dialogs.messages(), std::vector<Text>{gbk("原密码错误")});
        QCOMPARE(dialogs.shown.size(), size_t(2));  // no new password asked for
        QVERIFY(!window.isVisible());
        QCOMPARE(window.result(), int(QDialog::Rejected));
        QCOMPARE(fileBytes(iniPath()), before);
    }

    // An empty new password unchecks the box; the stored one goes only with "确定".
    void emptyNewPasswordThenLeaving_data() {
        QTest::addColumn<bool>("ok");
        QTest::newRow("确定") << true;
        QTest::newRow("取消") << false;
    }

    void emptyNewPasswordThenLeaving() {
        QFETCH(bool, ok);
        writeIni("[config]\r\nConsole=1\r\nClear=1\r\nPassword=" + kOldHash + "\r\n");
        const QByteArray before = fileBytes(iniPath());
        ScriptedDialogs dialogs;
        dialogs.answers = {typed(kOld), typed(""), typed("")};
        SettingsWindow window(dialogs, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(child<QLabel>(window, "changeLink"), Qt::LeftButton);
        QCOMPARE(dialogs.messages(), std::vector<Text>{gbk("密码为空，密码已取消")});
        QVERIFY(!child<QCheckBox>(window, "passwordBox")->isChecked());
        QCOMPARE(fileBytes(iniPath()), before);
        QTest::mouseClick(child<QPushButton>(window, ok ? "okButton" : "cancelButton"), Qt::LeftButton);
        if (ok)
            QCOMPARE(settings::read("Password", "x"), Text());
        else
            QCOMPARE(fileBytes(iniPath()), before);
    }

    // "系统设置" opens a fresh window, modal over the main window, and waits for it.
    void settingsButtonOpensTheWindow() {
        ScriptedDialogs dialogs;
        MainWindow main(dialogs);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        int opened = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* window = qobject_cast<SettingsWindow*>(QApplication::activeModalWidget());
            if (window == nullptr || !window->isVisible()) return;
            poll.stop();
            ++opened;
            QVERIFY(window->parentWidget() == &main);
            QVERIFY(window->isModal());
            // A fresh window each time: the file's values of now, with nothing left from before.
            QVERIFY(!child<QCheckBox>(*window, "consoleBox")->isChecked());
            QTest::mouseClick(child<QCheckBox>(*window, "consoleBox"), Qt::LeftButton);
            QTest::mouseClick(child<QPushButton>(*window, "okButton"), Qt::LeftButton);
        });
        poll.start(10);
        QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("settingsButton")), Qt::LeftButton);
        QCOMPARE(opened, 1);
        QCOMPARE(settings::read("Console"), Text("1"));
        QVERIFY(main.findChildren<SettingsWindow*>().isEmpty());
    }

    // Step 6 of the start-up in the window, passed and refused: refused, nothing after it runs.
    // The gate's cases are the core's (tests/core/screens).
    void startUpGate_data() {
        QTest::addColumn<QByteArray>("password");  // "Password" as stored
        QTest::addColumn<bool>("withDatabase");
        QTest::addColumn<bool>("answer");  // false: no box expected
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("passes");
        QTest::newRow("older file, right") << bytesOf(kOld) << true << true << bytesOf(kOld) << true;
        QTest::newRow("wrong, with a database") << bytesOf(kOldHash) << true << true << QByteArray("x") << false;
    }

    void startUpGate() {
        QFETCH(QByteArray, password);
        QFETCH(bool, withDatabase);
        QFETCH(bool, answer);
        QFETCH(QByteArray, entry);
        QFETCH(bool, passes);
        writeIni("[config]\r\nClear=1\r\nPassword=" + password.toStdString() + "\r\n");
        if (withDatabase) makeDatabaseWithOneHost();
        const QByteArray database = fileBytes(mdbPath());
        ScriptedDialogs dialogs;
        if (answer) dialogs.answers = {entry.isEmpty() ? kCancel : typed(entry.toStdString())};
        auto owned = std::make_unique<MainWindow>(dialogs);
        MainWindow& window = *owned;
        // The client's traces: only a program that got past the gate may wipe them at its end.
        const std::string trace = platform::nativePath(appPaths().defaultRdpPath);
        QVERIFY(!trace.empty());
        QVERIFY(QDir().mkpath(QFileInfo(QString::fromStdString(trace)).absolutePath()));
        QVERIFY(platform::writeWholeNativeFile(trace, "x"));

        QCOMPARE(dialogs.shown.size() - dialogs.messages().size(), size_t(answer ? 1 : 0));
        QCOMPARE(window.screen().refusedAtStartup(), !passes);
        if (passes) {
            QVERIFY(dialogs.messages().empty());
            QVERIFY(QFile::exists(mdbPath()));
            QCOMPARE(window.hostList().model().rowCount(), withDatabase ? 1 : 0);
            QCOMPARE(window.pingPeriod(), 10);
        } else {
            QCOMPARE(dialogs.messages(), std::vector<Text>{gbk("密码错误")});
            // No database written, no list filled, no timer left running.
            QCOMPARE(fileBytes(mdbPath()), database);
            QCOMPARE(QFile::exists(mdbPath()), withDatabase);
            QCOMPARE(window.hostList().model().rowCount(), 0);
            QCOMPARE(window.pingPeriod(), 0);
        }
        owned.reset();
        QCOMPARE(QFile::exists(QString::fromStdString(trace)), !passes);
        const Text stored = settings::read("Password");
        if (!password.isEmpty() && passes)
            QVERIFY(isHashOf(stored, entry.toStdString()));
        else
            QVERIFY(stored == password.toStdString());
    }

    // Once through the real boxes: the gate's box and the two boxes of enabling are masked.
    void realBoxesAreMasked() {
        writeIni("[config]\r\nPassword=" + kOldHash + "\r\n");
        std::vector<SeenInput> seen;
        QStringList messages;
        QtDialogs qtDialogs;
        {
            ModalScript script({answerInput(seen, kOld)});
            MainWindow main(qtDialogs);
            QVERIFY(script.done());
            QCOMPARE(script.extra(), 0);
            QVERIFY(!main.screen().refusedAtStartup());
        }
        {
            ModalScript script({answerInput(seen, "nope"), answerMessage(messages)});
            MainWindow main(qtDialogs);
            QVERIFY(script.done());
            QCOMPARE(script.extra(), 0);
            QVERIFY(main.screen().refusedAtStartup());
            QCOMPARE(messages, QStringList{QStringLiteral(u"密码错误")});
        }
        writeIni("[config]\r\n");
        const Text fresh = gbk("新-€");
        {
            SettingsWindow window(qtDialogs, nullptr);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            ModalScript script({answerInput(seen, fresh), answerInput(seen, fresh)});
            QTest::mouseClick(child<QCheckBox>(window, "passwordBox"), Qt::LeftButton);
            QVERIFY(script.done());
            QCOMPARE(script.extra(), 0);
        }
        QVERIFY(isHashOf(settings::read("Password"), fresh));

        QCOMPARE(seen.size(), size_t(4));
        const QString gate = QStringLiteral(u"请输入管理密码"), gateTitle = QStringLiteral(u"请输入密码");
        QCOMPARE(seen[0].prompt, gate);
        QCOMPARE(seen[0].title, gateTitle);
        QCOMPARE(seen[2].prompt, QStringLiteral(u"请输入该软件使用密码"));
        QCOMPARE(seen[2].title, QStringLiteral(u"Corvalt终端服务管理器"));
        QCOMPARE(seen[3].prompt, QStringLiteral(u"请再次输入该软件使用密码"));
        for (const SeenInput& s : seen) QCOMPARE(s.echo, int(QLineEdit::Password));
    }
};

CORVALT_STAGED_TEST_MAIN(SettingsWindowTest)
#include "SettingsWindowTest.moc"
