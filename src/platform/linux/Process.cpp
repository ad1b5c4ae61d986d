#include "platform/Process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/FileSystem.h"

extern char** environ;

namespace platform {
namespace {

constexpr int kWaitStepMilliseconds = 10;

// The child keeps fds 0-2 only (our own pipes and database files are none of its business) and
// starts with no signal blocked and every signal at its default.
pid_t spawn(const std::vector<std::string>& command, const Path& workingFolder) {
    if (command.empty()) return -1;
    std::vector<std::string> args;
    args.push_back(nativePath(Path(command[0])));
    if (args[0].empty()) return -1;
    args.insert(args.end(), command.begin() + 1, command.end());
    std::string folder = nativePath(workingFolder);
    if (folder.empty()) return -1;

    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, args[0].c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// A child killed by a signal gives 128 plus its number, as in a shell: SIGKILL (9) becomes 137.
int exitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int waitBlocking(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return exitCode(status);
}

}  // namespace

bool startProcess(const std::vector<std::string>& command, const Path& workingFolder) {
    pid_t pid = spawn(command, workingFolder);
    if (pid < 0) return false;
    std::thread([pid] { waitBlocking(pid); }).detach();
    return true;
}

// Returns -1 when the child can't be started or waited for. The callback runs on the calling
// thread, and not at all if the first check finds the child ended.
int runProcess(const std::vector<std::string>& command, const Path& workingFolder, const std::function<void()>& whileWaiting) {
    pid_t pid = spawn(command, workingFolder);
    if (pid < 0) return -1;
    if (!whileWaiting) return waitBlocking(pid);

    // A pidfd wakes us the moment the child ends; without one we look every few milliseconds.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
        int status = 0;
        // With WNOHANG, 0 means still running; that and an interrupted call go round again.
        pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) {
            if (pidfd >= 0) ::close(pidfd);
            return ended == pid ? exitCode(status) : -1;
        }
        whileWaiting();
        if (pidfd >= 0) {
            // The time limit keeps the callback coming about every 10 ms while the child runs.
            pollfd fd{pidfd, POLLIN, 0};
            ::poll(&fd, 1, kWaitStepMilliseconds);
        } else {
            ::usleep(kWaitStepMilliseconds * 1000);
        }
    }
}

}  // namespace platform
