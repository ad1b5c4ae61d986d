// libFuzzer target over the writer: open a file image for writing, add a row to every table, change
// one and delete one, and hold the engine to its promise about damage:
//   - a write that fails leaves the file byte for byte as it was;
//   - a table that check faults, or whose catalog it faults, takes no write at all;
//   - a write that succeeds leaves the table reading whole, one row longer, as long or shorter.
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
#include "jet/Text.h"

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

// Whether check finds a fault in the table or in the catalog that it is found through. A long-value
// row that two tables' values share is left out: only check walks every table to see it.
bool faulted(jet::Database& db, const std::u16string& table) {
    auto findings = db.check();
    if (!findings) return true;
    const std::string named = "table " + jet::toUtf8(table) + ":", indexed = "table " + jet::toUtf8(table) + ",";
    for (const jet::Finding& f : *findings) {
        if (f.severity != jet::Finding::Severity::Fault || f.message.find("is used by two values") != std::string::npos)
            continue;
        for (const std::string& prefix : {named, indexed, std::string("table MSysObjects"), std::string("catalog")})
            if (f.message.rfind(prefix, 0) == 0) return true;
    }
    return false;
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
                // Each write in turn: one that fails leaves the file as it was, none lands in a
                // faulted table, and one that lands leaves the table reading whole.
                auto holds = [&](const char* what, auto&& write, int rowsAdded) {
                    const bool damaged = faulted(**db, name);
                    const std::optional<std::size_t> before = rowCount(**db, name);
                    const std::vector<char> bytes = readImage();
                    if (!write()) {
                        if (readImage() != bytes)
                            broken((std::string("a refused ") + what + " changed the file").c_str(), name);
                        return;
                    }
                    if (damaged) broken((std::string("a table check faults took an ") + what).c_str(), name);
                    const std::optional<std::size_t> after = rowCount(**db, name);
                    if (!before || !after || std::int64_t(*after) != std::int64_t(*before) + rowsAdded)
                        broken((std::string("an ") + what + " left a table that does not read").c_str(), name);
                };
                const auto insert = [&] { return bool((*db)->insertRow(name, sampleRow(*def))); };
                holds("insert", insert, 1);
                const std::optional<std::int32_t> key = someKey(**db, name);
                if (!key) continue;
                const auto update = [&] { return bool((*db)->updateRow(name, *key, sampleRow(*def))); };
                const auto remove = [&] { return bool((*db)->deleteRow(name, *key)); };
                holds("update", update, 0);
                holds("delete", remove, -1);
            }
        }
    }
    unlink(imagePath().c_str());
    unlink((imagePath() + "-journal").c_str());
    return 0;
}
