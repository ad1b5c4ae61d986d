/*
 * Runs Qt test functions one at a time, each in a child process with its own temporary folder
 * tree, so files and settings left by one cannot reach the next. The parent picks the function
 * names, copies its own executable into a fresh root, spawns the copy with a rebuilt environment,
 * waits for it and deletes the root. A marker variable in that environment lets the process tell
 * whether it is the parent or a staged child. The folder getters and the modal-window watchdog
 * work on the running Qt application, so they need its application object to exist.
 */
#include "StagedTest.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace staged {

namespace {

constexpr char kStagedMark[] = "CORVALT_TEST_STAGED";
// Must stay a multiple of the 100 ms polling step, because the wait loop tests for this value with
// ==.
constexpr int kHangMilliseconds = 120 * 1000;

// Lists the private, parameterless slots the class itself declares, as Qt Test does. Starting at
// methodOffset() leaves out inherited ones. Fixtures and data providers are skipped: "parse_data"
// is dropped while "parse" stays.
std::vector<std::string> testFunctions(const QMetaObject& tests) {
    static const std::set<std::string> fixtures = {"initTestCase", "cleanupTestCase", "init", "cleanup"};
    std::vector<std::string> names;
    for (int i = tests.methodOffset(); i < tests.methodCount(); ++i) {
        const QMetaMethod method = tests.method(i);
        const std::string name = method.name().toStdString();
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private ||
            method.parameterCount() != 0 || fixtures.count(name) != 0 ||
            (name.size() > 5 && name.compare(name.size() - 5, 5, "_data") == 0))
            continue;
        names.push_back(name);
    }
    return names;
}

// The environment of the staged run: its own HOME and XDG folders, offscreen Qt, no display and
// no proxy of the caller's.
std::vector<std::string> stagedEnvironment(const fs::path& root) {
    // Variables set again below must be listed here too, or the environment would hold two entries
    // of the same name and a lookup could find the caller's.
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
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool keep = true;
        for (const char* drop : dropped) keep = keep && name != drop;
        if (keep) env.push_back(text);
    }
    const fs::path home = root / "home";
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
    env.push_back("XDG_DATA_HOME=" + (home / ".local/share").string());
    env.push_back("XDG_CACHE_HOME=" + (home / ".cache").string());
    env.push_back("XDG_RUNTIME_DIR=" + (root / "runtime").string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back(std::string(kStagedMark) + "=1");
    return env;
}

// Returns the child's exit code, 128 plus the signal number if a signal ended it (137 for
// SIGKILL), or 1 if it could not be started or waited for.
int runOne(const std::string& self, const std::string& function, const std::vector<std::string>& options) {
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/corvalt-app-test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    const fs::path program = root / "program";
    fs::create_directories(program / "data");
    fs::create_directories(root / "home");
    fs::create_directories(root / "runtime");
    // The XDG rules ask for a runtime folder only its owner can access, and Qt checks this.
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // A real copy, not a symlink: Qt resolves the application folder from the executable, so a
    // link would lead back to the build folder.
    const fs::path copy = program / fs::path(self).filename();
    fs::copy_file(self, copy);

    std::vector<std::string> args = {copy.string(), function};
    args.insert(args.end(), options.begin(), options.end());
    // These pointers borrow from args, as envp does from env, so neither vector may change before
    // the spawn.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = stagedEnvironment(root);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Puts the parent's buffered output ahead of what the child writes to the same streams.
    std::fflush(nullptr);
    pid_t child = 0;
    int status = 0;
    int code = 1;
    if (::posix_spawn(&child, copy.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0) {
        // Only a hang misses this deadline; the run is then killed rather than left behind.
        pid_t ended = 0;
        // After the kill the loop goes on until waitpid reaps the child, so no zombie remains;
        // waited has then passed the limit and the kill is not repeated.
        for (int waited = 0; (ended = ::waitpid(child, &status, WNOHANG)) == 0; waited += 100) {
            if (waited == kHangMilliseconds) {
                std::fprintf(stderr, "%s: no end after %d s, killed\n", function.c_str(), kHangMilliseconds / 1000);
                ::kill(child, SIGKILL);
            }
            ::usleep(100 * 1000);
        }
        if (ended == child) code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // A failed cleanup does not alter the test's result.
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return code;
}

}  // namespace

bool isStaged() { return std::getenv(kStagedMark) != nullptr; }

int runEachInOwnFolder(int argc, char** argv, const QMetaObject& tests) {
    std::vector<std::string> functions;
    std::vector<std::string> options;
    // Arguments starting with a dash go to every child; the others name the functions to run, and
    // with none given all are run.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        (arg[0] == '-' ? options : functions).push_back(arg);
    }
    if (functions.empty()) functions = testFunctions(tests);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    int failed = 0;
    for (const std::string& function : functions) {
        const int code = runOne(self, function, options);
        if (code != 0) {
            std::fprintf(stderr, "FAILED: %s (exit %d)\n", function.c_str(), code);
            ++failed;
        }
    }
    std::printf("%zu functions, %d failed\n", functions.size(), failed);
    return failed == 0 ? 0 : 1;
}

QString programFolder() { return QCoreApplication::applicationDirPath(); }

QString dataFolder() { return programFolder() + QStringLiteral("/data"); }

void armWatchdog(int seconds) {
    // Modal dialogs run their own event loop, so the timer still fires while one blocks the test.
    // The limit of 8 covers nested dialogs and ends the loop if a window refuses to close.
    QTimer::singleShot(seconds * 1000, qApp, [] {
        for (int i = 0; i < 8 && QApplication::activeModalWidget() != nullptr; ++i) {
            qWarning("watchdog: closing a modal window nobody closed");
            QApplication::activeModalWidget()->close();
        }
    });
}

}  // namespace staged
