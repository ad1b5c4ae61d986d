// PingMonitor against a real HostList, a recording timer and a pinger the test holds back: the
// sweep's order, what it writes and when, N read once, a list changed under a sweep, one sweep at
// a time, and a monitor or list that goes away mid-sweep.
#include <QStringList>
#include <QTest>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "PingLog.h"
#include "StagedTest.h"
#include "hosts/HostList.h"
#include "monitor/PingMonitor.h"

namespace {

struct TimerLog {
    std::vector<int> periods;
    std::vector<std::thread::id> threads;
    PingMonitor::TimerPeriodSetter setter()
    {
        return [this](int ms) {
            periods.push_back(ms);
            threads.push_back(std::this_thread::get_id());
        };
    }
};

// Rows of hosts in columns 0 to 3 (each column tagged), with "old" in the status column.
void fill(HostList& list, const std::vector<Text>& hosts)
{
    list.clear();
    for (const Text& host : hosts) {
        const int r = list.appendRow();
        list.setCellText(r, 0, host);
        list.setCellText(r, 1, "3389");
        list.setCellText(r, 2, "user");
        list.setCellText(r, 3, "\xb1\xbe\xbb\xfa");  // CP936 text
        list.setCellText(r, 4, "old");
    }
}

std::vector<Text> column(const HostList& list, int c)
{
    std::vector<Text> out;
    for (int r = 0; r < list.rowCount(); ++r)
        out.push_back(list.cellText(r, c));
    return out;
}

Text status(const Text& host)
{
    return std::to_string(PingLog::answerFor(host)) + "ms";
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<Text>)

class PingMonitorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { staged::armWatchdog(); }

    void emptyListStopsAndRearmsTheTimer()
    {
        HostList list;
        TimerLog timer;
        PingLog log;
        PingMonitor monitor(list, timer.setter());
        monitor.setPinger(log.pinger(std::make_shared<int>()));
        monitor.onTick();
        QVERIFY(monitor.sweeping());
        QTRY_VERIFY_WITH_TIMEOUT(!monitor.sweeping(), kHangMs);
        QCOMPARE(timer.periods, (std::vector<int>{0, PingMonitor::kRearmPeriodMs}));
        QCOMPARE(log.callCount(), 0);
    }

    // In list order, off the GUI thread, each result in column 4 before the next ping starts;
    // columns 0 to 3 untouched; the timer set on the GUI thread only.
    void sweepPingsInOrderAndWritesEachResultFirst()
    {
        const std::vector<Text> hosts = {"127.0.0.1", "::1", "", "\xd6\xf7\xbb\xfa.example", "127.0.0.1"};
        HostList list;
        fill(list, hosts);
        const std::vector<std::vector<Text>> before = {column(list, 0), column(list, 1), column(list, 2),
                                                       column(list, 3)};
        TimerLog timer;
        PingLog log;
        log.list = &list;
        log.allow(100);
        PingMonitor monitor(list, timer.setter());
        monitor.setPinger(log.pinger(std::make_shared<int>()));

        monitor.onTick();
        QTRY_VERIFY_WITH_TIMEOUT(!monitor.sweeping(), kHangMs);

        QCOMPARE(log.hosts(), shown(hosts));
        std::vector<Text> expected;
        for (const Text& host : hosts)
            expected.push_back(status(host));
        QCOMPARE(shown(column(list, 4)), shown(expected));
        const std::vector<PingLog::Call> calls = log.callsSoFar();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            QCOMPARE(calls[i].timeoutMs, 1000);
            QVERIFY(calls[i].thread != std::this_thread::get_id());
            std::vector<Text> seen = expected;
            for (std::size_t r = i; r < seen.size(); ++r)
                seen[r] = "old";
            QCOMPARE(shown(calls[i].statusColumn), shown(seen));
        }
        for (int c = 0; c < 4; ++c)
            QCOMPARE(shown(column(list, c)), shown(before[c]));
        QCOMPARE(timer.periods, (std::vector<int>{0, PingMonitor::kRearmPeriodMs}));
        for (std::thread::id id : timer.threads)
            QCOMPARE(id, std::this_thread::get_id());
    }

    // The sweep keeps the N it read and its row indices: a missing row reads as the empty text
    // and takes no write, any other row takes the result for its index.
    void listChangesUnderASweep_data()
    {
        QTest::addColumn<std::vector<Text>>("hosts");
        QTest::addColumn<int>("heldAt");  // the ping that is under way when the list changes
        QTest::addColumn<QString>("change");  // "append" a row, "rebuild" the list, "clear" it
        QTest::addColumn<std::vector<Text>>("rebuiltTo");
        QTest::addColumn<std::vector<Text>>("pinged");
        QTest::addColumn<std::vector<Text>>("statusAfter");

        using T = std::vector<Text>;
        QTest::newRow("row appended") << T{"a", "bb"} << 0 << QStringLiteral("append") << T{}  //
                                      << T{"a", "bb"} << T{"1ms", "2ms", "old"};
        QTest::newRow("rebuilt shorter") << T{"a", "bb", "ccc"} << 1 << QStringLiteral("rebuild") << T{"xxxx"}
                                         << T{"a", "bb", ""} << T{"old"};
        QTest::newRow("rebuilt with other hosts") << T{"a", "bb"} << 0 << QStringLiteral("rebuild")
                                                  << T{"xxxx", "yyyyy"} << T{"a", "yyyyy"} << T{"1ms", "5ms"};
        QTest::newRow("emptied") << T{"a", "bb"} << 0 << QStringLiteral("clear") << T{}  //
                                 << T{"a", ""} << T{};
    }

    void listChangesUnderASweep()
    {
        QFETCH(std::vector<Text>, hosts);
        QFETCH(int, heldAt);
        QFETCH(QString, change);
        QFETCH(std::vector<Text>, rebuiltTo);
        QFETCH(std::vector<Text>, pinged);
        QFETCH(std::vector<Text>, statusAfter);

        HostList list;
        fill(list, hosts);
        TimerLog timer;
        PingLog log;
        log.allow(heldAt);
        PingMonitor monitor(list, timer.setter());
        monitor.setPinger(log.pinger(std::make_shared<int>()));

        monitor.onTick();
        QTRY_COMPARE_WITH_TIMEOUT(log.callCount(), heldAt + 1, kHangMs);
        if (change == QStringLiteral("append")) {
            const int r = list.appendRow();
            list.setCellText(r, 0, "new");
            list.setCellText(r, 4, "old");
        } else if (change == QStringLiteral("clear")) {
            list.clear();
        } else {
            fill(list, rebuiltTo);
        }
        log.allow(100);
        QTRY_VERIFY_WITH_TIMEOUT(!monitor.sweeping(), kHangMs);

        QCOMPARE(log.hosts(), shown(pinged));
        QCOMPARE(shown(column(list, 4)), shown(statusAfter));
        QCOMPARE(timer.periods, (std::vector<int>{0, PingMonitor::kRearmPeriodMs}));

        // The next sweep puts every row right, rows added meanwhile included.
        monitor.onTick();
        QTRY_VERIFY_WITH_TIMEOUT(!monitor.sweeping(), kHangMs);
        for (int r = 0; r < list.rowCount(); ++r)
            QCOMPARE(list.cellText(r, 4), status(list.cellText(r, 0)));
    }

    // Ticks right after the first (before its worker has stopped the timer) and during the sweep
    // start nothing; once the sweep has re-armed the timer, the next tick sweeps again.
    void oneSweepAtATime()
    {
        HostList list;
        fill(list, {"a", "bb"});
        TimerLog timer;
        PingLog log;
        PingMonitor monitor(list, timer.setter());
        monitor.setPinger(log.pinger(std::make_shared<int>()));

        monitor.onTick();
        monitor.onTick();
        QTRY_COMPARE_WITH_TIMEOUT(log.callCount(), 1, kHangMs);
        monitor.onTick();
        log.allow(1);
        QTRY_COMPARE_WITH_TIMEOUT(log.callCount(), 2, kHangMs);
        monitor.onTick();
        log.allow(2);
        QTRY_VERIFY_WITH_TIMEOUT(!monitor.sweeping(), kHangMs);
        QCOMPARE(log.hosts(), QStringList({QStringLiteral("a"), QStringLiteral("bb")}));
        QCOMPARE(timer.periods, (std::vector<int>{0, PingMonitor::kRearmPeriodMs}));

        log.allow(4);
        monitor.onTick();
        QTRY_VERIFY_WITH_TIMEOUT(!monitor.sweeping(), kHangMs);
        QCOMPARE(log.hosts().join(QLatin1Char(' ')), QStringLiteral("a bb a bb"));
        QCOMPARE(timer.periods, (std::vector<int>{0, 10000, 0, 10000}));
    }

    // The window goes mid-sweep: its destruction does not wait for the ping under way, and the
    // worker then ends without another ping, write or timer call, letting go of all it held.
    void monitorGoesMidSweep_data()
    {
        QTest::addColumn<bool>("listGoesFirst");    // the window's order: the list, then the monitor
        QTest::addColumn<bool>("duringPing");       // else while a write waits for the GUI thread
        QTest::newRow("monitor, during a ping") << false << true;
        QTest::newRow("monitor, write pending") << false << false;
        QTest::newRow("list then monitor, during a ping") << true << true;
        QTest::newRow("list then monitor, write pending") << true << false;
    }

    void monitorGoesMidSweep()
    {
        QFETCH(bool, listGoesFirst);
        QFETCH(bool, duringPing);

        auto list = std::make_unique<HostList>();
        fill(*list, {"a", "bb", "ccc"});
        TimerLog timer;
        PingLog log;
        auto alive = std::make_shared<int>();
        const std::weak_ptr<int> held = alive;
        auto monitor = std::make_unique<PingMonitor>(*list, timer.setter());
        monitor->setPinger(log.pinger(alive));
        alive.reset();

        monitor->onTick();
        QTRY_COMPARE_WITH_TIMEOUT(log.callCount(), 1, kHangMs);
        if (!duringPing) {
            // No events run here, so the worker's write for row 0 stays queued.
            log.allow(1);
            for (int waited = 0; log.answeredCount() < 1 && waited < kHangMs; waited += 5)
                QThread::msleep(5);
            QThread::msleep(20);
        }
        if (listGoesFirst)
            list.reset();
        monitor.reset();
        log.allow(100);
        QTRY_VERIFY_WITH_TIMEOUT(held.expired(), kHangMs);
        QTest::qWait(50);  // anything still queued would run now

        QCOMPARE(log.callCount(), 1);
        QCOMPARE(timer.periods, std::vector<int>{0});
        if (list)
            QCOMPARE(shown(column(*list, 4)).join(QLatin1Char(' ')), QStringLiteral("old old old"));
    }
};

CORVALT_STAGED_TEST_MAIN(PingMonitorTest)
#include "PingMonitorTest.moc"
