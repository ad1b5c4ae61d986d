// The ping monitor in the real main window, headless, each function in its own program folder and
// HOME: the start-up's first sweep through the window's own timer with a held-back sweeper, and the
// real ping against loopback and a host that never answers, in a network namespace of the test's
// own; and the real ping refused by the system, which the window's message box tells once.
#include <linux/capability.h>
#include <sched.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "HeldSweep.h"
#include "ScriptedDialogs.h"
#include "StagedTest.h"
#include "qt/HostList.h"
#include "qt/MainWindow.h"
#include "jet/Database.h"
#include "monitor/PingMonitor.h"
#include "platform/Codepage.h"

extern char** environ;

namespace {

constexpr int kHangMs = 60 * 1000;  // only a hang misses this

// data.mdb holding these hosts (with these ports; 3389 for those without), written with our own engine.
bool makeDatabase(const std::vector<std::u16string>& hosts, const std::vector<std::u16string>& ports = {}) {
    const std::string path = (staged::dataFolder() + QStringLiteral("/data.mdb")).toStdString();
    QFile::remove(QString::fromStdString(path));
    if (!jet::Database::create(path).ok()) return false;
    auto db = jet::Database::open(path);
    if (!db.ok()) return false;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const std::u16string& host = hosts[i];
        const std::u16string port = i < ports.size() ? ports[i] : u"3389";
        std::vector<jet::NamedValue> values = {
            {u"Host", host}, {u"Port", port}, {u"Remarks", u"full address:s:" + host}};
        if (!(*db)->insertRow(u"RD", values).ok()) return false;
    }
    return true;
}

int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Takes CAP_NET_RAW out of, or puts it back into, this thread's effective capabilities; the threads
// it starts afterwards inherit that.
bool setRawSocketsAllowed(bool allowed) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    const unsigned bit = 1u << (CAP_NET_RAW % 32);
    if (allowed)
        data[CAP_NET_RAW / 32].effective |= bit;
    else
        data[CAP_NET_RAW / 32].effective &= ~bit;
    return ::syscall(SYS_capset, &header, data) == 0;
}

QStringList statusColumn(HostList& list) {
    QStringList texts;
    for (int r = 0; r < list.model().rowCount(); ++r)
        texts << list.model().index(r, HostListState::kStatusColumn).data().toString();
    return texts;
}

}  // namespace

class MonitorWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { staged::armWatchdog(); }

    // Start-up sets 10 ms; the sweep stops the timer, fills the column as the answers come while
    // the window keeps handling events, and re-arms 10000 ms; the 10 ms ticks start no second sweep.
    void firstSweepThroughTheWindowsTimer() {
        QVERIFY(makeDatabase({u"127.0.0.1", u"::1"}));
        ScriptedDialogs dialogs;
        MainWindow window(dialogs);
        PingMonitor& monitor = window.pingMonitor();
        HeldSweep held;
        monitor.setSweeper(held.sweeper());
        HostList& list = window.hostList();
        QCOMPARE(window.pingPeriod(), 10);

        QTRY_COMPARE_WITH_TIMEOUT(held.calls().size(), std::size_t{2}, kHangMs);
        QCOMPARE(window.pingPeriod(), 0);
        bool handled = false;
        QTimer::singleShot(0, &window, [&handled] { handled = true; });
        QTRY_VERIFY_WITH_TIMEOUT(handled, kHangMs);

        held.release("::1");
        QTRY_COMPARE_WITH_TIMEOUT(list.state().cellText(1, 4), Text("3ms"), kHangMs);
        QCOMPARE(list.state().cellText(0, 4), Text());
        QCOMPARE(window.pingPeriod(), 0);

        held.release("127.0.0.1");
        QTRY_VERIFY_WITH_TIMEOUT(!monitor.sweeping(), kHangMs);
        QCOMPARE(statusColumn(list), QStringList({QStringLiteral("9ms"), QStringLiteral("3ms")}));
        QCOMPARE(window.pingPeriod(), PingMonitor::kRearmPeriodMs);
        QCOMPARE(held.calls().size(), std::size_t{2});
    }

    // 127.0.0.1, ::1 and a host that never answers show "0ms", "0ms", "-1ms" after start-up, and
    // again after the next sweep ten seconds later. The silent host sits behind a veth pair whose
    // far end has no address (its frames go to a made-up link address and are dropped), in a network
    // namespace that only this process lives in, so nothing can leave the machine.
    void loopbackAndSilentHostWithTheRealPing() {
        QVERIFY2(::unshare(CLONE_NEWNET) == 0, "needs root: a network namespace of its own");
        QCOMPARE(run({"ip", "link", "set", "lo", "up"}), 0);
        QCOMPARE(run({"ip", "link", "add", "silent0", "type", "veth", "peer", "name", "silent1"}), 0);
        QCOMPARE(run({"ip", "addr", "add", "10.231.0.1/24", "dev", "silent0"}), 0);
        QCOMPARE(run({"ip", "neigh", "add", "10.231.0.2", "lladdr", "02:00:00:00:00:02", "dev", "silent0", "nud",
                      "permanent"}),
                 0);
        QCOMPARE(run({"ip", "link", "set", "silent0", "up"}), 0);
        QCOMPARE(run({"ip", "link", "set", "silent1", "up"}), 0);

        QVERIFY(makeDatabase({u"127.0.0.1", u"::1", u"10.231.0.2"}));
        const QStringList expected = {QStringLiteral("0ms"), QStringLiteral("0ms"), QStringLiteral("-1ms")};
        QElapsedTimer clock;
        clock.start();
        ScriptedDialogs dialogs;
        MainWindow window(dialogs);
        HostList& list = window.hostList();
        QTRY_COMPARE_WITH_TIMEOUT(statusColumn(list), expected, kHangMs);
        const qint64 firstSweep = clock.elapsed();
        QTRY_COMPARE_WITH_TIMEOUT(window.pingPeriod(), PingMonitor::kRearmPeriodMs, kHangMs);

        for (int r = 0; r < list.model().rowCount(); ++r) list.setStatus(r, Text());
        QTRY_COMPARE_WITH_TIMEOUT(statusColumn(list), expected, kHangMs);
        qInfo("column filled %lld ms after start-up, again %lld ms later", firstSweep, clock.elapsed() - firstSweep);
    }

    // "PortCheck=1", and loopback answering no echo request: a listening port shows its answer, a
    // closed one "-1ms" like a host that answers neither.
    void portCheckWithTheRealPing() {
        QVERIFY2(::unshare(CLONE_NEWNET) == 0, "needs root: a network namespace of its own");
        QCOMPARE(run({"ip", "link", "set", "lo", "up"}), 0);
        QCOMPARE(run({"sysctl", "-q", "-w", "net.ipv4.icmp_echo_ignore_all=1"}), 0);
        QTcpServer listening;
        QVERIFY(listening.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        QTcpServer closing;
        QVERIFY(closing.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
        const auto closedPort = closing.serverPort();
        closing.close();
        QVERIFY(makeDatabase({u"127.0.0.1", u"127.0.0.2"}, {QString::number(listening.serverPort()).toStdU16String(),
                                                            QString::number(closedPort).toStdU16String()}));
        QFile ini(staged::dataFolder() + QStringLiteral("/set.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[config]\r\nPortCheck=1\r\n");
        ini.close();

        ScriptedDialogs dialogs;
        MainWindow window(dialogs);
        HostList& list = window.hostList();
        QTRY_VERIFY_WITH_TIMEOUT(!statusColumn(list).contains(QString()), kHangMs);
        const QStringList shown = statusColumn(list);
        QVERIFY2(QRegularExpression(QStringLiteral(u"^端口 \\d+ms$")).match(shown[0]).hasMatch(), qPrintable(shown[0]));
        QCOMPARE(shown[1], QStringLiteral("-1ms"));
    }

    // As a user outside ping_group_range is: no datagram ICMP socket for the group, no raw one
    // without CAP_NET_RAW (which the window's thread, and so every sweep's, gives up here). Every
    // host reads "-1ms", and the window's message box says why once, not again in the next sweep.
    void aRefusedPingIsToldOnceWithTheRealPing() {
        QVERIFY2(::unshare(CLONE_NEWNET) == 0, "needs root: a network namespace of its own");
        QCOMPARE(run({"ip", "link", "set", "lo", "up"}), 0);
        QCOMPARE(run({"sysctl", "-q", "-w", "net.ipv4.ping_group_range=1 0"}), 0);
        QVERIFY(setRawSocketsAllowed(false));

        QVERIFY(makeDatabase({u"127.0.0.1", u"::1"}));
        const QStringList silent = {QStringLiteral("-1ms"), QStringLiteral("-1ms")};
        ScriptedDialogs dialogs;
        MainWindow window(dialogs);
        HostList& list = window.hostList();
        PingMonitor& monitor = window.pingMonitor();
        QTRY_COMPARE_WITH_TIMEOUT(statusColumn(list), silent, kHangMs);
        QTRY_VERIFY_WITH_TIMEOUT(!monitor.sweeping(), kHangMs);
        const std::vector<Text> told = {
            platform::fromUtf16(u"系统不允许本用户发送 ping（ICMP），所有主机将显示 -1ms；在“系统设置”中选中“ping "
                                u"不通时检测端口”，可改为检测各主机的端口。管理员可将本用户的组加入 "
                                u"net.ipv4.ping_group_range。")};
        QCOMPARE(dialogs.messages(), told);

        for (int r = 0; r < list.model().rowCount(); ++r) list.setStatus(r, Text());
        window.setPingPeriod(10);  // the next sweep now rather than in ten seconds
        QTRY_COMPARE_WITH_TIMEOUT(statusColumn(list), silent, kHangMs);
        QTRY_VERIFY_WITH_TIMEOUT(!monitor.sweeping(), kHangMs);
        QCOMPARE(dialogs.messages(), told);
        QVERIFY(setRawSocketsAllowed(true));
    }
};

CORVALT_STAGED_TEST_MAIN(MonitorWindowTest)
#include "MonitorWindowTest.moc"
