/*
 * Runs a child program to its end with its three standard streams bound to temporary files, and
 * returns the exit code and both outputs. runProgram does the work; runTool and compareWithReaders
 * build an argument list for it, and the latter turns the exit code into a verdict. The input is
 * written before the spawn and the outputs are read after the wait, while the temporary files
 * still exist.
 */
#include "support/Interop.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

extern char** environ;

namespace jet::interop {

namespace {

// A temporary file that removes itself.
struct TempFile {
    std::string path;
    explicit TempFile(const std::string& content) {
        char name[] = "/tmp/corvalt-run-XXXXXX";
        int fd = mkstemp(name);
        // The path stays empty on failure; runProgram tests for that before it starts anything,
        // and the destructor then has nothing to unlink.
        if (fd < 0) return;
        path = name;
        std::size_t done = 0;
        while (done < content.size()) {
            ssize_t n = write(fd, content.data() + done, content.size() - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        close(fd);
    }
    ~TempFile() {
        if (!path.empty()) unlink(path.c_str());
    }
    std::string read() const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

}  // namespace

Run runProgram(const std::vector<std::string>& args, const std::string& input) {
    Run result;
    // Files rather than pipes: nothing to pump, so no deadlock however much the program prints.
    TempFile in(input), out(""), err("");
    if (in.path.empty() || out.path.empty() || err.path.empty()) {
        result.err = "cannot make a temporary file";
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.path.c_str(), O_RDONLY, 0);
    // There is no O_CREAT because mkstemp has already made the file, so the mode of 0 goes unused.
    posix_spawn_file_actions_addopen(&actions, 1, out.path.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.path.c_str(), O_WRONLY | O_TRUNC, 0);
    // posix_spawnp takes writable char pointers, so they point into this copy, which must outlive
    // the call.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.err = "cannot start " + args[0];
        return result;
    }
    int status = 0;
    // A signal can interrupt the wait before the child ends; only that failure is retried.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = out.read();
    result.err = err.read();
    return result;
}

Run runTool(const std::vector<std::string>& args, const std::string& input) {
    std::vector<std::string> argv = {CORVALT_MDB_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, input);
}

Comparison compareWithReaders(const std::string& path, const std::string& password,
                              const std::vector<std::string>& tables) {
    std::vector<std::string> args = {"node", std::string(CORVALT_SOURCE_DIR) + "/tests/interop/compare.mjs", "--tool",
                                     CORVALT_MDB_TOOL};
    if (!password.empty()) args.push_back("--password-stdin");
    args.push_back(path);
    args.insert(args.end(), tables.begin(), tables.end());
    // The newline ends the password line on standard input.
    Run run = runProgram(args, password.empty() ? std::string() : password + "\n");
    Comparison result;
    result.agree = run.exitCode == 0;
    result.report = run.out + run.err;
    // Exit code 1 is a finished comparison that found differences. Anything else but 0 gets the
    // prefix: without node on the PATH the code stays -1 and the report reads "the comparison
    // could not run: cannot start node".
    if (run.exitCode != 0 && run.exitCode != 1) result.report = "the comparison could not run: " + result.report;
    return result;
}

}  // namespace jet::interop
