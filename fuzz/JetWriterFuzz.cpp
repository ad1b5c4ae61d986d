// libFuzzer target over the writer: open a file image for writing, add a row to every table and
// delete one, and hold the engine to its promise about damage:
//   - a write that fails leaves the file byte for byte as it was;
//   - a write that succeeds on a table that reads whole leaves it reading whole, one row longer (or
//     shorter). (A table that does not read whole may still take a write that its damage does not
//     touch, such as a row added beside a row whose memo chain is broken.)
// Any input must end in a Result, never a crash, a hang, a sanitizer report or a broken promise.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "jet/Database.h"

namespace {

const std::string& imagePath() {
    static const std::string path = "/tmp/corvalt-fuzz-writer-" + std::to_string(getpid()) + ".mdb";
    return path;
}

bool writeImage(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(imagePath().c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

std::vector<char> readImage() {
    std::ifstream in(imagePath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

[[noreturn]] void broken(const char* promise, const std::u16string& table) {
    std::fprintf(stderr, "broken promise: %s (table of %zu characters)\n", promise, table.size());
    std::abort();
}

std::optional<std::size_t> rowCount(jet::Database& db, const std::u16string& table) {
    std::size_t count = 0;
    auto scanned = db.scanRows(table, [&](jet::Row&&) -> jet::Result<void> {
        ++count;
        return {};
    });
    if (!scanned) return std::nullopt;
    return count;
}

// A short text for every text column, so that most tables take the row.
std::vector<jet::NamedValue> sampleRow(const jet::TableDef& def) {
    std::vector<jet::NamedValue> values;
    for (const jet::Column& column : def.columns)
        if (column.isText()) values.push_back({column.name, std::u16string(u"fz")});
    return values;
}

// The first whole number of the first row: a key that deleteRow may find.
std::optional<std::int32_t> someKey(jet::Database& db, const std::u16string& table) {
    std::optional<std::int32_t> key;
    (void)db.scanRows(table, [&](jet::Row&& row) -> jet::Result<void> {
        for (const jet::Value& value : row.values)
            if (auto v = std::get_if<std::int32_t>(&value)) {
                key = *v;
                break;
            }
        return jet::makeError(jet::Errc::NoSuchRow, "enough");
    });
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!writeImage(data, size)) return 0;
    jet::OpenOptions options;
    options.lockWait = std::chrono::milliseconds(0);
    auto db = jet::Database::open(imagePath(), options);
    if (db) {
        auto names = (*db)->tableNames();
        if (names) {
            for (const auto& name : *names) {
                auto def = (*db)->table(name);
                if (!def) continue;
                const std::optional<std::size_t> before = rowCount(**db, name);
                const std::vector<char> bytes = readImage();
                auto added = (*db)->insertRow(name, sampleRow(*def));
                if (!added) {
                    if (readImage() != bytes) broken("a refused insert changed the file", name);
                } else {
                    const std::optional<std::size_t> after = rowCount(**db, name);
                    if (before && (!after || *after != *before + 1))
                        broken("an insert left a table that does not read", name);
                }

                const std::optional<std::int32_t> key = someKey(**db, name);
                if (!key) continue;
                const std::optional<std::size_t> count = rowCount(**db, name);
                const std::vector<char> kept = readImage();
                auto deleted = (*db)->deleteRow(name, *key);
                if (!deleted) {
                    if (readImage() != kept) broken("a refused delete changed the file", name);
                } else {
                    const std::optional<std::size_t> after = rowCount(**db, name);
                    if (count && (!after || *after + 1 != *count))
                        broken("a delete left a table that does not read", name);
                }
            }
        }
    }
    unlink(imagePath().c_str());
    unlink((imagePath() + "-journal").c_str());
    return 0;
}
