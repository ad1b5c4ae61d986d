// Two programs adding and deleting hosts in one file at the same moment: each change is a whole
// locked read-modify-write, so neither loses the other's rows.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "jet/Database.h"
#include "support/FixtureFiles.h"

namespace jet {
namespace {

using testing::TempDir;

constexpr int kRowsPerWriter = 40;

// Runs in a child process: its own handle, inserts interleaved with deletes of its own rows.
int writeRows(const std::string& path, char16_t tag) {
    auto db = Database::open(path);
    if (!db) return 10;
    for (int i = 0; i < kRowsPerWriter; ++i) {
        std::u16string host = std::u16string(1, tag) + u"-" + std::u16string(1, char16_t(u'0' + i % 10));
        auto id = (*db)->insertRow(u"RD", {{u"Host", host}, {u"Remarks", std::u16string(300, tag)}});
        if (!id) return 11;
        // Every fourth row is taken away again, so deletes race with the other side's inserts.
        if (i % 4 == 3 && !(*db)->deleteRow(u"RD", *id)) return 12;
    }
    return 0;
}

TEST(Concurrency, TwoProcessesWritingAtOnceBothLandTheirChanges) {
    TempDir dir;
    const std::string path = dir.file("data.mdb");
    ASSERT_TRUE(Database::create(path).ok());

    pid_t children[2];
    const char16_t tags[2] = {u'a', u'b'};
    for (int k = 0; k < 2; ++k) {
        children[k] = fork();
        ASSERT_GE(children[k], 0);
        if (children[k] == 0) _exit(writeRows(path, tags[k]));
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    auto db = Database::open(path);
    ASSERT_TRUE(db.ok()) << db.error().message;
    auto rows = (*db)->rows(u"RD");
    ASSERT_TRUE(rows.ok()) << rows.error().message;
    const int kept = 2 * (kRowsPerWriter - kRowsPerWriter / 4);
    ASSERT_EQ(int(rows->size()), kept);
    std::set<std::int32_t> ids;
    std::size_t perTag[2] = {0, 0};
    for (const Row& row : *rows) {
        ids.insert(std::get<std::int32_t>(row.values[0]));
        const auto& host = std::get<std::u16string>(row.values[1]);
        ++perTag[host[0] == u'a' ? 0 : 1];
    }
    EXPECT_EQ(int(ids.size()), kept) << "every row got its own autonumber";
    EXPECT_EQ(perTag[0], perTag[1]);
    EXPECT_LE(*ids.rbegin(), 2 * kRowsPerWriter);
    auto next = (*db)->insertRow(u"RD", {{u"Host", std::u16string(u"127.0.0.1")}});
    ASSERT_TRUE(next.ok()) << next.error().message;
    EXPECT_EQ(*next, 2 * kRowsPerWriter + 1) << "every insert of both sides advanced the same counter";

    auto findings = (*db)->check();
    ASSERT_TRUE(findings.ok()) << findings.error().message;
    for (const Finding& f : *findings) ADD_FAILURE() << f.message;
}

// Copying a backup over the file (cp truncates and rewrites it in place, ignoring our locks) while a
// long scan runs: the scan must end with an error, never with a signal.
TEST(Concurrency, FileCutShortDuringAScanFailsTheScanCleanly) {
    TempDir dir;
    const std::string path = dir.file("data.mdb");
    {
        ASSERT_TRUE(Database::create(path).ok());
        auto db = Database::open(path);
        ASSERT_TRUE(db.ok()) << db.error().message;
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(
                (*db)
                    ->insertRow(u"RD", {{u"Host", std::u16string(u"h")}, {u"Remarks", std::u16string(500, u'r')}})
                    .ok());
    }
    const std::vector<std::uint8_t> whole = testing::readFile(path);
    for (const bool writable : {false, true}) {
        SCOPED_TRACE(writable ? "read-write" : "read-only");
        OpenOptions options;
        options.writable = writable;
        auto db = Database::open(path, options);
        ASSERT_TRUE(db.ok()) << db.error().message;
        int seen = 0;
        auto scanned = (*db)->scanRows(u"RD", [&](Row&&) -> Result<void> {
            if (++seen == 1) std::filesystem::resize_file(path, 4 * 4096);
            return {};
        });
        ASSERT_FALSE(scanned.ok()) << "the scan saw " << seen << " rows of a file cut to 4 pages";
        EXPECT_EQ(scanned.error().code, Errc::Damaged) << scanned.error().message;
        EXPECT_LT(seen, 200);
        testing::writeFile(path, whole);
    }
}

}  // namespace
}  // namespace jet
