// The engine on Windows: its operating-system layer (wide paths, handles, byte-range locks) under
// the whole engine, in a temporary folder with a Chinese name.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "jet/Database.h"
#include "jet/OsFile.h"

using namespace jet;
namespace fs = std::filesystem;

namespace {

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A UTF-8 path as the file system library takes it (a narrow string would be read in the ANSI code page).
fs::path native(const std::string& path) { return fs::path(std::u8string(path.begin(), path.end())); }

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1];
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
        root_ = fs::path(temp) / (L"corvalt-\u4e3b\u673a-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(std::random_device{}()));
        fs::create_directories(root_);
        db_ = utf8(root_ / L"\u4e57\u4e3b\u673a.mdb");  // 乗主机.mdb
    }
    void TearDown() override { fs::remove_all(root_); }

    static std::vector<std::u16string> hosts(const std::string& path) {
        OpenOptions readOnly;
        readOnly.writable = false;
        auto db = Database::open(path, readOnly);
        EXPECT_TRUE(db.ok()) << db.error().message;
        if (!db.ok()) return {};
        auto rows = (*db)->rows(u"RD");
        EXPECT_TRUE(rows.ok()) << rows.error().message;
        std::vector<std::u16string> names;
        if (rows.ok())
            for (const Row& row : *rows) names.push_back(std::get<std::u16string>(row.values[1]));
        return names;
    }

    static Result<std::int32_t> addHost(const std::string& path, const std::u16string& host,
                                        FaultInjector* faults = nullptr) {
        OpenOptions options;
        options.faults = faults;
        JET_ASSIGN(auto db, Database::open(path, options));
        return db->insertRow(u"RD", {{u"Host", host}, {u"Account", std::u16string(u"\u7ba1\u7406\u5458")}});
    }

    fs::path root_;
    std::string db_;
};

TEST_F(EngineTest, CreatesWritesAndReadsBackChineseText) {
    ASSERT_TRUE(Database::create(db_).ok());
    EXPECT_TRUE(fs::exists(root_ / L"\u4e57\u4e3b\u673a.mdb"));
    EXPECT_EQ(Database::create(db_).error().code, Errc::Exists);
    auto first = addHost(db_, u"\u670d\u52a1\u5668-1");
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_EQ(*first, 1);
    std::u16string remarks(5000, u'\u5907');  // a long value over several pages
    {
        auto db = Database::open(db_);
        ASSERT_TRUE(db.ok()) << db.error().message;
        auto ids = (*db)->insertRows(u"RD", {{{u"Host", std::u16string(u"\u670d\u52a1\u5668-2")}},
                                             {{u"Host", std::u16string(u"host-3")}, {u"Remarks", remarks}}});
        ASSERT_TRUE(ids.ok()) << ids.error().message;
        auto findings = (*db)->check();
        ASSERT_TRUE(findings.ok()) << findings.error().message;
        for (const Finding& f : *findings) ADD_FAILURE() << f.message;
    }
    EXPECT_EQ(hosts(db_), (std::vector<std::u16string>{u"\u670d\u52a1\u5668-1", u"\u670d\u52a1\u5668-2", u"host-3"}));
    auto rows = (*Database::open(db_))->rows(u"RD");
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(std::get<std::u16string>((*rows)[0].values[3]), u"\u7ba1\u7406\u5458");
    EXPECT_EQ(std::get<std::u16string>((*rows)[2].values[5]), remarks);
    EXPECT_FALSE(fs::exists(native(db_ + "-journal"))) << "a commit leaves no journal behind";
}

// Rows change in place on Windows too: one that outgrows its full page moves, memo pieces are
// rewritten, and the file reads back and checks clean.
TEST_F(EngineTest, UpdatesChangeRowsInPlace) {
    ASSERT_TRUE(Database::create(db_).ok());
    std::vector<std::vector<NamedValue>> rows;
    for (int i = 0; i < 200; ++i) rows.push_back({{u"Host", u"host-" + std::u16string(1, char16_t(u'a' + i % 26))}});
    {
        auto db = Database::open(db_);
        ASSERT_TRUE(db.ok()) << db.error().message;
        ASSERT_TRUE((*db)->insertRows(u"RD", rows).ok());
        const std::u16string summary(250, u'\u6458');   // 摘: a row that no longer fits its full page
        const std::u16string remarks(5000, u'\u5907');  // over a chain of long-value pages
        auto updated = (*db)->updateRow(u"RD", 1, {{u"Abstract", summary}, {u"Remarks", remarks}});
        ASSERT_TRUE(updated.ok()) << updated.error().message;
        ASSERT_TRUE((*db)->updateRow(u"RD", 2, {{u"Host", std::u16string(u"\u670d\u52a1\u5668")}}).ok());
        EXPECT_EQ((*db)->updateRow(u"RD", 999, {{u"Host", std::u16string(u"x")}}).error().code, Errc::NoSuchRow);
        auto findings = (*db)->check();
        ASSERT_TRUE(findings.ok()) << findings.error().message;
        for (const Finding& f : *findings) ADD_FAILURE() << f.message;
    }
    auto names = hosts(db_);
    ASSERT_EQ(names.size(), 200u);
    EXPECT_EQ(names[0], u"host-a") << "the moved row keeps its place";
    EXPECT_EQ(names[1], u"\u670d\u52a1\u5668");
    auto read = (*Database::open(db_))->rows(u"RD");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(std::get<std::u16string>((*read)[0].values[4]), std::u16string(250, u'\u6458'));
    EXPECT_EQ(std::get<std::u16string>((*read)[0].values[5]), std::u16string(5000, u'\u5907'));
    EXPECT_FALSE(fs::exists(native(db_ + "-journal")));
}

TEST_F(EngineTest, OpensRegularFilesOnly) {
    struct Case {
        const char* what;
        std::string path;
        Errc code;
    };
    fs::create_directory(root_ / "folder.mdb");
    const Case cases[] = {
        {"missing", db_, Errc::NotFound},
        {"missing folder", utf8(root_ / "none" / "x.mdb"), Errc::NotFound},
        {"folder", utf8(root_ / "folder.mdb"), Errc::Io},
        {"device", "NUL", Errc::Io},
        {"not UTF-8", "bad\xff.mdb", Errc::Io},
    };
    for (const Case& c : cases) {
        auto file = OsFile::open(c.path, false, nullptr);
        ASSERT_FALSE(file.ok()) << c.what;
        EXPECT_EQ(file.error().code, c.code) << c.what << ": " << file.error().message;
    }

    auto created = OsFile::create(db_, nullptr);
    ASSERT_TRUE(created.ok()) << created.error().message;
    ASSERT_TRUE((*created)->write(10, "tail", 4).ok());
    EXPECT_EQ(*(*created)->size(), 14u);
    char bytes[8] = {};
    EXPECT_EQ(*(*created)->readUpTo(8, bytes, sizeof bytes), 6u) << "short only where the file ends";
    EXPECT_EQ(std::string(bytes, 6), std::string("\0\0tail", 6));
    EXPECT_EQ((*created)->read(8, bytes, sizeof bytes).error().code, Errc::Damaged);
    EXPECT_EQ(*(*created)->readUpTo(100, bytes, sizeof bytes), 0u);
    ASSERT_TRUE((*created)->truncate(12).ok());
    EXPECT_EQ(*(*created)->size(), 12u);
    ASSERT_TRUE((*created)->sync().ok());
    EXPECT_EQ(OsFile::create(db_, nullptr).error().code, Errc::Exists);
    auto replaced = OsFile::replace(db_, nullptr);
    ASSERT_TRUE(replaced.ok()) << replaced.error().message;
    EXPECT_EQ(*(*replaced)->size(), 0u) << "replace empties what is there";
    EXPECT_EQ(*(*created)->size(), 0u);

    EXPECT_TRUE(*OsFile::exists(db_));
    EXPECT_TRUE(OsFile::folderWritable(db_));
    EXPECT_FALSE(OsFile::folderWritable(utf8(root_ / "none" / "x.mdb")));
    // Removing a file another handle holds open works (the name goes once the last handle closes).
    created->reset();
    replaced->reset();
    EXPECT_TRUE(OsFile::unlink(db_, nullptr).ok());
    EXPECT_FALSE(*OsFile::exists(db_));
    EXPECT_TRUE(OsFile::unlink(db_, nullptr).ok()) << "nothing to remove is no failure";
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1) << "no probe stays behind";
}

// Two opens of one file exclude each other like two programs, and the lock covers no data: Windows
// locks are mandatory, and a lock over the pages would fail the other open's reads (on Windows;
// Wine does not enforce byte-range locks on reads and writes).
TEST_F(EngineTest, LocksExcludeOtherOpensButNotTheirReads) {
    ASSERT_TRUE(Database::create(db_).ok());
    auto a = OsFile::open(db_, true, nullptr);
    auto b = OsFile::open(db_, false, nullptr);
    ASSERT_TRUE(a.ok() && b.ok());
    const auto shortWait = std::chrono::milliseconds(100);
    char page[64];

    ASSERT_TRUE((*a)->lock(OsFile::Lock::Exclusive).ok());
    ASSERT_TRUE((*a)->lock(OsFile::Lock::Exclusive).ok()) << "taking the lock it holds again";
    for (auto kind : {OsFile::Lock::Shared, OsFile::Lock::Exclusive}) {
        auto r = (*b)->lock(kind, shortWait);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, Errc::Busy);
        EXPECT_NE(r.error().message.find("locked by another program"), std::string::npos);
    }
    EXPECT_TRUE((*b)->read(0, page, sizeof page).ok());
    EXPECT_TRUE((*a)->write(0, page, sizeof page).ok());

    ASSERT_TRUE((*a)->lock(OsFile::Lock::Shared).ok()) << "converting down";
    EXPECT_TRUE((*b)->lock(OsFile::Lock::Shared, shortWait).ok());
    EXPECT_TRUE((*a)->write(0, page, sizeof page).ok()) << "writing under two shared locks";
    EXPECT_EQ((*a)->lock(OsFile::Lock::Exclusive, shortWait).error().code, Errc::Busy);
    (*b)->unlock();
    EXPECT_TRUE((*a)->lock(OsFile::Lock::Exclusive, shortWait).ok());
    a->reset();  // closing the file lets go of its lock
    EXPECT_TRUE((*b)->lock(OsFile::Lock::Exclusive, shortWait).ok());
    (*b)->unlock();

    // Through the engine: a reader waits for a writer's transaction and gives up.
    auto holder = OsFile::open(db_, true, nullptr);
    ASSERT_TRUE((*holder)->lock(OsFile::Lock::Exclusive).ok());
    OpenOptions options;
    options.lockWait = shortWait;
    auto db = Database::open(db_, options);
    Result<std::vector<Row>> rows = db.ok() ? (*db)->rows(u"RD") : Result<std::vector<Row>>(db.error());
    ASSERT_FALSE(rows.ok());
    EXPECT_EQ(rows.error().code, Errc::Busy);
    (*holder)->unlock();
    EXPECT_TRUE(hosts(db_).empty());
}

// A program that dies while writing the database leaves a journal; the next open puts the pages back.
TEST_F(EngineTest, AHotJournalIsRolledBack) {
    ASSERT_TRUE(Database::create(db_).ok());
    ASSERT_TRUE(addHost(db_, u"\u539f\u6709").ok());  // 原有

    // The first write to the database itself in a commit, found on a copy.
    const std::string copy = utf8(root_ / "copy.mdb");
    ASSERT_TRUE(Database::create(copy).ok());
    ASSERT_TRUE(addHost(copy, u"\u539f\u6709").ok());
    std::vector<std::string> trace;
    FaultInjector tracing;
    tracing.trace = &trace;
    ASSERT_TRUE(addHost(copy, u"x", &tracing).ok());
    int firstWrite = -1;
    bool journalSynced = false;
    for (std::size_t i = 0; i < trace.size() && firstWrite < 0; ++i) {
        if (trace[i] == "sync " + copy + "-journal") journalSynced = true;
        if (journalSynced && trace[i] == "write " + copy) firstWrite = int(i);
    }
    ASSERT_GE(firstWrite, 0);

    FaultInjector dying;
    dying.failAtStep = firstWrite + 1;  // one page lands, the next is torn, then nothing
    EXPECT_FALSE(addHost(db_, u"\u65b0\u7684", &dying).ok());
    ASSERT_TRUE(fs::exists(native(db_ + "-journal")));
    EXPECT_EQ(hosts(db_), std::vector<std::u16string>{u"\u539f\u6709"});
    EXPECT_FALSE(fs::exists(native(db_ + "-journal")));
    ASSERT_TRUE(addHost(db_, u"\u65b0\u7684").ok());
    EXPECT_EQ(hosts(db_), (std::vector<std::u16string>{u"\u539f\u6709", u"\u65b0\u7684"}));
}

}  // namespace
