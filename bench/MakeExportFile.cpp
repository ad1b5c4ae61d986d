// Writes a new database whose RD table holds N rows with memos (default 100,000), with our own
// writer, for compare-export.sh.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchRows.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_make_export_file FILE [ROWS]\n");
        return 1;
    }
    const std::string path = argv[1];
    const int rows = argc > 2 ? std::atoi(argv[2]) : 100000;
    if (auto created = jet::Database::create(path); !created) {
        std::fprintf(stderr, "create: %s\n", created.error().message.c_str());
        return 2;
    }
    auto db = jet::Database::open(path);
    if (!db) {
        std::fprintf(stderr, "open: %s\n", db.error().message.c_str());
        return 2;
    }
    if (auto added = corvalt::bench::addHostRows(**db, 0, rows); !added) {
        std::fprintf(stderr, "insert: %s\n", added.error().message.c_str());
        return 2;
    }
    return 0;
}
