// Ping sweeps with the real widgets and the real ICMP ping, in a network namespace of this
// process's own: nothing leaves it. Every host is an IP literal, except in the last figure, whose
// names go to a name server of this program's own inside the namespace (a mount namespace of the
// process's own gives it a resolv.conf naming that server).
//
// Before any thread starts, the process moves into a new network namespace and brings up its
// loopback there (every 127.0.0.0/8 address then answers), plus a sink interface with the route
// 198.18.0.0/15 (the benchmark range), so that echo requests to 198.18.x.y vanish and time out.
// Needs root.
//
// A shown (offscreen) HostList, a QtDispatcher and a PingMonitor; a sweep has ended when the
// monitor re-arms its timer with kRearmPeriodMs. Figures:
//   - first sweep of 10,000 answering hosts (every status changes) and a second one right after
//     (nothing changes): wall times and their ratio;
//   - a sweep of 1,000 hosts of which 100 (every tenth row) are silent: wall time;
//   - a sweep of 10,000 hosts of which 5,000 (every other row) are silent, beside
//     `fping -c1 -t1000 -i0` on the same addresses in the same namespace: each wall time, the ratio,
//     the echo requests each sent (the namespace's ICMP counters);
//   - a sweep of 100,000 answering hosts: wall time;
//   - for each sweep: the process's CPU seconds and the most threads it had beyond those it had
//     before the sweep;
//   - the GUI thread during each sweep: how late a 10 ms precise timer fires at worst, and clicks
//     on a QPushButton requested from another thread every 50 ms (posted to the GUI thread's
//     event queue, which then delivers the press and release): the longest time until the
//     button's clicked() handler ran;
//   - a name server going silent (`--name-server` runs this figure alone): the monitor on its real
//     timer over 10 host names and an address; once the names have answered, the server's address
//     is taken away (what is sent to it then vanishes, with the resolver's default time-outs) and,
//     15 s later, the address host's too. Figures: from the server going silent to the end of the
//     first sweep begun after it, the longest sweep and the longest time between two sweep ends
//     in the 150 s that follow, and from the address going silent to its cell reading "-1ms".
//
// Figures go to standard output, one line each. Exit code 0 when every sweep ran, 1 otherwise (a
// missed goal is not a failure).
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qt/HostList.h"
#include "qt/Dispatcher.h"
#include "base/FrontEnd.h"
#include "monitor/PingMonitor.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAnsweringHosts = 10000;
constexpr int kMixedHosts = 1000;
constexpr int kSilentEvery = 10;  // every tenth row of the mixed list is silent
constexpr int kHalfSilentHosts = 10000;
constexpr int kLargeHosts = 100000;
constexpr int kSweepDeadlineMs = 120 * 1000;
constexpr int kProbeTimerMs = 10;
constexpr auto kClickSpacing = std::chrono::milliseconds(50);

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool run(std::vector<std::string> args, bool quiet = false) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The private network: loopback up, and 198.18.0.0/15 routed into a sink. A dummy interface where
// the kernel has one, else an ifb device, which drops what is sent to it just the same.
bool enterPrivateNetwork() {
    if (::unshare(CLONE_NEWNET) != 0) {
        std::perror("unshare(CLONE_NEWNET)");
        return false;
    }
    if (!run({"ip", "link", "set", "lo", "up"})) return false;
    if (!run({"ip", "link", "add", "silent0", "type", "dummy"}, true) &&
        !run({"ip", "link", "add", "silent0", "type", "ifb"}))
        return false;
    return run({"ip", "link", "set", "silent0", "up"}) &&
           run({"ip", "route", "add", "198.18.0.0/15", "dev", "silent0"});
}

// The name server of the last figure and the address host it watches: on loopback while they
// answer, in the sink once taken away.
constexpr char kNameServer[] = "198.18.255.53";
constexpr char kWatchedAddress[] = "198.18.254.1";
constexpr int kNames = 10;
constexpr int kAfterSilenceMs = 150 * 1000;
constexpr int kAddressSilentAfterMs = 15 * 1000;

// A resolv.conf naming kNameServer, with the resolver's default time-outs, in a mount namespace of
// this process's own. Before any thread starts.
bool useOwnNameServer() {
    char folder[] = "/tmp/corvalt-bench-XXXXXX";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        !::mkdtemp(folder)) {
        std::perror("mount namespace");
        return false;
    }
    const std::string conf = std::string(folder) + "/resolv.conf";
    std::ofstream(conf) << "nameserver " << kNameServer << "\n";
    const bool bound = ::mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    ::unlink(conf.c_str());  // stays mounted
    ::rmdir(folder);
    return bound && run({"ip", "addr", "add", std::string(kNameServer) + "/32", "dev", "lo"}) &&
           run({"ip", "addr", "add", std::string(kWatchedAddress) + "/32", "dev", "lo"});
}

// 250 hosts to a /24 of 127.0.0.0/8, from 127.0.0.1 on.
std::string loopbackAddress(int i) {
    const int net = i / 250;
    return "127." + std::to_string(net / 256) + "." + std::to_string(net % 256) + "." + std::to_string(1 + i % 250);
}

HostRows answeringHosts(int count) {
    HostRows rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(
            {i + 1, loopbackAddress(i), "3389", "user" + std::to_string(i % 100), "host " + std::to_string(i)});
    return rows;
}

// Every `every`-th row, from row every / 2 on, silent.
HostRows mixedHosts(int count, int every) {
    HostRows rows = answeringHosts(count);
    for (int i = every / 2, k = 0; i < count; i += every, ++k)
        rows[i].host = "198.18." + std::to_string(k / 250) + "." + std::to_string(1 + k % 250);
    return rows;
}

double cpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int threadCount() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
        ::closedir(dir);
    }
    return count;
}

// Echo requests sent so far in this namespace ("OutEchos" of /proc/net/snmp and /proc/net/snmp6).
long echoRequestsSent() {
    long total = 0;
    std::ifstream snmp("/proc/net/snmp");
    std::string names, values;
    while (std::getline(snmp, names) && std::getline(snmp, values)) {
        if (names.rfind("Icmp:", 0) != 0) continue;
        std::istringstream n(names), v(values);
        std::string name, value;
        while (n >> name && v >> value)
            if (name == "OutEchos") total += std::stol(value);
    }
    std::ifstream snmp6("/proc/net/snmp6");
    std::string name;
    long value = 0;
    while (snmp6 >> name >> value)
        if (name == "Icmp6OutEchos") total += value;
    return total;
}

struct Reference {
    bool ran = false;
    double wallS = 0, cpuS = 0;
    long echoRequests = 0;
};

// fping on the hosts of `rows`, one request each, the same 1000 ms time-out, no pause between sends.
Reference fping(const HostRows& rows) {
    const std::string list = "/tmp/corvalt-bench-fping-" + std::to_string(::getpid());
    {
        std::ofstream out(list);
        for (const HostRow& row : rows) out << row.host << '\n';
    }
    Reference r;
    const long echoes = echoRequestsSent();
    const double cpu = cpuSeconds(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    // fping's exit code is 1 when some host did not answer: that is the point here.
    std::vector<std::string> args = {"fping", "-c1", "-t1000", "-i0", "-q", "-f", list};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int status = 0;
    r.ran = posix_spawnp(&child, "fping", &actions, nullptr, argv.data(), environ) == 0 &&
            ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) <= 1;
    posix_spawn_file_actions_destroy(&actions);
    r.wallS = msSince(start) / 1000;
    r.cpuS = cpuSeconds(RUSAGE_CHILDREN) - cpu;
    r.echoRequests = echoRequestsSent() - echoes;
    ::unlink(list.c_str());
    return r;
}

// Asks the GUI thread for a click on the button every 50 ms from a thread of its own, and times
// each from the request until the button's clicked() handler has run.
class ClickProbe : public QObject {
public:
    explicit ClickProbe(QPushButton& button) : button_(button) {
        QObject::connect(&button_, &QPushButton::clicked, &button_, [this] {
            answeredAt_ = Clock::now().time_since_epoch().count();
            ++answered_;
        });
    }

    void start() {
        asked_ = 0;
        answered_ = 0;
        worstMs_ = 0;
        thread_ = std::jthread([this](std::stop_token stop) { askRepeatedly(stop); });
    }

    // Lets the last click requested be answered, then ends the thread.
    void stop() {
        thread_.request_stop();
        { std::lock_guard lock(mutex_); }  // the thread has either seen the stop or marked its click
        (void)QTest::qWaitFor([this] { return !waiting_; }, kSweepDeadlineMs);
        thread_ = {};
    }

    int asked() const { return asked_; }
    int answered() const { return answered_; }
    double worstMs() const { return worstMs_; }

protected:
    bool event(QEvent* event) override {
        if (event->type() != clickType()) return QObject::event(event);
        const QPointF at = QRectF(button_.rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, button_.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, button_.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(&button_, &press);
        QCoreApplication::sendEvent(&button_, &release);
        return true;
    }

private:
    static QEvent::Type clickType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    void askRepeatedly(const std::stop_token& stop) {
        while (true) {
            {
                std::lock_guard lock(mutex_);
                if (stop.stop_requested()) return;
                waiting_ = true;
            }
            const int before = answered_;
            const auto askedAt = Clock::now();
            ++asked_;
            QCoreApplication::postEvent(this, new QEvent(clickType()));
            // However long it takes: an unanswered click is what this probe is for.
            while (answered_ == before && msSince(askedAt) < kSweepDeadlineMs)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (answered_ != before) {
                const auto at = Clock::time_point(Clock::duration(answeredAt_.load()));
                const double ms = std::chrono::duration<double, std::milli>(at - askedAt).count();
                worstMs_ = std::max(worstMs_.load(), ms);
            }
            waiting_ = false;
            for (auto until = Clock::now() + kClickSpacing; Clock::now() < until && !stop.stop_requested();)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    QPushButton& button_;
    std::jthread thread_;
    std::mutex mutex_;
    std::atomic<bool> waiting_{false};
    std::atomic<int> asked_{0}, answered_{0};
    std::atomic<Clock::rep> answeredAt_{0};
    std::atomic<double> worstMs_{0};
};

struct Sweep {
    bool ended = false;
    double wallS = 0;
    double tickMs = 0;  // onTick() itself, on the GUI thread
    double worstTimerLateMs = 0;
    int clicksAsked = 0, clicksAnswered = 0;
    double worstClickMs = 0;
    int answered = 0, silent = 0;  // statuses after the sweep
    double cpuS = 0;               // the whole process's
    int mostExtraThreads = 0;      // beyond those alive before the sweep
    long echoRequests = 0;
};

// The sweeps are measured where ICMP is allowed; the one message a refusal brings would end the run.
class NoDialogs : public Dialogs {
public:
    void message(const Text&) override {
        std::fputs("unexpected message box: is ICMP refused here?\n", stderr);
        std::abort();
    }
    Input input(const Text&, const Text&, const Text&, bool) override { return {}; }
    bool ask(const Text&) override { return false; }
    std::optional<HostFields> editHost(const HostFields&) override { return std::nullopt; }
};

class Bench {
public:
    Bench() {
        window_.resize(448, 224);
        list_ = new HostList(state_, &window_);
        list_->setGeometry(8, 24, 432, 152);
        button_ = new QPushButton(QStringLiteral("probe"), &window_);
        button_->setGeometry(8, 184, 72, 24);
        clicks_ = std::make_unique<ClickProbe>(*button_);
        monitor_ = std::make_unique<PingMonitor>(
            state_,
            [this](int period) {
                if (period == PingMonitor::kRearmPeriodMs) {
                    ended_ = true;
                    loop_.quit();
                }
            },
            dispatcher_, dialogs_);
        probeTimer_.setTimerType(Qt::PreciseTimer);
        probeTimer_.setInterval(kProbeTimerMs);
        QObject::connect(&probeTimer_, &QTimer::timeout, [this] {
            mostThreads_ = std::max(mostThreads_, threadCount());
            const auto now = Clock::now();
            if (lastTick_ != Clock::time_point{})
                worstLateMs_ = std::max(
                    worstLateMs_, std::chrono::duration<double, std::milli>(now - lastTick_).count() - kProbeTimerMs);
            lastTick_ = now;
        });
        window_.show();
    }

    bool exposed() { return QTest::qWaitForWindowExposed(&window_); }
    void show(HostRows rows) {
        list_->showRows(std::move(rows));
        QTest::qWait(50);  // the new rows painted before the sweep starts
    }

    Sweep sweep() {
        Sweep s;
        ended_ = false;
        worstLateMs_ = 0;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop_, &QEventLoop::quit);
        deadline.start(kSweepDeadlineMs);
        probeTimer_.start();
        clicks_->start();

        const int threadsBefore = threadCount();  // the click probe's among them
        mostThreads_ = threadsBefore;
        const long echoes = echoRequestsSent();
        const double cpu = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer wall;
        wall.start();
        lastTick_ = Clock::now();  // a GUI thread held up by the tick itself counts too
        monitor_->onTick();
        s.tickMs = double(wall.nsecsElapsed()) / 1e6;
        mostThreads_ = std::max(mostThreads_, threadCount());
        if (!ended_) loop_.exec();
        s.wallS = double(wall.nsecsElapsed()) / 1e9;
        s.ended = ended_;
        s.cpuS = cpuSeconds(RUSAGE_SELF) - cpu;
        s.mostExtraThreads = mostThreads_ - threadsBefore;
        s.echoRequests = echoRequestsSent() - echoes;

        clicks_->stop();
        probeTimer_.stop();
        s.worstTimerLateMs = worstLateMs_;
        s.clicksAsked = clicks_->asked();
        s.clicksAnswered = clicks_->answered();
        s.worstClickMs = clicks_->worstMs();
        const int rows = list_->model().rowCount();
        for (int r = 0; r < rows; ++r) {
            const Text& status = state_.cellText(r, HostListState::kStatusColumn);
            if (status == "-1ms")
                ++s.silent;
            else if (!status.empty())
                ++s.answered;
        }
        return s;
    }

private:
    HostListState state_;
    QWidget window_;
    HostList* list_;
    QPushButton* button_;
    QtDispatcher dispatcher_;
    NoDialogs dialogs_;
    std::unique_ptr<ClickProbe> clicks_;
    std::unique_ptr<PingMonitor> monitor_;
    QEventLoop loop_;
    bool ended_ = false;
    QTimer probeTimer_;
    Clock::time_point lastTick_{};
    double worstLateMs_ = 0;
    int mostThreads_ = 0;
};

void printGui(const char* name, const Sweep& s) {
    std::printf(
        "GUI during %s: onTick %.0f ms, timer 10 ms at worst %.0f ms late; clicks answered %d of %d, "
        "longest %.0f ms (goal: every click within 200 ms)\n",
        name, s.tickMs, s.worstTimerLateMs, s.clicksAnswered, s.clicksAsked, s.worstClickMs);
    std::printf("cost of %s: CPU %.2f s, threads at most %d more than before the sweep, %ld echo requests\n", name,
                s.cpuS, s.mostExtraThreads, s.echoRequests);
}

std::string benchName(int k) { return "host-" + std::to_string(k) + ".corvalt-bench"; }

// Answers A queries for benchName(k) with 127.0.1.k, anything else with no record; on its own
// thread for the rest of the run.
void serveNames() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    ::inet_pton(AF_INET, kNameServer, &address.sin_addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("name server");
        return;
    }
    std::thread([fd] {
        for (;;) {
            unsigned char packet[512];
            sockaddr_in from{};
            socklen_t fromSize = sizeof from;
            const ssize_t n = ::recvfrom(fd, packet, sizeof packet - 16, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
            if (n < 12) continue;
            std::size_t at = 12;
            std::string name;
            while (at < static_cast<std::size_t>(n) && packet[at] != 0 && packet[at] < 64) {
                if (!name.empty()) name += '.';
                name.append(reinterpret_cast<const char*>(packet + at + 1), packet[at]);
                at += packet[at] + 1u;
            }
            if (at + 5 > static_cast<std::size_t>(n)) continue;
            const int type = packet[at + 1] << 8 | packet[at + 2];
            std::size_t size = at + 5;  // the question ends there; anything after it is dropped
            packet[2] = static_cast<unsigned char>(0x80 | (packet[2] & 0x01));  // a response, RD kept
            packet[3] = 0x80;                                                   // recursion available, no error
            packet[6] = packet[7] = packet[8] = packet[9] = packet[10] = packet[11] = 0;
            int k = -1;
            if (std::sscanf(name.c_str(), "host-%d.corvalt-bench", &k) == 1 && name == benchName(k) && type == 1) {
                const unsigned char record[] = {0xc0, 0x0c, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 1,
                                                static_cast<unsigned char>(k)};
                std::copy(std::begin(record), std::end(record), packet + size);
                size += sizeof record;
                packet[7] = 1;
            }
            ::sendto(fd, packet, size, 0, reinterpret_cast<sockaddr*>(&from), fromSize);
        }
    }).detach();
}

struct NameServerFigures {
    bool ran = false;
    double nextSweepEndS = -1;  // from the server going silent
    double longestSweepS = 0, longestBetweenEndsS = 0;
    double addressSilentS = -1;  // from the address going silent to its "-1ms"
    int sweepsEnded = 0;
    std::string namesRead;  // the name cells at the end
};

// The monitor on its real timer, as the main window runs it: 10 ms first, then kRearmPeriodMs
// after each sweep.
NameServerFigures nameServerGoesSilent() {
    NameServerFigures f;
    HostListState state;
    QWidget window;
    window.resize(448, 224);
    auto* list = new HostList(state, &window);
    list->setGeometry(8, 24, 432, 152);
    window.show();
    QtDispatcher dispatcher;
    NoDialogs dialogs;
    QTimer timer;
    std::vector<Clock::time_point> starts, ends;
    std::unique_ptr<PingMonitor> monitor;
    monitor = std::make_unique<PingMonitor>(
        state,
        [&](int period) {
            if (period == PingMonitor::kRearmPeriodMs) ends.push_back(Clock::now());
            if (period == 0)
                timer.stop();
            else
                timer.start(period);
        },
        dispatcher, dialogs);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        monitor->onTick();
        if (monitor->sweeping() && starts.size() == ends.size()) starts.push_back(Clock::now());
    });
    HostRows rows;
    for (int k = 1; k <= kNames; ++k) rows.push_back({k, benchName(k), "3389", "user", "named"});
    const int watched = kNames;
    rows.push_back({kNames + 1, kWatchedAddress, "3389", "user", "address"});
    list->showRows(rows);
    auto cell = [&](int row) { return state.cellText(row, HostListState::kStatusColumn); };
    auto allAnswer = [&] {
        for (int r = 0; r <= watched; ++r)
            if (cell(r).empty() || cell(r) == "-1ms") return false;
        return true;
    };
    serveNames();
    timer.start(10);
    if (!QTest::qWaitFor([&] { return !ends.empty() && allAnswer(); }, kSweepDeadlineMs)) return f;
    if (!QTest::qWaitFor([&] { return !monitor->sweeping(); }, kSweepDeadlineMs)) return f;

    const std::size_t endsBefore = ends.size();
    run({"ip", "addr", "del", std::string(kNameServer) + "/32", "dev", "lo"});
    const auto silent = Clock::now();
    std::optional<Clock::time_point> addressSilent, addressRead;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!addressSilent && Clock::now() - silent >= std::chrono::milliseconds(kAddressSilentAfterMs)) {
            run({"ip", "addr", "del", std::string(kWatchedAddress) + "/32", "dev", "lo"});
            addressSilent = Clock::now();
            state.setStatus(watched, "");  // a reading from here on is a new one
        }
        if (addressSilent && !addressRead && cell(watched) == "-1ms") addressRead = Clock::now();
    });
    watch.start(5);
    QTest::qWait(kAfterSilenceMs);
    watch.stop();

    auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    f.ran = true;
    f.sweepsEnded = static_cast<int>(ends.size() - endsBefore);
    for (std::size_t i = 0; i < ends.size(); ++i) {
        if (ends[i] > silent && i < starts.size() && starts[i] > silent && f.nextSweepEndS < 0)
            f.nextSweepEndS = seconds(ends[i] - silent);
        if (ends[i] > silent && i < starts.size()) f.longestSweepS = std::max(f.longestSweepS, seconds(ends[i] - starts[i]));
    }
    // A sweep still under way at the end counts for as long as it has run.
    if (starts.size() > ends.size()) f.longestSweepS = std::max(f.longestSweepS, seconds(Clock::now() - starts.back()));
    Clock::time_point last = ends[endsBefore - 1];
    for (std::size_t i = endsBefore; i < ends.size(); ++i) {
        f.longestBetweenEndsS = std::max(f.longestBetweenEndsS, seconds(ends[i] - last));
        last = ends[i];
    }
    f.longestBetweenEndsS = std::max(f.longestBetweenEndsS, seconds(Clock::now() - last));
    if (addressSilent && addressRead) f.addressSilentS = seconds(*addressRead - *addressSilent);
    for (int r = 0; r < watched; ++r) {
        if (r > 0) f.namesRead += ' ';
        f.namesRead += cell(r).empty() ? Text("(empty)") : cell(r);
    }
    return f;
}

void printNameServer(const NameServerFigures& f) {
    if (!f.ran) {
        std::printf("name server goes silent: FAILED (the names never answered)\n");
        return;
    }
    auto orNever = [](double s) {
        char text[32] = "never";
        if (s >= 0) std::snprintf(text, sizeof text, "%.1f s", s);
        return std::string(text);
    };
    std::printf(
        "name server goes silent (%d names, 1 address): to the end of the next sweep begun after it %s; "
        "in the %d s after it %d sweeps ended, the longest sweep %.1f s, the longest time between two sweep ends "
        "%.1f s; the address going silent read \"-1ms\" after %s; the names then read: %s\n",
        kNames, orNever(f.nextSweepEndS).c_str(), kAfterSilenceMs / 1000, f.sweepsEnded, f.longestSweepS,
        f.longestBetweenEndsS, orNever(f.addressSilentS).c_str(), f.namesRead.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("ping monitor: time-out %d ms\n", platform::kPingTimeoutMs);
    std::fflush(stdout);
    if (::geteuid() != 0) {
        std::printf("ping sweeps: NOT RUN (needs root for a network namespace of its own)\n");
        return 1;
    }
    // The namespaces are this thread's; every thread started from here on shares them.
    if (!enterPrivateNetwork() || !useOwnNameServer()) {
        std::printf("ping sweeps: NOT RUN (the private network namespace could not be set up)\n");
        return 1;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--name-server") {
        const NameServerFigures names = nameServerGoesSilent();
        printNameServer(names);
        return names.ran ? 0 : 1;
    }
    Bench bench;
    if (!bench.exposed()) {
        std::printf("ping sweeps: NOT RUN (the list was never shown)\n");
        return 1;
    }
    bool allRan = true;

    std::fprintf(stderr, "ping: %d answering hosts, first and second sweep ...\n", kAnsweringHosts);
    bench.show(answeringHosts(kAnsweringHosts));
    const Sweep first = bench.sweep();
    const Sweep second = bench.sweep();
    allRan = allRan && first.ended && second.ended;
    if (first.ended && second.ended)
        std::printf(
            "ping sweep %d answering hosts: first %.2f s, second %.2f s, ratio %.2f (goal <= 2.0); "
            "answered %d, silent %d\n",
            kAnsweringHosts, first.wallS, second.wallS, first.wallS / second.wallS, second.answered, second.silent);
    else
        std::printf("ping sweep %d answering hosts: FAILED to end within %d s\n", kAnsweringHosts,
                    kSweepDeadlineMs / 1000);
    printGui("first sweep of 10000", first);
    printGui("second sweep of 10000", second);
    std::fflush(stdout);

    std::fprintf(stderr, "ping: %d hosts, %d silent ...\n", kMixedHosts, kMixedHosts / kSilentEvery);
    bench.show(mixedHosts(kMixedHosts, kSilentEvery));
    const Sweep mixed = bench.sweep();
    allRan = allRan && mixed.ended;
    if (mixed.ended)
        std::printf("ping sweep %d hosts, %d silent: %.2f s (goal <= 2 s); answered %d, silent %d\n", kMixedHosts,
                    kMixedHosts / kSilentEvery, mixed.wallS, mixed.answered, mixed.silent);
    else
        std::printf("ping sweep %d hosts, %d silent: FAILED to end within %d s\n", kMixedHosts,
                    kMixedHosts / kSilentEvery, kSweepDeadlineMs / 1000);
    printGui("sweep of 1000 with 100 silent", mixed);
    std::fflush(stdout);

    std::fprintf(stderr, "ping: %d hosts, half silent, and fping on the same list ...\n", kHalfSilentHosts);
    const HostRows halfSilent = mixedHosts(kHalfSilentHosts, 2);
    bench.show(halfSilent);
    const Sweep half = bench.sweep();
    const Reference reference = fping(halfSilent);
    allRan = allRan && half.ended && reference.ran;
    if (half.ended && reference.ran)
        std::printf(
            "ping sweep %d hosts, %d silent: %.2f s (goal <= 1.5 s), %ld echo requests; fping -c1 -t1000 -i0: "
            "%.2f s, CPU %.2f s, %ld echo requests; ratio %.2f (goal <= 1.0); answered %d, silent %d\n",
            kHalfSilentHosts, kHalfSilentHosts / 2, half.wallS, half.echoRequests, reference.wallS, reference.cpuS,
            reference.echoRequests, half.wallS / reference.wallS, half.answered, half.silent);
    else
        std::printf("ping sweep %d hosts, %d silent: FAILED (sweep ended: %d, fping ran: %d)\n", kHalfSilentHosts,
                    kHalfSilentHosts / 2, half.ended, reference.ran);
    printGui("sweep of 10000 with 5000 silent", half);
    std::fflush(stdout);

    std::fprintf(stderr, "ping: %d answering hosts ...\n", kLargeHosts);
    bench.show(answeringHosts(kLargeHosts));
    const Sweep large = bench.sweep();
    allRan = allRan && large.ended;
    if (large.ended)
        std::printf("ping sweep %d answering hosts: %.2f s; answered %d, silent %d\n", kLargeHosts, large.wallS,
                    large.answered, large.silent);
    else
        std::printf("ping sweep %d answering hosts: FAILED to end within %d s\n", kLargeHosts, kSweepDeadlineMs / 1000);
    printGui("sweep of 100000", large);
    std::fflush(stdout);

    std::fprintf(stderr, "ping: a name server goes silent (%d s) ...\n", kAfterSilenceMs / 1000 + 15);
    const NameServerFigures names = nameServerGoesSilent();
    allRan = allRan && names.ran;
    printNameServer(names);
    return allRan ? 0 : 1;
}
