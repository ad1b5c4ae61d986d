// One row added or deleted the way the program does it: open the file, write, close. On a 10-row,
// a 10,000-row and a 100,000-row table. A write reads its table whole first (a table that does not
// read whole is not written to), so its cost grows with the table: once per call, never per row.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchRows.h"

namespace {

std::string makeFile(int rows) {
    std::string dir = (std::filesystem::temp_directory_path() / "corvalt-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    std::string path = dir + "/hosts.mdb";
    if (!jet::Database::create(path)) std::abort();
    auto db = jet::Database::open(path);
    if (!db || !corvalt::bench::addHostRows(**db, 0, rows)) std::abort();
    return path;
}

void BM_InsertOneRow(benchmark::State& state) {
    const int rows = int(state.range(0));
    const std::string path = makeFile(rows);
    int next = rows;
    for (auto _ : state) {
        auto db = jet::Database::open(path);
        if (!db) {
            state.SkipWithError(db.error().message.c_str());
            break;
        }
        auto id = (*db)->insertRow(u"RD", corvalt::bench::hostRow(next++));
        if (!id) {
            state.SkipWithError(id.error().message.c_str());
            break;
        }
        db->reset();  // close, as the program does after each change
        // Keep the table at its size so that every iteration measures the same thing.
        state.PauseTiming();
        auto again = jet::Database::open(path);
        if (!again || !(*again)->deleteRow(u"RD", *id)) std::abort();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_InsertOneRow)->Arg(10)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeleteOneRow(benchmark::State& state) {
    const int rows = int(state.range(0));
    const std::string path = makeFile(rows);
    int next = rows;
    for (auto _ : state) {
        // The row to delete is added first, so the table keeps its size.
        state.PauseTiming();
        std::int32_t id = 0;
        {
            auto db = jet::Database::open(path);
            auto added = db ? (*db)->insertRow(u"RD", corvalt::bench::hostRow(next++)) : jet::Result<std::int32_t>(0);
            if (!db || !added) std::abort();
            id = *added;
        }
        state.ResumeTiming();
        auto db = jet::Database::open(path);
        if (!db) {
            state.SkipWithError(db.error().message.c_str());
            break;
        }
        auto deleted = (*db)->deleteRow(u"RD", id);
        if (!deleted) {
            state.SkipWithError(deleted.error().message.c_str());
            break;
        }
        db->reset();
    }
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_DeleteOneRow)->Arg(10)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAllRows(benchmark::State& state) {
    const std::string path = makeFile(int(state.range(0)));
    for (auto _ : state) {
        jet::OpenOptions options;
        options.writable = false;
        auto db = jet::Database::open(path, options);
        auto rows = (*db)->rows(u"RD");
        if (!rows) std::abort();
        benchmark::DoNotOptimize(rows->size());
    }
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_ReadAllRows)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
