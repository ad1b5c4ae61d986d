// libFuzzer target over the reader: open a file image, list the tables, read every table, check.
// Any input must end in a Result, never a crash, a hang or a sanitizer report.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "jet/Database.h"

namespace {

// One file per process, rewritten for each input: the engine reads files, not memory.
const std::string& imagePath() {
    static const std::string path = "/tmp/corvalt-fuzz-" + std::to_string(getpid()) + ".mdb";
    return path;
}

bool writeImage(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(imagePath().c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!writeImage(data, size)) return 0;
    jet::OpenOptions options;
    options.writable = false;
    auto db = jet::Database::open(imagePath(), options);
    if (db) {
        auto names = (*db)->tableNames();
        if (names) {
            for (const auto& name : *names) {
                auto def = (*db)->table(name);
                auto rows = (*db)->rows(name);
                (void)def;
                (void)rows;
            }
        }
        auto findings = (*db)->check();
        (void)findings;
    }
    unlink(imagePath().c_str());
    return 0;
}
