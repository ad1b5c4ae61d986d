// Importing 100,000 hosts from one CSV file, beside sqlite3's ".import" of the same file into a
// table with the same columns: wall time and peak memory of each, one line per figure. Each load
// runs in a child process of its own, so that its peak is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "hosts/BulkImport.h"
#include "jet/Database.h"

namespace {

// Both the generated CSV and the success checks of the two host loads use this count, so a load
// that drops or merges a host is reported as failed.
constexpr int kHosts = 100000;

struct Figures {
    double seconds = 0;
    long peakKiB = 0;
    // Stays -1 unless the child exits normally, so a child killed by a signal never reads as a
    // success.
    int status = -1;
};

// The child's exit code is what `work` returns, so it must fit in 0 to 255. wait4 rather than
// waitpid, because it also hands back the resource usage of that one child; on Linux ru_maxrss is
// in KiB.
Figures inChild(const std::function<int()>& work) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    // _exit leaves stdio buffers unflushed: output the parent had pending at the fork would
    // otherwise be printed a second time.
    if (pid == 0) _exit(work());
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), usage.ru_maxrss,
            WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

void say(const char* what, const Figures& f) {
    std::printf("%-28s %6.2f s wall, peak %6.1f MiB%s\n", what, f.seconds, f.peakKiB / 1024.0,
                f.status == 0 ? "" : "  (FAILED)");
}

}  // namespace

int main() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("corvalt-import-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string csv = (dir / "hosts.csv").string();
    {
        // The stream closes with this block, so the file is complete before its size is taken and
        // the loads read it.
        std::ofstream out(csv, std::ios::binary);
        out << "\xEF\xBB\xBFHost,Port,Account,Summary\r\n";
        for (int i = 0; i < kHosts; ++i)
            out << "host-" << i << ".lab.example," << 3389 + i % 7 << ",CORP\\user" << i % 100 << ",\"rack "
                << i / 40 << ", slot " << i % 40 << "\"\r\n";
    }
    std::printf("%d hosts, %.1f MiB of CSV\n", kHosts, std::filesystem::file_size(csv) / 1048576.0);

    const std::string mdb = (dir / "data.mdb").string();
    const Figures ours = inChild([&] {
        if (!jet::Database::create(mdb)) return 2;
        const bulk::Outcome outcome = bulk::importFiles(HostStore(Path(mdb)), {Path(csv)}, false, false);
        return outcome.added && outcome.plan.hosts.size() == std::size_t(kHosts) ? 0 : 1;
    });
    say("corvalt import", ours);
    // The reading alone, without the transaction, against the hosts just stored.
    const Figures reading = inChild([&] {
        // Needs the database the first child left behind, so this must run after the import.
        const bulk::Planned planned = bulk::readFiles(HostStore(Path(mdb)), {Path(csv)}, true);
        return planned.plan.hosts.size() == std::size_t(kHosts) ? 0 : 1;
    });
    say("reading, 100,000 stored", reading);

    if (std::system("command -v sqlite3 >/dev/null 2>&1") == 0) {
        const std::string db = (dir / "hosts.sqlite").string();
        const std::string script = (dir / "import.sql").string();
        // The rows go through T because .import fills columns by position; the INSERT then leaves
        // ID to be assigned and Remarks null. The temporary stream closes at the end of the
        // statement, before sqlite3 reads the script.
        std::ofstream(script) << "CREATE TABLE RD(ID INTEGER PRIMARY KEY, Host TEXT, Port TEXT, Account TEXT,"
                                 " Abstract TEXT, Remarks TEXT);\n"
                                 "CREATE TABLE T(Host, Port, Account, Abstract);\n"
                                 ".import --csv --skip 1 " << csv << " T\n"
                                 "INSERT INTO RD(Host, Port, Account, Abstract) SELECT * FROM T;\n";
        const Figures sqlite = inChild([&] {
            execlp("sh", "sh", "-c", ("sqlite3 '" + db + "' < '" + script + "'").c_str(), static_cast<char*>(nullptr));
            // Reached only when exec fails.
            return 127;
        });
        say("sqlite3 .import", sqlite);
        std::printf("ratio %.2f\n", ours.seconds / sqlite.seconds);
    } else {
        std::printf("sqlite3 not installed: no comparison\n");
    }
    std::filesystem::remove_all(dir);
    return ours.status;
}
