// corvalt-mdb's standard streams at their edges: an output that cannot take what is printed (a full
// device, a closed stream, a pipe whose reader has gone) and a password line that never ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ToolTestSupport.h"
#include "jet/Database.h"
#include "support/Interop.h"

extern char** environ;

using jet::interop::runTool;
using namespace corvalt::tooltest;

namespace {

constexpr int kUsage = 1, kRefused = 2;

enum class Output { Null, Full, Closed, ReaderGone };

struct Ended {
    int exitCode = -1;  // -1: killed, or did not end within a minute
    std::string err;
};

// corvalt-mdb with standard input from `input` and standard output as `output` says; for a pipe
// whose reader has gone, with SIGPIPE ignored, as a script's `trap '' PIPE` leaves it.
Ended runWith(const std::vector<std::string>& args, Output output, const std::string& input = "/dev/null") {
    TempDir dir;
    const std::string errPath = dir.file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int pipeEnds[2] = {-1, -1};
    switch (output) {
        case Output::Null:
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            break;
        case Output::Full:
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
            break;
        case Output::Closed:
            posix_spawn_file_actions_addclose(&actions, 1);
            break;
        case Output::ReaderGone:
            if (pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
            close(pipeEnds[0]);
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
            break;
    }
    std::vector<std::string> copy = {CORVALT_MDB_TOOL};
    copy.insert(copy.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child keeps a signal that is ignored when it starts.
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    sigaction(SIGPIPE, &before, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeEnds[1] != -1) close(pipeEnds[1]);
    if (spawned != 0) return {};

    Ended ended;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ended.err = "did not end within a minute";
            return ended;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ended.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ended.err = readBytes(errPath);
    return ended;
}

// A table whose export is several times the tool's output chunk, so that the loss comes mid-scan.
void fillWithLongRows(const std::string& db) {
    auto opened = jet::Database::open(db);
    ASSERT_TRUE(opened);
    std::vector<std::vector<jet::NamedValue>> rows(400);
    for (auto& row : rows) row = {{u"Host", jet::Value(std::u16string(u"10.0.0.1"))},
                                  {u"Remarks", jet::Value(std::u16string(8000, u'x'))}};
    ASSERT_TRUE((*opened)->insertRows(u"RD", rows));
}

// Output that does not arrive is a failure, whichever way it is lost and whatever the command
// printed: exit 2 and one line that says so. An insert's row stays stored, and the line gives its ID.
TEST(MdbStreams, LostOutputFailsTheCommand) {
    TempDir dir;
    const std::string db = dir.file("hosts.mdb"), big = dir.file("big.mdb");
    ASSERT_EQ(runTool({"create", db}).exitCode, 0);
    ASSERT_EQ(runTool({"insert", db, "RD", "Host=127.0.0.1"}).exitCode, 0);
    ASSERT_EQ(runTool({"create", big}).exitCode, 0);
    fillWithLongRows(big);

    const std::vector<std::vector<std::string>> commands = {
        {"tables", db}, {"export", db, "RD"}, {"export", big, "RD"}, {"--help"}, {"--version"},
    };
    const std::pair<Output, const char*> outputs[] = {
        {Output::Full, "/dev/full"}, {Output::Closed, "closed"}, {Output::ReaderGone, "the reader has gone"}};
    int lastId = 1;
    for (const auto& [output, what] : outputs) {
        SCOPED_TRACE(what);
        for (const auto& args : commands) {
            SCOPED_TRACE(args[0]);
            const Ended run = runWith(args, output);
            EXPECT_EQ(run.exitCode, kRefused) << run.err;
            EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
            EXPECT_EQ(run.err.rfind("corvalt-mdb: standard output: ", 0), 0u) << run.err;
        }
        const Ended insert = runWith({"insert", db, "RD", "Host=10.0.0.2"}, output);
        ++lastId;
        EXPECT_EQ(insert.exitCode, kRefused) << insert.err;
        ASSERT_EQ(lines(insert.err).size(), 1u) << insert.err;
        EXPECT_NE(insert.err.find("the row was stored, with ID " + std::to_string(lastId) + "\n"), std::string::npos)
            << insert.err;
        const auto exported = runTool({"export", db, "RD"});
        EXPECT_NE(exported.out.find("{\"ID\":" + std::to_string(lastId) + ",\"Host\":\"10.0.0.2\""), std::string::npos)
            << exported.out;
    }
    // The file took no output meant for standard output, whatever number it was opened under.
    const auto check = runTool({"check", db});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_EQ(runWith({"export", db, "RD"}, Output::Null).exitCode, 0);
}

// The password is a line of at most 1024 bytes; a longer one, or input that never ends, is refused
// as bad usage before any file is opened.
TEST(MdbStreams, PasswordLineHasALimit) {
    const std::string missing = "/nonexistent/hosts.mdb";
    const struct {
        const char* what;
        std::string line;
        int exitCode;
    } cases[] = {
        {"1024 bytes", std::string(1024, 'p') + "\n", kRefused},  // read: the file is not there
        {"1024 bytes and CR LF", std::string(1024, 'p') + "\r\n", kRefused},
        {"1024 bytes, no line end", std::string(1024, 'p'), kRefused},
        {"1025 bytes", std::string(1025, 'p') + "\n", kUsage},
        {"a megabyte without a line end", std::string(1 << 20, '\0'), kUsage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = runTool({"--password-stdin", "tables", missing}, c.line);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        ASSERT_FALSE(lines(run.err).empty());
        EXPECT_EQ(lines(run.err).back().rfind("corvalt-mdb: ", 0), 0u) << run.err;
    }
    const Ended endless = runWith({"--password-stdin", "tables", missing}, Output::Null, "/dev/zero");
    EXPECT_EQ(endless.exitCode, kUsage) << endless.err;
    EXPECT_NE(endless.err.find("corvalt-mdb: the password line is longer than 1024 bytes"), std::string::npos)
        << endless.err;
}

}  // namespace
