// The real main window, headless, each function in its own program folder and HOME: start-up,
// layout, the host list from a database our engine wrote, delete, the database file's fate at
// start-up, and the about window.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HeldLock.h"
#include "LayoutChecks.h"
#include "ScriptedDialogs.h"
#include "StagedTest.h"
#include "qt/AboutWindow.h"
#include "qt/Banner.h"
#include "qt/Dialogs.h"
#include "qt/QtText.h"
#include "qt/Artwork.h"
#include "qt/HostList.h"
#include "qt/MainWindow.h"
#include "base/AppPaths.h"
#include "hosts/HostCommands.h"
#include "hosts/HostStore.h"
#include "jet/Database.h"
#include "platform/Codepage.h"
#include "platform/Registry.h"
#include "screens/Boxes.h"

namespace {

struct StoredHost {
    std::u16string host, port, account;
    std::optional<std::u16string> abstract;
};

QString dataMdb() { return staged::dataFolder() + QStringLiteral("/data.mdb"); }

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Writes data.mdb with our own engine; returns the IDs it gave.
std::vector<std::int32_t> makeDatabase(const std::vector<StoredHost>& hosts) {
    const std::string path = dataMdb().toStdString();
    QFile::remove(dataMdb());
    std::vector<std::int32_t> ids;
    if (!jet::Database::create(path).ok()) return ids;
    auto db = jet::Database::open(path);
    if (!db.ok()) return ids;
    for (const StoredHost& h : hosts) {
        std::vector<jet::NamedValue> values = {
            {u"Host", h.host}, {u"Port", h.port}, {u"Account", h.account}, {u"Remarks", u"full address:s:" + h.host}};
        if (h.abstract) values.push_back({u"Abstract", *h.abstract});
        auto id = (*db)->insertRow(u"RD", values);
        if (id.ok()) ids.push_back(*id);
    }
    return ids;
}

// The table as our engine reads it back, in stored order.
std::vector<jet::Row> storedRows() {
    auto db = jet::Database::open(dataMdb().toStdString());
    if (!db.ok()) return {};
    auto rows = (*db)->rows(u"RD");
    return rows.ok() ? *rows : std::vector<jet::Row>{};
}

std::int32_t idOf(const jet::Row& row) { return std::get<std::int32_t>(row.values[0]); }

Text textOf(const jet::Row& row, int column) {
    const jet::Value& v = row.values[column];
    return jet::isNull(v) ? Text() : platform::fromUtf16(std::get<std::u16string>(v));
}

QString u8(const char* utf8) { return QString::fromUtf8(utf8); }

// Watches the main window, from before it exists, for the state of a wait for the database: shown,
// disabled with its buttons and list, the wait cursor, and paint events arriving meanwhile.
class BusyWatch : public QObject {
public:
    BusyWatch() {
        connect(&poll_, &QTimer::timeout, this, [this] { look(); });
        poll_.start(10);
        qApp->installEventFilter(this);
    }
    ~BusyWatch() override { qApp->removeEventFilter(this); }

    bool sawBusyWindow = false;  // visible, every button and the list disabled, the wait cursor
    int paintsWhileBusy = 0;

private:
    QWidget* mainWindow() const {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("mainWindow")) return top;
        return nullptr;
    }
    bool busy(QWidget* window) const {
        const QCursor* cursor = QApplication::overrideCursor();
        if (!window->isVisible() || cursor == nullptr || cursor->shape() != Qt::WaitCursor) return false;
        const auto buttons = window->findChildren<QPushButton*>();
        auto* list = window->findChild<QWidget*>(QStringLiteral("hostList"));
        return !buttons.isEmpty() && list != nullptr && !list->isEnabled() &&
               std::none_of(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->isEnabled(); });
    }
    void look() {
        QWidget* window = mainWindow();
        if (window == nullptr || !busy(window)) return;
        sawBusyWindow = true;
        window->update();  // must be painted while the wait goes on
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            QWidget* window = mainWindow();
            if (widget != nullptr && window != nullptr && widget->window() == window && busy(window)) ++paintsWhileBusy;
        }
        return QObject::eventFilter(watched, event);
    }

    QTimer poll_;
};

const Text kDatabaseBusy = platform::fromUtf8("主机数据库正被其他程序使用");
constexpr qint64 kHangOnlyMs = 60000;

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        staged::armWatchdog();
        QDir(staged::dataFolder()).removeRecursively();
        QDir().mkpath(staged::dataFolder());
    }

    void startUpSetsTitlePathsAndTimer() {
        ScriptedDialogs dialogs;
        MainWindow window(dialogs);
        QCOMPARE(window.windowTitle(), u8("Corvalt终端服务管理器1.00"));
        QCOMPARE(QString::fromStdString(appPaths().programFolder.utf8()), staged::programFolder());
        // No "Personal" value in a fresh HOME: the platform's Documents folder, never the root.
        const Path documents{qgetenv("HOME").toStdString() + "/Documents"};
        QVERIFY(appPaths().defaultRdpPath == documents + "\\Default.rdp");
        QCOMPARE(window.pingPeriod(), 10);
        QVERIFY(dialogs.shown.empty());
        QVERIFY(!QFile::exists(staged::dataFolder() + QStringLiteral("/set.ini")));
    }

    void documentsFromTheRegistryValue() {
        const Text personal = platform::fromUtf8("/srv/文档");
        QVERIFY(platform::registry::writeText("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                              "Personal", personal));
        ScriptedDialogs dialogs;
        MainWindow window(dialogs);
        QCOMPARE(appPaths().defaultRdpPath, Path("/srv/文档\\Default.rdp"));
    }

    // Nothing sticks out, overlaps or is cut off (the advertisement view is larger than its frame
    // on purpose: the frame crops the page's edges); the six commands sit in one row, in order.
    void controlsFitTogether() {
        ScriptedDialogs dialogs;
        MainWindow window(dialogs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QStringList faults = layout::faults(&window, {QStringLiteral("advertisementView")});
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        const char* buttons[] = {"normalLoginButton", "forcedLoginButton", "addHostButton",
                                 "deleteHostButton",  "settingsButton",    "aboutButton"};
        const QString captions[] = {QStringLiteral(u"普通登陆"), QStringLiteral(u"强制登陆"),
                                    QStringLiteral(u"添加主机"), QStringLiteral(u"删除主机"),
                                    QStringLiteral(u"系统设置"), QStringLiteral(u"关于软件")};
        auto* list = window.findChild<QWidget*>(QStringLiteral("hostList"));
        QWidget* previous = nullptr;
        for (int i = 0; i < 6; ++i) {
            auto* button = window.findChild<QPushButton*>(QLatin1String(buttons[i]));
            QVERIFY2(button != nullptr, buttons[i]);
            QCOMPARE(button->text(), captions[i]);
            QVERIFY(button->geometry().top() >= list->geometry().bottom());
            if (previous) {
                QCOMPARE(button->y(), previous->y());
                QVERIFY(button->x() > previous->x());
            }
            previous = button;
        }
    }

    // Larger, the list takes the room and the buttons keep their row under it; maximised likewise;
    // never smaller than designed. Nothing sticks out, overlaps or is cut at any size.
    void windowGrowsWithItsList() {
        ScriptedDialogs dialogs;
        MainWindow window(dialogs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize designed(462, 348);
        layout::checkMainWindowAt(window, designed, designed);
        for (QSize asked : {QSize(800, 600), QSize(463, 900), QSize(1200, 349), QSize(300, 200), designed}) {
            window.resize(asked);
            layout::checkMainWindowAt(window, asked.expandedTo(designed), designed);
            if (QTest::currentTestFailed()) return;
        }
        window.showMaximized();
        QTRY_VERIFY(window.width() > designed.width());
        layout::checkMainWindowAt(window, window.size(), designed);
    }

    void windowFrameStatusBarAndArtwork() {
        ScriptedDialogs dialogs;
        MainWindow window(dialogs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(462, 348));
        QCOMPARE(window.minimumSize(), QSize(462, 348));

        QStatusBar* status = window.statusBar();
        QCOMPARE(status->geometry(), QRect(0, 328, 462, 20));
        QVERIFY(!status->isSizeGripEnabled());
        QVERIFY(status->currentMessage().isEmpty());

        const QList<QSize> sizes = window.windowIcon().availableSizes();
        for (int side : {128, 96, 72, 64, 48, 32, 24, 16})
            QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
        const QPixmap icon = window.windowIcon().pixmap(QSize(16, 16));
        QVERIFY(icon.hasAlphaChannel());

        auto* banner = window.findChild<QLabel*>(QStringLiteral("banner"));
        QCOMPARE(banner->pixmap().size(), QSize(405, 67));
        const QImage picture = artwork::bannerPicture();
        QCOMPARE(picture.depth(), 24);
        // Light background, the emblem at the left end (where the frame leaves the banner bare).
        QVERIFY(qGray(picture.pixel(200, 30)) > 200);
        QVERIFY(qGray(picture.pixel(32, 42)) < 160);
    }

    void listShowsTheTableInStoredOrder() {
        // Delete the first row and add one more, so that stored order and ID order differ.
        std::vector<std::int32_t> ids = makeDatabase({{u"127.0.0.1", u"3389", u"admin", u"本机测试"},
                                                      {u"::1", u"3390", u"用户", std::nullopt},
                                                      {u"localhost", u"", u"", u"第三"}});
        QCOMPARE(ids.size(), size_t(3));
        {
            auto db = jet::Database::open(dataMdb().toStdString());
            QVERIFY(db.ok());
            QVERIFY((*db)->deleteRow(u"RD", ids[0]).ok());
            QVERIFY((*db)
                        ->insertRow(u"RD", {{u"Host", std::u16string(u"127.0.0.2")}, {u"Port", std::u16string(u"1")}})
                        .ok());
        }
        const std::vector<jet::Row> stored = storedRows();
        QCOMPARE(stored.size(), size_t(3));

        ScriptedDialogs dialogs;
        MainWindow window(dialogs);
        HostList& list = window.hostList();
        QCOMPARE(list.model().rowCount(), 3);
        for (int r = 0; r < 3; ++r) {
            QCOMPARE(list.rows()[r].id, idOf(stored[r]));
            for (int c = 0; c < 4; ++c) QCOMPARE(list.state().cellText(r, c), textOf(stored[r], c + 1));
            QCOMPARE(list.state().cellText(r, 4), Text());
        }
        QCOMPARE(list.selectedRow(), 0);
        QVERIFY(dialogs.shown.empty());
        // What the user sees is the same rows, decoded.
        QCOMPARE(list.model().rowCount(), 3);
        QVERIFY(list.selectionModel()->isRowSelected(0));
        for (int r = 0; r < 3; ++r) {
            const jet::Value& abstract = stored[r].values[4];
            const QString shown =
                jet::isNull(abstract) ? QString() : QString::fromStdU16String(std::get<std::u16string>(abstract));
            QCOMPARE(list.model().index(r, 3).data().toString(), shown);
        }
    }

    void deleteRemovesOnlyTheSelectedId() {
        std::vector<std::int32_t> ids = makeDatabase({{u"127.0.0.1", u"3389", u"a", u"one"},
                                                      {u"127.0.0.1", u"3389", u"a", u"twin"},
                                                      {u"::1", u"3389", u"b", u"three"}});
        ScriptedDialogs dialogs;
        MainWindow window(dialogs);
        window.show();
        HostList& list = window.hostList();
        QCOMPARE(list.model().rowCount(), 3);
        list.select(1);
        QCOMPARE(list.selectedRow(), 1);
        const std::int32_t doomed = list.rows()[1].id;

        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("deleteHostButton")), Qt::LeftButton);

        std::vector<std::int32_t> left;
        for (const jet::Row& row : storedRows()) left.push_back(idOf(row));
        QCOMPARE(left.size(), size_t(2));
        QVERIFY(std::find(left.begin(), left.end(), doomed) == left.end());
        QCOMPARE(list.model().rowCount(), 2);
        QCOMPARE(list.state().cellText(0, 0), Text("127.0.0.1"));  // the twin host text stays
        QCOMPARE(list.selectedRow(), 0);
        QVERIFY(dialogs.shown.empty());
    }

    // A selection the user cleared is none for the command; what the command then does (and
    // leaves alone) is the core's case (tests/core/hosts).
    void deleteWithoutSelectionOnlyTellsTheUser() {
        makeDatabase({{u"127.0.0.1", u"3389", u"a", u"one"}, {u"::1", u"3389", u"b", u"two"}});
        ScriptedDialogs dialogs;
        MainWindow window(dialogs);
        window.show();
        HostList& list = window.hostList();
        list.clearSelection();  // as the user can, with Ctrl and a click
        QCOMPARE(list.selectedRow(), -1);

        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("deleteHostButton")), Qt::LeftButton);

        QCOMPARE(dialogs.messages(), std::vector<Text>{platform::fromUtf8("请选择远程主机")});
        QCOMPARE(list.model().rowCount(), 2);
    }

    // F2 on the list opens the real host form over the selected host; "确定" stores what it holds,
    // and the list keeps that host selected. The refused inputs are the core's cases.
    void f2EditsTheSelectedHostThroughTheForm() {
        std::vector<std::int32_t> ids =
            makeDatabase({{u"127.0.0.1", u"3389", u"a", u"one"}, {u"::1", u"3389", u"b", u"two"}});
        QtDialogs dialogs;
        MainWindow window(dialogs);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        HostList& list = window.hostList();
        list.select(1);
        list.setFocus();

        QString title;
        QStringList labels, shown;
        bool placed = true;
        auto* poll = new QTimer(&window);
        connect(poll, &QTimer::timeout, poll, [&, poll] {
            QWidget* form = QApplication::activeModalWidget();
            if (form == nullptr || form->objectName() != QLatin1String("hostForm")) return;
            poll->stop();
            title = form->windowTitle();
            const Boxes::HostFormLayout& layout = Boxes::hostFormLayout();
            for (QLabel* label : form->findChildren<QLabel*>()) labels << label->text();
            const char* const names[] = {"hostEdit", "portEdit", "accountEdit", "abstractEdit"};
            const char* const typed[] = {"10.0.0.9", "3390", "amy", "新的"};
            for (int row = 0; row < 4; ++row) {
                auto* edit = form->findChild<QLineEdit*>(QLatin1String(names[row]));
                shown << edit->text();
                placed = placed && edit->geometry() == toQRect(layout.edits[row]);
                edit->setText(u8(typed[row]));
            }
            QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        });
        poll->start(10);
        QTest::keyClick(&list, Qt::Key_F2);

        QCOMPARE(title, u8("编辑主机"));
        QCOMPARE(labels, (QStringList{u8("主机地址"), u8("端口"), u8("登录帐户"), u8("摘要")}));
        QCOMPARE(shown, (QStringList{u8("::1"), u8("3389"), u8("b"), u8("two")}));
        QVERIFY(placed);
        const std::vector<jet::Row> stored = storedRows();
        QCOMPARE(stored.size(), size_t(2));
        QCOMPARE(idOf(stored[1]), ids[1]);
        QCOMPARE(textOf(stored[1], 1), Text("10.0.0.9"));
        QCOMPARE(textOf(stored[1], 2), Text("3390"));
        QCOMPARE(textOf(stored[1], 3), Text("amy"));
        QCOMPARE(textOf(stored[1], 4), platform::fromUtf8("新的"));
        QCOMPARE(textOf(stored[1], 5), Text("full address:s:10.0.0.9:3390\r\nusername:s:amy\r\n"));
        QCOMPARE(textOf(stored[0], 1), Text("127.0.0.1"));
        QCOMPARE(list.selectedRow(), 1);
        QCOMPARE(list.state().cellText(1, 0), Text("10.0.0.9"));
    }

    void startUpWritesTheDatabaseOnlyWhenMissing() {
        {
            ScriptedDialogs dialogs;
            MainWindow window(dialogs);
            QCOMPARE(window.hostList().model().rowCount(), 0);
            QCOMPARE(window.hostList().selectedRow(), -1);
            QVERIFY(dialogs.shown.empty());
        }
        const auto carried = HostStore::emptyDatabase();
        QCOMPARE(fileBytes(dataMdb()), QByteArray(reinterpret_cast<const char*>(carried.data()), carried.size()));
        auto db = jet::Database::open(dataMdb().toStdString());
        QVERIFY(db.ok());
        auto rows = (*db)->rows(u"RD");
        QVERIFY(rows.ok());
        QCOMPARE(rows->size(), size_t(0));
    }

    void startUpLeavesAnExistingFileAlone_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("0 bytes") << QByteArray();
        makeDatabase({{u"127.0.0.1", u"3389", u"a", u"kept"}});
        QTest::newRow("a database with a host") << fileBytes(dataMdb());
    }

    void startUpLeavesAnExistingFileAlone() {
        QFETCH(QByteArray, bytes);
        writeFile(dataMdb(), bytes);
        ScriptedDialogs dialogs;
        {
            MainWindow window(dialogs);
            QCOMPARE(window.hostList().model().rowCount(), bytes.isEmpty() ? 0 : 1);
        }
        QCOMPARE(fileBytes(dataMdb()), bytes);
        QVERIFY(QFileInfo::exists(dataMdb()));
    }

    void startUpNeverCreatesTheDataFolder() {
        QVERIFY(QDir(staged::dataFolder()).removeRecursively());
        ScriptedDialogs dialogs;
        {
            MainWindow window(dialogs);
            QCOMPARE(window.hostList().model().rowCount(), 0);
        }
        QVERIFY(!QFileInfo::exists(staged::dataFolder()));
        QVERIFY(dialogs.shown.empty());  // a missing database is not a refused one
    }

    // The window's start-up says it; the kinds of refused file are the core's cases (tests/core/hosts).
    void refusedDatabaseIsReportedOnceAndKept_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not a database") << QByteArray(8192, 'x');
    }

    void refusedDatabaseIsReportedOnceAndKept() {
        QFETCH(QByteArray, bytes);
        QVERIFY(bytes.size() > 0);
        writeFile(dataMdb(), bytes);
        ScriptedDialogs dialogs;
        {
            MainWindow window(dialogs);
            QCOMPARE(window.hostList().model().rowCount(), 0);
            QCOMPARE(dialogs.messages(), std::vector<Text>{platform::fromUtf8("无法打开主机数据库")});
            // Later rebuilds keep quiet.
            refreshHostList(window.hostList().state());
            QCOMPARE(dialogs.shown.size(), size_t(1));
        }
        QCOMPARE(fileBytes(dataMdb()), bytes);
    }

    // A link as "data.mdb" that leads to no file is an unreadable database, not a missing one: it is
    // reported, and nothing is created through it.
    void linkThatLeadsNowhereIsRefusedAndWrittenThroughNever_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("dangling") << QStringLiteral("nowhere.mdb");
        QTest::newRow("looping") << QStringLiteral("data.mdb");
    }

    void linkThatLeadsNowhereIsRefusedAndWrittenThroughNever() {
        QFETCH(QString, target);
        QDir().mkpath(staged::dataFolder());
        QVERIFY(QFile::link(target, dataMdb()));
        const QStringList before = QDir(staged::dataFolder()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden);
        ScriptedDialogs dialogs;
        {
            MainWindow window(dialogs);
            QCOMPARE(window.hostList().model().rowCount(), 0);
            QCOMPARE(dialogs.messages(), std::vector<Text>{platform::fromUtf8("无法打开主机数据库")});
        }
        QCOMPARE(QDir(staged::dataFolder()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden), before);
        QCOMPARE(QFile::symLinkTarget(dataMdb()), QDir(staged::dataFolder()).absoluteFilePath(target));
    }

    // Another program keeps the database locked at start-up: the window shows and paints while the
    // one read waits, blocked and with the wait cursor, and then says the database is in use.
    void startUpShowsTheWindowWhileTheDatabaseIsLocked() {
        makeDatabase({{u"127.0.0.1", u"3389", u"a", u"one"}});
        HeldLock lock(dataMdb().toStdString());
        QVERIFY(lock.held());
        BusyWatch watch;
        ScriptedDialogs dialogs;
        QElapsedTimer elapsed;
        elapsed.start();
        MainWindow window(dialogs);
        QVERIFY2(elapsed.elapsed() < kHangOnlyMs, "only a hang takes this long");
        QVERIFY(watch.sawBusyWindow);
        QVERIFY(watch.paintsWhileBusy > 0);
        QCOMPARE(dialogs.messages(), std::vector<Text>{kDatabaseBusy});
        QCOMPARE(window.hostList().model().rowCount(), 0);
        QVERIFY(window.isEnabled());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(window.pingPeriod(), 10);
    }

    // A delete that meets the lock: the window keeps painting but takes no input while it waits,
    // then says so and is as before; once the lock is gone the same click deletes.
    void deleteWhileLockedBlocksTheWindowAndRecovers() {
        makeDatabase({{u"127.0.0.1", u"3389", u"a", u"one"}, {u"::1", u"3389", u"b", u"two"}});
        ScriptedDialogs dialogs;
        MainWindow window(dialogs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* deleteButton = window.findChild<QPushButton*>(QStringLiteral("deleteHostButton"));
        const QByteArray before = fileBytes(dataMdb());
        HeldLock lock(dataMdb().toStdString());
        QVERIFY(lock.held());
        {
            BusyWatch watch;
            QElapsedTimer elapsed;
            elapsed.start();
            QTest::mouseClick(deleteButton, Qt::LeftButton);
            QVERIFY2(elapsed.elapsed() < kHangOnlyMs, "only a hang takes this long");
            QVERIFY(watch.sawBusyWindow);
            QVERIFY(watch.paintsWhileBusy > 0);
        }
        QCOMPARE(dialogs.messages(), std::vector<Text>{kDatabaseBusy});
        QCOMPARE(window.hostList().model().rowCount(), 2);
        QCOMPARE(window.hostList().selectedRow(), 0);
        QVERIFY(window.isEnabled() && deleteButton->isEnabled() && window.hostList().isEnabled());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(fileBytes(dataMdb()), before);

        lock.release();
        QTest::mouseClick(deleteButton, Qt::LeftButton);
        QCOMPARE(window.hostList().model().rowCount(), 1);
        QCOMPARE(window.hostList().state().cellText(0, 0), Text("::1"));
        QCOMPARE(dialogs.messages().size(), size_t(1));
    }

    void aboutWindowIsModalAndLeavesNothingBehind() {
        makeDatabase({{u"127.0.0.1", u"3389", u"a", u"one"}});
        ScriptedDialogs dialogs;
        MainWindow window(dialogs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* about = window.findChild<QPushButton*>(QStringLiteral("aboutButton"));

        // Two openings: one closed by "关闭", one by the title bar's close box.
        for (bool byCloseButton : {true, false}) {
            QString title, contact, web;
            QSize size;
            bool modal = false, overMain = false, closed = false, inScheme = true;
            QTimer poll;
            poll.setInterval(20);
            connect(&poll, &QTimer::timeout, this, [&] {
                auto* open = qobject_cast<AboutWindow*>(QApplication::activeModalWidget());
                if (open == nullptr) return;
                poll.stop();
                title = open->windowTitle();
                size = open->size();
                modal = open->isModal();
                overMain = open->parentWidget() == &window;
                contact = open->findChild<QLabel*>(QStringLiteral("contactLine"))->text();
                web = open->findChild<QLabel*>(QStringLiteral("webLine"))->text();
                // In the scheme's text colour, which is what a high-contrast scheme sets.
                for (const char* line : {"contactLine", "webLine"})
                    inScheme = inScheme && open->findChild<QLabel*>(QLatin1String(line))->palette().color(QPalette::WindowText) ==
                                               QApplication::palette().color(QPalette::WindowText);
                if (byCloseButton)
                    QTest::mouseClick(open->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
                else
                    open->close();
                closed = true;
            });
            poll.start();  // armed before the click that opens the window
            QTest::mouseClick(about, Qt::LeftButton);
            poll.stop();

            QVERIFY(closed);
            QCOMPARE(title, u8("关于"));
            QCOMPARE(size, QSize(374, 151));
            QVERIFY(modal);
            QVERIFY(overMain);
            QVERIFY(contact.startsWith(u8("作者：")));
            QVERIFY(contact.contains(u8("全国统一服务热线：")));
            QVERIFY(!contact.contains(QRegularExpression(QStringLiteral("[0-9]"))));
            QVERIFY(web.startsWith(u8("官方网站：")));
            QVERIFY(web.endsWith(QStringLiteral(".example")));
            QVERIFY(inScheme);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(window.findChildren<AboutWindow*>().isEmpty());
            for (QWidget* top : QApplication::topLevelWidgets()) QVERIFY(qobject_cast<AboutWindow*>(top) == nullptr);
            QVERIFY(QApplication::activeModalWidget() == nullptr);
        }
        QCOMPARE(window.hostList().model().rowCount(), 1);
        QCOMPARE(window.hostList().selectedRow(), 0);
        QVERIFY(dialogs.shown.empty());
    }

    void bannerShowsThePageShippedInTheProgramFolder() {
        QVERIFY(QFile::copy(QStringLiteral(CORVALT_PROGRAM_DIR "/ads.html"),
                            staged::programFolder() + QStringLiteral("/ads.html")));
        ScriptedDialogs dialogs;
        MainWindow window(dialogs);
        auto* view = window.findChild<AdvertisementView*>();
        QVERIFY(view != nullptr);
        QCOMPARE(view->page().lines.size(), std::size_t(2));
        QCOMPARE(QString::fromStdString(view->page().lines[0].text), QStringLiteral(u"Corvalt终端服务管理器"));
        // Drawn: the page's background, and its first line in its own colour.
        const QImage shown = view->grab().toImage();
        QCOMPARE(shown.pixelColor(2, 2), QColor(0xee, 0xf3, 0xfa));
        const BannerLine& first = view->page().lines[0];
        bool inked = false;
        for (int y = first.top; y < first.top + first.pixelSize + 4 && !inked; ++y)
            for (int x = first.left; x < first.left + 100 && !inked; ++x)
                inked = shown.pixelColor(x, y) == QColor(0x1d, 0x4f, 0x96);
        QVERIFY(inked);
    }
};

CORVALT_STAGED_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
