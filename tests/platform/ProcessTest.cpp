// The process adapter: argument vectors, the working folder, what the child inherits, waiting
// with a hook, and no child left unreaped.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "SessionsFixture.h"
#include "platform/Process.h"

namespace {

namespace fs = std::filesystem;

class Process : public SessionsFixture {};

TEST_F(Process, RunsAnArgumentVectorInTheFolderWithAClearStart) {
    // A folder with a Chinese name, a letter CP936 lacks and a space; the program named the Windows way.
    const std::string folder = program.folder() + "/程序 Łx";
    fs::create_directories(folder);
    fs::copy_file(client(), folder + "/mstsc.exe");
    const Path named = appPaths().programFolder + "\\程序 Łx";

    // A descriptor without close-on-exec and a blocked signal must not reach the child.
    const int leaked = ::open("/dev/null", O_RDONLY);
    sigset_t blocked, old;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &old);
    setenv("CORVALT_FAKE_CLIENT_EXIT", "7", 1);
    const int code =
        platform::runProcess({(named + "\\mstsc.exe").utf8(), "中文 a", "data\\x.rdp", "", "/console"}, named);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(leaked);

    EXPECT_EQ(code, 7);
    auto runs = readClientRuns(log());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{folder + "/mstsc.exe", "中文 a", "data\\x.rdp", "", "/console"}));
    EXPECT_EQ(runs[0].cwd, folder);
    EXPECT_EQ(runs[0].fds, "");
    EXPECT_EQ(runs[0].sigblk, "0000000000000000");
}

TEST_F(Process, WaitCallsTheHookUntilTheProgramEnds) {
    const std::string hold = root() + "/release";
    setenv("CORVALT_FAKE_CLIENT_HOLD", hold.c_str(), 1);
    int calls = 0;
    std::size_t runsSeenWhileWaiting = 0;
    const int code = platform::runProcess({(appPaths().programFolder + "\\mstsc.exe").utf8()}, appPaths().programFolder, [&] {
        // Let the client go only once it is known to be running and we have been called again.
        runsSeenWhileWaiting = readClientRuns(log()).size();
        if (runsSeenWhileWaiting == 1 && ++calls == 3) writeFile(hold, "");
    });
    EXPECT_EQ(code, 0);
    EXPECT_GE(calls, 3);
    auto runs = readClientRuns(log());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(runs[0].pid)));
}

TEST_F(Process, StartReturnsAtOnceAndReapsTheChild) {
    const std::string hold = root() + "/release";
    setenv("CORVALT_FAKE_CLIENT_HOLD", hold.c_str(), 1);
    ASSERT_TRUE(platform::startProcess({(appPaths().programFolder + "\\mstsc.exe").utf8()}, appPaths().programFolder));
    auto runs = waitForClientRuns(log(), 1);
    ASSERT_EQ(runs.size(), 1u);
    const std::string proc = "/proc/" + std::to_string(runs[0].pid);
    EXPECT_TRUE(fs::exists(proc));  // still held: start did not wait for it
    writeFile(hold, "");
    // An unreaped child would stay in /proc as a zombie; only a hang misses this deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fs::exists(proc) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::exists(proc));
}

TEST_F(Process, RefusesWhatItCannotStart) {
    const Path exe = appPaths().programFolder + "\\mstsc.exe";
    const Path folder = appPaths().programFolder;
    struct Case {
        const char* what;
        std::vector<std::string> command;
        Path folder;
    };
    const Case cases[] = {
        {"no command", {}, folder},
        {"missing program", {(folder + "\\none.exe").utf8()}, folder},
        {"missing folder", {exe.utf8()}, folder + "\\none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::runProcess(c.command, c.folder), -1) << c.what;
        EXPECT_EQ(platform::runProcess(c.command, c.folder, [] {}), -1) << c.what;
        EXPECT_FALSE(platform::startProcess(c.command, c.folder)) << c.what;
    }
    EXPECT_TRUE(readClientRuns(log()).empty());
}

}  // namespace
