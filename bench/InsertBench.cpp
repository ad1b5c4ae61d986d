// One row added, changed or deleted the way the program does it: open the file, write, close. On a
// 10-row, a 10,000-row and a 100,000-row table. A write first checks its table (and the catalog) as
// `check` does, so that nothing is written into a damaged table: its cost grows with the table, once
// per transaction, never per row. Beside them, what that walk is measured against: `check` of the
// whole file, and 1,000 rows added in one transaction.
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

void removeFile(const std::string& path) { std::filesystem::remove_all(std::filesystem::path(path).parent_path()); }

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
    removeFile(path);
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
    removeFile(path);
}
BENCHMARK(BM_DeleteOneRow)->Arg(10)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The host in the middle of the table gets another summary, back and forth, so the table stays as
// it is.
void BM_UpdateOneRow(benchmark::State& state) {
    const int rows = int(state.range(0));
    const std::string path = makeFile(rows);
    int round = 0;
    for (auto _ : state) {
        auto db = jet::Database::open(path);
        if (!db) {
            state.SkipWithError(db.error().message.c_str());
            break;
        }
        const std::u16string summary = ++round % 2 ? u"改过的摘要" : u"测试主机";
        auto updated = (*db)->updateRow(u"RD", rows / 2 + 1, {{u"Abstract", summary}});
        if (!updated) {
            state.SkipWithError(updated.error().message.c_str());
            break;
        }
        db->reset();
    }
    removeFile(path);
}
BENCHMARK(BM_UpdateOneRow)->Arg(10)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    removeFile(path);
}
BENCHMARK(BM_ReadAllRows)->Arg(10000)->Unit(benchmark::kMillisecond);

// What a write's walk is held to: check of the whole file (the host table and the system tables).
void BM_CheckFile(benchmark::State& state) {
    const std::string path = makeFile(int(state.range(0)));
    for (auto _ : state) {
        jet::OpenOptions options;
        options.writable = false;
        auto db = jet::Database::open(path, options);
        auto findings = db ? (*db)->check() : jet::Result<std::vector<jet::Finding>>(db.error());
        if (!findings) {
            state.SkipWithError(findings.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(findings->size());
    }
    removeFile(path);
}
BENCHMARK(BM_CheckFile)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 rows in one insertRows: one walk for the whole batch. Each round starts from a copy of the
// same file.
void BM_InsertThousandRows(benchmark::State& state) {
    const std::string original = makeFile(int(state.range(0)));
    const std::string path = original + ".copy";
    std::vector<std::vector<jet::NamedValue>> batch;
    for (int i = 0; i < 1000; ++i) batch.push_back(corvalt::bench::hostRow(int(state.range(0)) + i));
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
        state.ResumeTiming();
        auto db = jet::Database::open(path);
        auto ids = db ? (*db)->insertRows(u"RD", batch) : jet::Result<std::vector<std::int32_t>>(db.error());
        if (!ids) {
            state.SkipWithError(ids.error().message.c_str());
            break;
        }
    }
    removeFile(original);
}
BENCHMARK(BM_InsertThousandRows)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
