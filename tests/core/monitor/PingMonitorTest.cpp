// PingMonitor without a window: a list held as plain values, a dispatcher whose queue the test
// drains on its own thread, a recording timer and a sweeper the test holds back. Each result is
// written as it comes; every host waits at once on one thread; N is read once; one sweep at a time;
// a list changed under a sweep; a monitor that goes mid-sweep; the user told once when the system
// refuses ICMP; the port asked for only with "PortCheck" on, and its answer told apart; host texts
// read as the client reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "HeldSweep.h"
#include "PlainListDisplay.h"
#include "ScriptedDialogs.h"
#include "monitor/PingMonitor.h"
#include "platform/Codepage.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kHang = 60s;  // only a hang misses this

// Work posted from any thread, run only when the test drains it, on the test's thread.
class QueuedDispatcher : public Dispatcher {
public:
    void post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        posted_.notify_all();
    }
    // Runs what is queued until `done` holds; false when it did not within kHang.
    bool runUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kHang;
        while (!done()) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex_);
                if (!posted_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return false;
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            work();
        }
        return true;
    }
    std::size_t queued() {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
};

HostRows rowsOf(const std::vector<Text>& hosts) {
    HostRows rows;
    for (const Text& host : hosts)
        rows.push_back({static_cast<std::int32_t>(rows.size() + 1), host, "3389", "user", "\xb1\xbe\xbb\xfa"});
    return rows;
}

Text status(const Text& host) { return std::to_string(host.empty() ? -1 : static_cast<int>(host.size())) + "ms"; }

class PingMonitorTest : public ::testing::Test {
protected:
    PingMonitorTest() {
        monitor = std::make_unique<PingMonitor>(
            list,
            [this](int ms) {
                periods.push_back(ms);
                timerThreads.insert(std::this_thread::get_id());
            },
            gui, dialogs);
        monitor->setSweeper(pings.sweeper());
    }
    ~PingMonitorTest() override {
        monitor.reset();
        pings.releaseAll();  // the sweep ends on its own; nothing waits for it
    }
    bool sweepEnds() {
        return gui.runUntil([this] { return !monitor->sweeping(); });
    }

    HostListState list;
    QueuedDispatcher gui;
    ScriptedDialogs dialogs;
    HeldSweep pings;
    std::vector<int> periods;
    std::set<std::thread::id> timerThreads;
    std::unique_ptr<PingMonitor> monitor;
};

TEST_F(PingMonitorTest, AnEmptyListStopsAndRearmsTheTimer) {
    monitor->onTick();
    ASSERT_TRUE(sweepEnds());
    EXPECT_EQ(periods, (std::vector<int>{0, PingMonitor::kRearmPeriodMs}));
    EXPECT_TRUE(pings.calls().empty());
}

// Every listed host once, off the GUI thread, with a 1000 ms time-out; the results written into
// the status column only, and only on the GUI thread; the timer touched there only.
TEST_F(PingMonitorTest, EveryRowIsPingedOnceAndItsResultWritten) {
    const std::vector<Text> hosts = {"127.0.0.1", "::1", "", "\xd6\xf7\xbb\xfa.example", "127.0.0.1"};
    list.showRows(rowsOf(hosts));
    const HostRows before = list.rows();
    pings.releaseAll();
    monitor->onTick();
    EXPECT_TRUE(monitor->sweeping());
    EXPECT_EQ(periods, std::vector<int>{0}) << "the timer stops as the sweep starts";
    ASSERT_TRUE(sweepEnds());

    std::vector<Text> called = pings.hosts(), expected = hosts;
    std::sort(called.begin(), called.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(called, expected);
    EXPECT_EQ(pings.timeouts(), std::set<int>{1000});
    EXPECT_EQ(pings.threads().count(std::this_thread::get_id()), 0u);
    std::vector<Text> statuses;
    for (const Text& host : hosts) statuses.push_back(status(host));
    EXPECT_EQ(statusesOf(list), statuses);
    for (std::size_t r = 0; r < hosts.size(); ++r) {
        EXPECT_EQ(list.rows()[r].host, before[r].host);
        EXPECT_EQ(list.rows()[r].abstract, before[r].abstract);
    }
    EXPECT_EQ(periods, (std::vector<int>{0, PingMonitor::kRearmPeriodMs}));
    EXPECT_EQ(timerThreads, std::set<std::thread::id>{std::this_thread::get_id()});
}

// Silent hosts do not add up: every host waits at once, on one thread, and a host that answers is
// shown while the others still wait.
TEST_F(PingMonitorTest, EveryHostWaitsAtOnceAndEachResultShowsAsItComes) {
    std::vector<Text> hosts;
    for (int i = 0; i < 300; ++i) hosts.push_back("10.0.0." + std::to_string(i));
    hosts[5] = "fast";
    list.showRows(rowsOf(hosts));
    pings.release("fast");
    monitor->onTick();
    ASSERT_TRUE(gui.runUntil([&] { return statusesOf(list)[5] == status("fast"); }));
    EXPECT_EQ(pings.waiting(), static_cast<int>(hosts.size()) - 1);
    EXPECT_TRUE(monitor->sweeping());
    EXPECT_EQ(statusesOf(list)[4], "");
    pings.releaseAll();
    ASSERT_TRUE(sweepEnds());
    EXPECT_EQ(pings.threads().size(), 1u);
    EXPECT_EQ(pings.calls().size(), hosts.size());
    const std::vector<Text> statuses = statusesOf(list);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), ""), 0);
}

// The port goes with each host only while "PortCheck" is on (read on each tick): the stored port,
// or 3389 where it is empty or no port number.
TEST_F(PingMonitorTest, PortsAreAskedForOnlyWithThePortCheckOn) {
    HostRows rows = rowsOf({"a", "bb", "ccc", "dddd", "eeeee", "ffffff"});
    const std::vector<Text> stored = {"3390", "", "0", "65536", "33x9", "65535"};
    for (std::size_t r = 0; r < rows.size(); ++r) rows[r].port = stored[r];
    list.showRows(rows);
    pings.releaseAll();
    bool on = false;
    monitor->setPortCheckSetting([&on] { return on; });
    for (const bool setting : {false, true}) {
        on = setting;
        monitor->onTick();
        ASSERT_TRUE(sweepEnds());
    }
    std::vector<int> ports;
    for (const platform::SweepHost& call : pings.calls()) ports.push_back(call.port);
    EXPECT_EQ(ports, (std::vector<int>{0, 0, 0, 0, 0, 0, 3390, 3389, 3389, 3389, 3389, 65535}));
}

// Each host text is read as the client reads it (blanks, brackets and a port taken off), and a
// port in the text is the one tried, else the stored one.
TEST_F(PingMonitorTest, HostTextsAreReadAsTheClientReadsThem) {
    HostRows rows = rowsOf({" 127.0.0.1 ", "[::1]", "127.0.0.1:3390", "::ffff:127.0.0.1", "[2001:db8::1]:3391", "h:"});
    rows.back().port = "3392";
    list.showRows(rows);
    pings.releaseAll();
    monitor->setPortCheckSetting([] { return true; });
    monitor->onTick();
    ASSERT_TRUE(sweepEnds());
    std::vector<std::pair<Text, int>> given;
    for (const platform::SweepHost& call : pings.calls()) given.emplace_back(call.host, call.port);
    EXPECT_EQ(given, (std::vector<std::pair<Text, int>>{{"127.0.0.1", 3389},
                                                        {"::1", 3389},
                                                        {"127.0.0.1", 3390},
                                                        {"::ffff:127.0.0.1", 3389},
                                                        {"2001:db8::1", 3391},
                                                        {"h", 3392}}));
}

// The same texts through the real sweep, on loopback: every one answers.
TEST(PingMonitorSweep, HostTextsTheClientAcceptsAnswer) {
    if (!platform::pingPermitted()) GTEST_SKIP() << "the system refuses this program ICMP";
    HostListState list;
    QueuedDispatcher gui;
    ScriptedDialogs dialogs;
    PingMonitor monitor(
        list, [](int) {}, gui, dialogs);
    monitor.setPortCheckSetting([] { return false; });
    const std::vector<Text> hosts = {" 127.0.0.1 ", "[::1]", "127.0.0.1:3389", "::ffff:127.0.0.1"};
    list.showRows(rowsOf(hosts));
    monitor.onTick();
    ASSERT_TRUE(gui.runUntil([&] { return !monitor.sweeping(); }));
    for (std::size_t r = 0; r < hosts.size(); ++r) {
        const Text& status = list.cellText(static_cast<int>(r), 4);
        EXPECT_TRUE(status.size() > 2 && status.find_first_not_of("0123456789") == status.size() - 2 &&
                    status.ends_with("ms"))
            << '"' << hosts[r] << "\": " << status;
    }
}

TEST(PingMonitorText, AnEchoAPortAndNeither) {
    EXPECT_EQ(PingMonitor::statusText({15, false}), "15ms");
    EXPECT_EQ(PingMonitor::statusText({12, true}), platform::fromUtf16(u"端口 12ms"));
    EXPECT_EQ(PingMonitor::statusText({-1, false}), "-1ms");
}

// Ticks during a sweep start nothing; rows listed after its start wait for the next sweep.
TEST_F(PingMonitorTest, OneSweepAtATimeAndNIsReadOnce) {
    list.showRows(rowsOf({"a", "bb"}));
    monitor->onTick();
    ASSERT_TRUE(pings.waitForCalls(2));
    list.showRows(rowsOf({"a", "bb", "ccc"}));
    monitor->onTick();
    monitor->onTick();
    pings.releaseAll();
    ASSERT_TRUE(sweepEnds());
    EXPECT_EQ(pings.calls().size(), 2u);
    EXPECT_EQ(statusesOf(list), (std::vector<Text>{"1ms", "2ms", ""}));
    EXPECT_EQ(periods, (std::vector<int>{0, PingMonitor::kRearmPeriodMs}));

    monitor->onTick();  // the next sweep puts every row right
    ASSERT_TRUE(sweepEnds());
    EXPECT_EQ(statusesOf(list), (std::vector<Text>{"1ms", "2ms", "3ms"}));
}

// The sweep keeps its row indices: a result goes to whichever row holds its index when it arrives,
// and a row that is gone takes nothing.
TEST_F(PingMonitorTest, AListChangedUnderASweepTakesResultsByIndex) {
    list.showRows(rowsOf({"a", "bb", "ccc"}));
    monitor->onTick();
    ASSERT_TRUE(pings.waitForCalls(3));
    list.showRows(rowsOf({"x"}));
    pings.releaseAll();
    ASSERT_TRUE(sweepEnds());
    EXPECT_EQ(statusesOf(list), std::vector<Text>{"1ms"});
    EXPECT_EQ(list.rows().size(), 1u);
}

// The window goes mid-sweep: nothing waits for the pings under way, results already posted do
// nothing, the workers post nothing more and let go of all they held.
TEST_F(PingMonitorTest, AMonitorThatGoesMidSweepIsLeftAlone) {
    auto alive = std::make_shared<int>();
    std::weak_ptr<int> watch = alive;
    monitor->setSweeper(pings.sweeper(alive));
    alive.reset();
    list.showRows(rowsOf({"a", "bb", "ccc"}));
    pings.release("a");
    monitor->onTick();
    ASSERT_TRUE(pings.waitForCalls(3));
    while (gui.queued() == 0) std::this_thread::sleep_for(1ms);  // the result of "a" is posted

    monitor.reset();
    pings.releaseAll();
    const auto deadline = std::chrono::steady_clock::now() + kHang;
    while (!watch.expired() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(watch.expired()) << "the workers hold nothing once they end";
    EXPECT_EQ(gui.queued(), 1u) << "nothing posted after the monitor went";
    gui.runUntil([&] { return gui.queued() == 0; });
    EXPECT_EQ(statusesOf(list), std::vector<Text>(3)) << "a result posted before the monitor went does nothing";
    EXPECT_EQ(periods, std::vector<int>{0});
}

// A message box with an event loop of its own: while the first one is up, the timer keeps ticking
// and the sweeps it starts run to their end. Records the thread each box comes up on.
class ModalDialogs : public ScriptedDialogs {
public:
    std::function<void()> whileUp;
    std::set<std::thread::id> threads;
    void message(const Text& text) override {
        ScriptedDialogs::message(text);
        threads.insert(std::this_thread::get_id());
        if (auto loop = std::exchange(whileUp, nullptr)) loop();
    }
};

// Where the system refuses ICMP, the user is told why, on the GUI thread, once for the monitor's
// life: not from the worker (whose pings all run before the GUI thread has taken anything), not
// again in a later sweep, nor in the sweeps that run while the box is still up; and what the column
// shows with the port check as that sweep had it. Where pings are permitted nothing is said.
TEST(PingMonitorRefusal, TheUserIsToldOnceAndOnlyWhenRefused) {
    const struct {
        const char* what;
        bool permitted, portCheck;
        std::u16string told;  // empty: nothing
    } cases[] = {
        {"refused", false, false,
         u"系统不允许本用户发送 ping（ICMP），所有主机将显示 -1ms；在“系统设置”中选中“ping 不通时检测端口”，"
         u"可改为检测各主机的端口。管理员可将本用户的组加入 net.ipv4.ping_group_range。"},
        // Then not every host reads "-1ms".
        {"refused, the port check on", false, true,
         u"系统不允许本用户发送 ping（ICMP），将只检测各主机的端口：端口有应答的主机显示“端口 …ms”，其余显示 "
         u"-1ms。管理员可将本用户的组加入 net.ipv4.ping_group_range。"},
        {"permitted", true, false, u""},
    };
    for (const auto& c : cases) {
        const bool permitted = c.permitted;
        SCOPED_TRACE(c.what);
        HostListState list;
        QueuedDispatcher gui;
        ModalDialogs dialogs;
        HeldSweep pings;
        pings.releaseAll();
        PingMonitor monitor(
            list, [](int) {}, gui, dialogs);
        monitor.setSweeper(pings.sweeper());
        std::atomic<int> checks{0};
        monitor.setPermissionCheck([&checks, permitted] {
            ++checks;
            return permitted;
        });
        monitor.setPortCheckSetting([&c] { return c.portCheck; });
        list.showRows(rowsOf({"a", "bb", ""}));
        std::size_t sweeps = 0;
        auto sweep = [&] {
            monitor.onTick();
            ++sweeps;
            return gui.runUntil([&] { return !monitor.sweeping(); });
        };
        dialogs.whileUp = [&] {
            EXPECT_TRUE(gui.runUntil([&] { return !monitor.sweeping(); }));  // the sweep that told
            EXPECT_TRUE(sweep());
            EXPECT_TRUE(sweep());
        };

        monitor.onTick();
        ++sweeps;
        ASSERT_TRUE(pings.waitForCalls(3));
        EXPECT_TRUE(dialogs.shown.empty()) << "shown before the GUI thread took it";
        ASSERT_TRUE(gui.runUntil([&] { return !monitor.sweeping(); }));
        ASSERT_TRUE(sweep());

        EXPECT_EQ(pings.calls().size(), 3 * sweeps) << "every sweep pinged every host";
        EXPECT_EQ(statusesOf(list), (std::vector<Text>{"1ms", "2ms", "-1ms"}));
        EXPECT_GE(checks.load(), 1);
        if (permitted) {
            EXPECT_TRUE(dialogs.shown.empty());
            EXPECT_EQ(sweeps, 2u);
        } else {
            EXPECT_EQ(dialogs.messages(), std::vector<Text>{platform::fromUtf16(c.told)});
            EXPECT_EQ(dialogs.threads, std::set<std::thread::id>{std::this_thread::get_id()});
            EXPECT_EQ(sweeps, 4u) << "two sweeps ran while the box was up";
        }
    }
}

}  // namespace
