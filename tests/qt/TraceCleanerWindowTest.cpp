// The exit trace cleanup run by the real main window when it is destroyed, in a program folder and
// HOME of the test's own.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ScriptedDialogs.h"
#include "SeededRegistry.h"
#include "StagedTest.h"
#include "qt/HostList.h"
#include "qt/MainWindow.h"
#include "base/AppPaths.h"
#include "hosts/HostCommands.h"
#include "jet/Database.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"

namespace {

// Path values can hold backslash separators, as defaultRdpPath does once init() has set it, so
// they go through nativePath() before Qt opens them.
QString native(const Path& path) { return QString::fromStdString(platform::nativePath(path)); }

QString dataFile(const char* utf8Name) { return staged::dataFolder() + QLatin1Char('/') + QString::fromUtf8(utf8Name); }

QString defaultRdp() { return native(appPaths().defaultRdpPath); }

// An unopenable file reads as empty, just like an empty one, so checks on existence ask
// QFile::exists instead.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace

// Seeds a database, settings, per-host files and registry entries, then lets a real MainWindow
// start, close and be destroyed, and compares what is left. init() has to run first, because it
// points the shared appPaths() object at the staged folders that the helpers above also read.
class TraceCleanerWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        staged::armWatchdog();
        QDir(staged::dataFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(staged::dataFolder()));
        QFile::remove(QString::fromStdString(platform::registry::storePath()));
        const QString documents = QString::fromLocal8Bit(qgetenv("HOME")) + QStringLiteral("/Documents");
        QVERIFY(QDir().mkpath(documents));
        // Assigned before a window is built, so that the window and defaultRdp() look at the same
        // places.
        appPaths().programFolder = Path(staged::programFolder().toStdString());
        appPaths().dataHome = Path(appPaths().programFolder);
        appPaths().defaultRdpPath = Path(documents.toStdString() + "\\Default.rdp");
    }

    // The real window: closing and destroying it cleans up with the rows read from the database,
    // and the next start finds the same hosts.
    void closingTheMainWindowCleansUp() {
        const std::string mdb = dataFile("data.mdb").toStdString();
        QVERIFY(jet::Database::create(mdb).ok());
        {
            // The inner scope closes the database before its bytes are read and before the window
            // opens it.
            auto db = jet::Database::open(mdb);
            QVERIFY(db.ok());
            for (const char16_t* host : {u"127.0.0.1", u"localhost"})
                QVERIFY((*db)
                            ->insertRow(u"RD", {{u"Host", std::u16string(host)}, {u"Port", std::u16string(u"3389")}})
                            .ok());
        }
        // Taken after both rows are in, so the later comparison shows that neither start nor exit
        // changed a byte.
        const QByteArray database = fileBytes(dataFile("data.mdb"));
        const QByteArray settings = "[config]\r\nConsole=0\r\nClear=1\r\n";
        QVERIFY(writeFile(dataFile("set.ini"), settings));
        QVERIFY(writeFile(dataFile("127.0.0.1.rdp"), "per host"));
        QVERIFY(writeFile(dataFile("localhost.rdp"), "per host"));
        // Not named after a host in the database, so it has to survive while the two files above
        // go.
        QVERIFY(writeFile(dataFile("temp.rdp"), "scratch"));
        QVERIFY(seeded::plant());

        ScriptedDialogs dialogs;
        // Held by pointer so the test picks the moment of destruction; `dialogs` is declared first
        // and outlives it.
        auto window = std::make_unique<MainWindow>(dialogs);
        QCOMPARE(window->hostList().model().rowCount(), 2);
        QVERIFY(writeFile(defaultRdp(), "saved by the client"));  // where this start put it
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->close();
        window.reset();

        QVERIFY(!QFile::exists(defaultRdp()));
        QVERIFY(!QFile::exists(dataFile("127.0.0.1.rdp")));
        QVERIFY(!QFile::exists(dataFile("localhost.rdp")));
        QVERIFY(QFile::exists(dataFile("temp.rdp")));
        // Compares the seeded entries that vanished with the recent servers, so removing too much
        // fails as well as too little.
        QCOMPARE(seeded::gone(), seeded::recentServers());
        QCOMPARE(fileBytes(dataFile("data.mdb")), database);
        QCOMPARE(fileBytes(dataFile("set.ini")), settings);
        QVERIFY(dialogs.shown.empty());

        MainWindow again(dialogs);
        QCOMPARE(again.hostList().model().rowCount(), 2);
        // Row 1 is the second host inserted, so the order is checked along with the count.
        QCOMPARE(again.hostList().state().cellText(1, 0), Text("localhost"));
    }
};

// The moc output is included after the class because a Q_OBJECT class defined in a .cpp file needs
// it there.
CORVALT_STAGED_TEST_MAIN(TraceCleanerWindowTest)
#include "TraceCleanerWindowTest.moc"
