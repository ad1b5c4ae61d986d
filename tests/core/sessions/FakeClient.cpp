// The Remote Desktop client as the tests see it, installed as "mstsc.exe" in a test's program
// folder. It appends one record of how it was started to $CORVALT_FAKE_CLIENT_LOG, saves the bytes
// of the file $CORVALT_FAKE_CLIENT_SAVE as Default.rdp in the Documents folder (as the real client
// does when the user connects), and, when $CORVALT_FAKE_CLIENT_HOLD names a file, keeps running
// until that file exists (at most a minute, so a broken test cannot leave it behind). It exits
// with $CORVALT_FAKE_CLIENT_EXIT, 0 when unset.
//
// Record: "pid <n>", "cwd <dir>", "fds <descriptors above 2>", "sigblk <mask>", one "arg <text>"
// per argument (argv[0] included), then "end"; one line each.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/Documents.h"
#include "platform/FileSystem.h"

namespace {

std::string openDescriptors() {
    std::string list;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return "?";
    const int own = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const int fd = std::atoi(name.c_str());
        if (fd > 2 && fd != own) list += (list.empty() ? "" : ",") + name;
    }
    ::closedir(dir);
    return list;
}

std::string blockedSignals() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0) return line.substr(line.find_first_not_of("\t ", 7));
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* log = std::getenv("CORVALT_FAKE_CLIENT_LOG")) {
        std::string record = "pid " + std::to_string(::getpid()) + "\n";
        record += "cwd " + std::filesystem::current_path().string() + "\n";
        record += "fds " + openDescriptors() + "\n";
        record += "sigblk " + blockedSignals() + "\n";
        for (int i = 0; i < argc; ++i) record += std::string("arg ") + argv[i] + "\n";
        record += "end\n";
        // One write on an O_APPEND descriptor: records of clients running at once never interleave.
        const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] ssize_t written = ::write(fd, record.data(), record.size());
            ::close(fd);
        }
    }
    if (const char* save = std::getenv("CORVALT_FAKE_CLIENT_SAVE"); save && *save) {
        std::ifstream in(save, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        const std::string documents = platform::nativePath(platform::documentsFolder());
        std::filesystem::create_directories(documents);
        std::ofstream(documents + "/Default.rdp", std::ios::binary) << bytes;
    }
    if (const char* hold = std::getenv("CORVALT_FAKE_CLIENT_HOLD"); hold && *hold) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!std::filesystem::exists(hold) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const char* code = std::getenv("CORVALT_FAKE_CLIENT_EXIT");
    return code ? std::atoi(code) : 0;
}
