// The session commands through the real main window, headless, each function in its own program
// folder and HOME with the fake client as "mstsc.exe": which control runs which command, and the
// import's wait, during which the window keeps painting but takes no input.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FakeClientLog.h"
#include "ScriptedDialogs.h"
#include "StagedTest.h"
#include "qt/HostList.h"
#include "qt/MainWindow.h"
#include "qt/Dialogs.h"
#include "base/Messages.h"
#include "hosts/HostCommands.h"
#include "hosts/HostStore.h"
#include "jet/Database.h"

namespace {

namespace fs = std::filesystem;

const Text kSelectHost = "\xc7\xeb\xd1\xa1\xd4\xf1\xd4\xb6\xb3\xcc\xd6\xf7\xbb\xfa";
const Text kSummary = "\xd5\xaa\xd2\xaa";  // 摘要

std::string folder() { return staged::programFolder().toStdString(); }
std::string root() { return fs::path(folder()).parent_path().string(); }
std::string log() { return root() + "/client.log"; }

void makeDatabase(const std::vector<std::u16string>& hosts) {
    const std::string path = folder() + "/data/data.mdb";
    QVERIFY(jet::Database::create(path).ok());
    auto db = jet::Database::open(path);
    QVERIFY(bool(db));
    for (const std::u16string& host : hosts)
        QVERIFY(bool((*db)->insertRow(u"RD", {{u"Host", host}, {u"Remarks", u"full address:s:" + host + u"\r\n"}})));
}

std::vector<std::u16string> storedHosts() {
    std::vector<std::u16string> hosts;
    auto db = jet::Database::open(folder() + "/data/data.mdb", {.writable = false});
    if (!db) return hosts;
    auto def = (*db)->table(u"RD");
    auto rows = (*db)->rows(u"RD");
    if (!def || !rows) return hosts;
    for (const jet::Row& row : *rows)
        for (std::size_t i = 0; i < def->columns.size(); ++i)
            if (def->columns[i].name == u"Host") {
                auto text = std::get_if<std::u16string>(&row.values[i]);
                hosts.push_back(text ? *text : u"");
            }
    return hosts;
}

void writeSavedSettings(const std::u16string& text) {
    std::string bytes("\xFF\xFE", 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    std::ofstream(root() + "/saved.rdp", std::ios::binary) << bytes;
    setenv("CORVALT_FAKE_CLIENT_SAVE", (root() + "/saved.rdp").c_str(), 1);
}

QPushButton* button(MainWindow& window, const char* name) {
    return window.findChild<QPushButton*>(QLatin1String(name));
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

class MainWindowSessionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        staged::armWatchdog();
        fs::copy_file(CORVALT_FAKE_CLIENT, folder() + "/mstsc.exe", fs::copy_options::overwrite_existing);
        setenv("CORVALT_FAKE_CLIENT_LOG", log().c_str(), 1);
    }

    void buttonsDoubleClickAndEnterRunTheLogins() {
        makeDatabase({u"127.0.0.1", u"127.0.0.2"});
        ScriptedDialogs dialogs;
        MainWindow window(dialogs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        HostList& list = window.hostList();
        const std::string exe = folder() + "/mstsc.exe";

        QTest::mouseClick(button(window, "normalLoginButton"), Qt::LeftButton);
        QCOMPARE(waitForClientRuns(log(), 1).back().args, (std::vector<std::string>{exe, "data\\127.0.0.1.rdp"}));
        QCOMPARE(waitForClientRuns(log(), 1).back().cwd, folder());

        QTest::mouseClick(button(window, "forcedLoginButton"), Qt::LeftButton);
        QCOMPARE(waitForClientRuns(log(), 2).back().args,
                 (std::vector<std::string>{exe, "data\\127.0.0.1.rdp", "/admin"}));

        // A double-click on the second row selects and opens it.
        const QPoint second = list.visualRect(list.model().index(1, 0)).center();
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, second);
        QTRY_COMPARE_WITH_TIMEOUT(readClientRuns(log()).size(), std::size_t(3), 30000);
        QCOMPARE(list.selectedRow(), 1);
        QCOMPARE(waitForClientRuns(log(), 3).back().args, (std::vector<std::string>{exe, "data\\127.0.0.2.rdp"}));
        QCOMPARE(fileBytes("127.0.0.2"), QByteArray("full address:s:127.0.0.2\r\n"));
        QVERIFY(dialogs.shown.empty());

        // The keyboard alone: the list has the keys from the start; an arrow moves the selection,
        // Enter (either one) opens the selected row.
        QCOMPARE(window.focusWidget(), static_cast<QWidget*>(&list));
        QTest::keyClick(&list, Qt::Key_Up);
        QCOMPARE(list.selectedRow(), 0);
        QTest::keyClick(&list, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(readClientRuns(log()).size(), std::size_t(4), 30000);
        QCOMPARE(waitForClientRuns(log(), 4).back().args, (std::vector<std::string>{exe, "data\\127.0.0.1.rdp"}));
        QTest::keyClick(&list, Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_COMPARE_WITH_TIMEOUT(readClientRuns(log()).size(), std::size_t(5), 30000);

        // With no row at all, a double-click on the empty list asks for one.
        QTest::mouseClick(button(window, "deleteHostButton"), Qt::LeftButton);
        QTest::mouseClick(button(window, "deleteHostButton"), Qt::LeftButton);
        QCOMPARE(list.model().rowCount(), 0);
        dialogs.shown.clear();
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages().size(), std::size_t(1), 30000);
        QTest::mouseClick(button(window, "normalLoginButton"), Qt::LeftButton);
        QTest::mouseClick(button(window, "forcedLoginButton"), Qt::LeftButton);
        QCOMPARE(dialogs.messages(), (std::vector<Text>{kSelectHost, kSelectHost, kSelectHost}));
        QCOMPARE(readClientRuns(log()).size(), std::size_t(5));
    }

    // Typing in the list opens the filter; Enter there logs in to the selected match, Esc brings
    // the whole list back; a header click sorts, and the filter and the sort survive a refresh.
    void filterAndSortTheList() {
        makeDatabase({u"10.0.0.1", u"127.0.0.2", u"10.0.0.3"});
        ScriptedDialogs dialogs;
        MainWindow window(dialogs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        HostList& list = window.hostList();
        auto* field = window.findChild<QLineEdit*>(QStringLiteral("filterField"));
        auto* count = window.findChild<QLabel*>(QStringLiteral("shownCount"));
        QVERIFY(!field->isVisible() && !count->isVisible());

        QTest::keyClicks(&list, QStringLiteral("127"));
        QVERIFY(field->isVisible() && field->hasFocus());
        QCOMPARE(field->text(), QStringLiteral("127"));
        QCOMPARE(list.model().rowCount(), 1);
        QVERIFY(count->isVisible());
        QCOMPARE(count->text(), QStringLiteral("显示 1 / 3 台主机"));
        QTest::keyClick(field, Qt::Key_Return);
        const std::string exe = folder() + "/mstsc.exe";
        QCOMPARE(waitForClientRuns(log(), 1).back().args, (std::vector<std::string>{exe, "data\\127.0.0.2.rdp"}));

        // Down goes to the list; Ctrl+F back to the field, and Esc clears and closes it.
        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(window.focusWidget(), static_cast<QWidget*>(&list));
        QTest::keyClick(&list, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!field->isVisible() && !count->isVisible());
        QCOMPARE(list.model().rowCount(), 3);
        QCOMPARE(list.selected()->host, Text("127.0.0.2"));

        // Sorted by the address, reversed, then a refresh: the order and the host selected stay.
        const QPoint address = {list.header()->sectionViewportPosition(0) + 10, list.header()->height() / 2};
        QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {}, address);
        QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {}, address);
        QVERIFY(list.header()->isSortIndicatorShown());
        QCOMPARE(list.header()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(list.state().cellText(0, 0), Text("127.0.0.2"));
        QCOMPARE(list.state().cellText(2, 0), Text("10.0.0.1"));
        list.selectionModel()->setCurrentIndex(list.model().index(1, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        refreshHostList(list.state());
        QCOMPARE(list.state().cellText(0, 0), Text("127.0.0.2"));
        QCOMPARE(list.selected()->host, Text("10.0.0.3"));
        QVERIFY(dialogs.shown.empty());

        // The list's menu on a right-click: the core's entries; "复制地址" copies the address.
        QStringList entries;
        QTimer::singleShot(0, this, [&] {
            auto* menu = window.findChild<QMenu*>(QStringLiteral("listMenu"));
            if (menu == nullptr) return;
            for (QAction* action : menu->actions()) entries << action->text();
            menu->setActiveAction(menu->actions().at(4));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20), list.viewport()->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(list.viewport(), &click);
        QCOMPARE(entries, (QStringList{QStringLiteral("普通登陆"), QStringLiteral("强制登陆"), QStringLiteral("删除主机"),
                                       QStringLiteral("编辑主机…"), QStringLiteral("复制地址")}));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("10.0.0.3\n"));

        // Ctrl+A, then the Delete key: one question naming the count, and all of them go.
        list.setFocus();
        QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(list.selectedRows().size(), std::size_t(3));
        dialogs.answers.push_back({true, {}});
        QTest::keyClick(&list, Qt::Key_Delete);
        QCOMPARE(dialogs.messages(), std::vector<Text>{fromSource("删除所选的 3 台主机？")});
        QCOMPARE(list.model().rowCount(), 0);
        QVERIFY(HostStore().list().value.empty());
    }

    void importKeepsTheWindowPaintedButDeaf() {
        makeDatabase({u"127.0.0.1"});
        writeSavedSettings(u"full address:s:127.0.0.7:3390\r\nusername:s:root\r\n");
        const std::string release = root() + "/release";
        setenv("CORVALT_FAKE_CLIENT_HOLD", release.c_str(), 1);
        ScriptedDialogs dialogs;
        dialogs.answers = {{true, kSummary}};
        MainWindow window(dialogs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        HostList& list = window.hostList();
        PaintCounter counter;
        list.viewport()->installEventFilter(&counter);

        // Runs inside the import's wait: timers still fire there, clicks must not get through.
        bool sawClient = false, disabled = false, painted = false;
        int paintsBefore = 0;
        QTimer probe;
        probe.setInterval(10);
        connect(&probe, &QTimer::timeout, this, [&] {
            if (!sawClient) {
                if (readClientRuns(log()).empty()) return;
                sawClient = true;
                disabled = !window.isEnabled();
                QTest::mouseClick(button(window, "deleteHostButton"), Qt::LeftButton);
                QTest::mouseDClick(list.viewport(), Qt::LeftButton, {},
                                   list.visualRect(list.model().index(0, 0)).center());
                paintsBefore = counter.paints;
                list.viewport()->update();
                return;
            }
            if (!painted && counter.paints > paintsBefore) {
                painted = true;
                std::ofstream(release) << "";
                probe.stop();
            }
        });
        probe.start();
        QTest::mouseClick(button(window, "addHostButton"), Qt::LeftButton);
        probe.stop();
        QCoreApplication::processEvents();  // anything the deaf window might have queued runs now

        QVERIFY(sawClient);
        QVERIFY(disabled);
        QVERIFY(painted);
        QVERIFY(window.isEnabled());
        QCOMPARE(readClientRuns(log()).size(), std::size_t(1));  // the double-click started nothing
        QCOMPARE(storedHosts(), (std::vector<std::u16string>{u"127.0.0.1", u"127.0.0.7"}));
        QCOMPARE(list.model().rowCount(), 2);
        QCOMPARE(list.state().cellText(1, 1), Text("3390"));
        QCOMPARE(list.state().cellText(1, 3), kSummary);
        QVERIFY(dialogs.messages().empty());
    }

    void importAsksForTheSummaryInARealBox() {
        makeDatabase({});
        writeSavedSettings(u"full address:s:localhost\r\nusername:s:张三\r\n");
        QtDialogs dialogs;
        MainWindow window(dialogs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QString title, label, initial;
        bool enabled = false;
        QTimer::singleShot(0, this, [&] { answerBox(title, label, initial, enabled); });
        QTest::mouseClick(button(window, "addHostButton"), Qt::LeftButton);

        QCOMPARE(title, QStringLiteral(u"请输入摘要"));
        QCOMPARE(label, QStringLiteral(u"主机地址：localhost\r\n登录帐号：张三"));
        QCOMPARE(initial, QStringLiteral(u"XXX服务器"));
        QVERIFY(enabled);
        QCOMPARE(window.hostList().model().rowCount(), 1);
        QCOMPARE(window.hostList().model().index(0, 2).data().toString(), QStringLiteral(u"张三"));
        // OK without typing stores the initial text.
        QCOMPARE(window.hostList().model().index(0, 3).data().toString(), QStringLiteral(u"XXX服务器"));
    }

private:
    static QByteArray fileBytes(const char* host) {
        QFile file(QString::fromStdString(folder() + "/data/" + host + ".rdp"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Polls for the summary box (it opens only after the client has ended), notes what it shows
    // and presses OK; always closes it.
    void answerBox(QString& title, QString& label, QString& initial, bool& enabled) {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QStringLiteral("inputBox")) {
            QTimer::singleShot(10, this, [&] { answerBox(title, label, initial, enabled); });
            return;
        }
        title = box->windowTitle();
        label = box->findChild<QLabel*>(QStringLiteral("prompt"))->text();
        initial = box->findChild<QLineEdit*>()->text();
        enabled = box->isEnabled();
        box->accept();
    }
};

CORVALT_STAGED_TEST_MAIN(MainWindowSessionsTest)

#include "MainWindowSessionsTest.moc"
