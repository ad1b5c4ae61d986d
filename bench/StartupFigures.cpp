// Start-up to a filled, shown list, and resident memory per host.
//
// The program folder is the folder of the running executable, so this program copies itself into
// a temporary program folder whose "data" holds a database of N host rows (with memos, written in
// bulk) and an empty set.ini, and runs that copy with a HOME and XDG folders of its own and
// QT_QPA_PLATFORM=offscreen. The copy creates the real MainWindow (whose constructor runs the whole
// start-up sequence), shows it, waits until the list holds N rows and its viewport has been
// painted, and reports its own CPU time (user + sys since the process began, Qt's start-up
// included) and VmRSS at that moment. The ping timer is stopped right after the window is built:
// this figure is the list, not the first sweep.
//
// Next to it: the CPU time of `mdb-json FILE RD > /dev/null` on the same file, taken from wait4.
// Each figure is the median of --runs runs (default 3).
//
//   bench_startup [--runs R] [--hosts N[,N...]]     (default 100000,10000)
//
// Figures go to standard output, one line each; progress to standard error. Exit code 0 when every
// run ran, 1 otherwise (a missed goal is not a failure).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BenchRows.h"
#include "qt/HostList.h"
#include "qt/MainWindow.h"
#include "base/FrontEnd.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr char kStagedMark[] = "CORVALT_BENCH_STAGED";
constexpr int kDeadlineMs = 300 * 1000;

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

double cpuSeconds(const rusage& usage) { return seconds(usage.ru_utime) + seconds(usage.ru_stime); }

long vmRssKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// ---------------------------------------------------------------------------------------------
// The staged run: the real window in the temporary program folder.

// No box may wait for an answer nobody gives: a message is a failed run, an input is cancelled.
class SilentDialogs : public Dialogs {
public:
    void message(const Text&) override { ++messages; }
    Input input(const Text&, const Text&, const Text&, bool) override { return {}; }
    bool ask(const Text&) override { return false; }
    std::optional<HostFields> editHost(const HostFields&) override { return std::nullopt; }
    int messages = 0;
};

class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
    int paints = 0;
};

int stagedRun(int argc, char** argv) {
    if (argc < 4) return 2;
    const int expected = std::atoi(argv[2]);
    const std::string resultPath = argv[3];

    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    SilentDialogs dialogs;
    MainWindow window(dialogs);
    if (window.screen().refusedAtStartup() || dialogs.messages != 0) {
        std::fprintf(stderr, "start-up refused or showed a message\n");
        return 3;
    }
    window.setPingPeriod(0);
    PaintCounter painted;
    window.hostList().viewport()->installEventFilter(&painted);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, kDeadlineMs)) {
        std::fprintf(stderr, "the window was never exposed\n");
        return 3;
    }
    const bool filled = QTest::qWaitFor(
        [&] { return window.hostList().model().rowCount() == expected && painted.paints > 0; }, kDeadlineMs);
    if (!filled) {
        std::fprintf(stderr, "list holds %d rows of %d, %d paints\n", window.hostList().model().rowCount(), expected,
                     painted.paints);
        return 3;
    }
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const long rss = vmRssKib();
    std::FILE* result = std::fopen(resultPath.c_str(), "w");
    if (!result) return 3;
    std::fprintf(result, "%.6f %ld\n", cpuSeconds(usage), rss);
    std::fclose(result);
    // What the window does on its way out is not part of this figure.
    std::fflush(nullptr);
    ::_exit(0);
}

// ---------------------------------------------------------------------------------------------
// The driver.

struct Spawned {
    bool ok = false;
    double cpu = 0;   // from wait4
    double wall = 0;  // spawn to exit
};

// Runs argv with the given environment, standard output and error to files; waits with wait4.
Spawned spawnAndWait(const std::vector<std::string>& args, const std::vector<std::string>& env, bool searchPath,
                     const std::string& out, const std::string& err) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    Spawned result;
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = searchPath ? posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data())
                                   : posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", args[0].c_str(), std::strerror(spawned));
        return result;
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) return result;
    result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.cpu = cpuSeconds(usage);
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!result.ok) {
        std::fprintf(stderr, "%s ended with status %d; its error output:\n", args[0].c_str(), status);
        std::ifstream log(err);
        std::fprintf(stderr, "%s\n", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
    }
    return result;
}

// A program folder with data/data.mdb of `hosts` rows, an empty data/set.ini, this program's copy
// and the page the banner shows; a HOME and a runtime folder beside it.
struct Stage {
    fs::path root, program, copy, database;
    std::vector<std::string> env;

    bool make(const std::string& self, int hosts) {
        char pattern[] = "/tmp/corvalt-bench-startup-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return false;
        root = pattern;
        program = root / "program";
        fs::create_directories(program / "data");
        fs::create_directories(root / "home" / ".config");
        fs::create_directories(root / "runtime");
        fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        copy = program / "bench_startup";
        fs::copy_file(self, copy);
        std::error_code ignored;
        fs::copy_file(CORVALT_ADS_PAGE, program / "ads.html", ignored);
        std::ofstream(program / "data" / "set.ini").flush();

        database = program / "data" / "data.mdb";
        if (auto created = jet::Database::create(database.string()); !created) {
            std::fprintf(stderr, "create: %s\n", created.error().message.c_str());
            return false;
        }
        if (hosts > 0) {
            auto db = jet::Database::open(database.string());
            if (!db) {
                std::fprintf(stderr, "open: %s\n", db.error().message.c_str());
                return false;
            }
            if (auto added = corvalt::bench::addHostRows(**db, 0, hosts); !added) {
                std::fprintf(stderr, "insert: %s\n", added.error().message.c_str());
                return false;
            }
        }

        static const char* dropped[] = {"HOME",
                                        "XDG_CONFIG_HOME",
                                        "XDG_DATA_HOME",
                                        "XDG_CACHE_HOME",
                                        "XDG_RUNTIME_DIR",
                                        "XDG_DOCUMENTS_DIR",
                                        "XDG_CONFIG_DIRS",
                                        "DISPLAY",
                                        "WAYLAND_DISPLAY",
                                        "QT_QPA_PLATFORM",
                                        "http_proxy",
                                        "https_proxy",
                                        "HTTP_PROXY",
                                        "HTTPS_PROXY",
                                        "all_proxy",
                                        "ALL_PROXY"};
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const std::string name = text.substr(0, text.find('='));
            if (std::none_of(std::begin(dropped), std::end(dropped), [&](const char* d) { return name == d; }))
                env.push_back(text);
        }
        const fs::path home = root / "home";
        env.push_back("HOME=" + home.string());
        env.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
        env.push_back("XDG_DATA_HOME=" + (home / ".local/share").string());
        env.push_back("XDG_CACHE_HOME=" + (home / ".cache").string());
        env.push_back("XDG_RUNTIME_DIR=" + (root / "runtime").string());
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.push_back(std::string(kStagedMark) + "=1");
        return true;
    }

    ~Stage() {
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }
};

struct Measured {
    bool ok = true;
    std::vector<double> oursCpu, oursWall, oursRssKib, mdbJsonCpu;
};

Measured measure(const std::string& self, int hosts, int runs, bool withMdbJson) {
    Measured m;
    Stage stage;
    std::fprintf(stderr, "startup: writing %d hosts ...\n", hosts);
    if (!stage.make(self, hosts)) {
        m.ok = false;
        return m;
    }
    const std::string result = (stage.root / "result").string();
    for (int run = 0; run < runs; ++run) {
        std::fprintf(stderr, "startup: %d hosts, run %d of %d\n", hosts, run + 1, runs);
        fs::remove(result);
        Spawned ours = spawnAndWait({stage.copy.string(), "--staged", std::to_string(hosts), result}, stage.env, false,
                                    (stage.root / "ours.out").string(), (stage.root / "ours.err").string());
        double cpu = 0;
        long rss = 0;
        std::ifstream in(result);
        if (!ours.ok || !(in >> cpu >> rss)) {
            m.ok = false;
            return m;
        }
        m.oursCpu.push_back(cpu);
        m.oursWall.push_back(ours.wall);
        m.oursRssKib.push_back(double(rss));
        if (!withMdbJson) continue;
        std::vector<std::string> plainEnv;
        for (char** entry = environ; *entry != nullptr; ++entry) plainEnv.push_back(*entry);
        Spawned theirs = spawnAndWait({"mdb-json", stage.database.string(), "RD"}, plainEnv, true, "/dev/null",
                                      (stage.root / "mdb-json.err").string());
        if (!theirs.ok) {
            m.ok = false;
            return m;
        }
        m.mdbJsonCpu.push_back(theirs.cpu);
    }
    return m;
}

int drive(int argc, char** argv) {
    int runs = 3;
    std::vector<int> sizes = {100000, 10000};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--hosts" && i + 1 < argc) {
            sizes.clear();
            std::stringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');)
                if (std::atoi(item.c_str()) > 0) sizes.push_back(std::atoi(item.c_str()));
        } else {
            std::fprintf(stderr, "usage: bench_startup [--runs R] [--hosts N[,N...]]\n");
            return 1;
        }
    }
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    bool allRan = true;

    const Measured empty = measure(self, 0, runs, false);
    allRan = allRan && empty.ok;
    if (empty.ok)
        std::printf("startup empty database: ours %.2f s CPU, %.2f s wall, VmRSS %.1f MiB\n", median(empty.oursCpu),
                    median(empty.oursWall), median(empty.oursRssKib) / 1024);
    else
        std::printf("startup empty database: FAILED to run\n");
    std::fflush(stdout);

    for (int hosts : sizes) {
        const Measured m = measure(self, hosts, runs, true);
        allRan = allRan && m.ok;
        if (!m.ok) {
            std::printf("startup %d hosts: FAILED to run\n", hosts);
            std::fflush(stdout);
            continue;
        }
        const double ours = median(m.oursCpu), theirs = median(m.mdbJsonCpu);
        std::printf("startup %d hosts: ours %.2f s CPU (%.2f s wall), mdb-json %.2f s CPU, ratio %.2f (goal <= 1.0)\n",
                    hosts, ours, median(m.oursWall), theirs, theirs > 0 ? ours / theirs : 0.0);
        if (empty.ok) {
            const double filled = median(m.oursRssKib), base = median(empty.oursRssKib);
            std::printf(
                "memory %d hosts: %.3f KiB per host (VmRSS %.1f MiB filled, %.1f MiB empty) (goal <= 0.5 KiB)\n", hosts,
                (filled - base) / hosts, filled / 1024, base / 1024);
        }
        std::fflush(stdout);
    }
    return allRan ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv(kStagedMark) != nullptr && argc > 1 && std::string(argv[1]) == "--staged")
        return stagedRun(argc, argv);
    return drive(argc, argv);
}
