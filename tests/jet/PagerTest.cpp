#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "jet/Bytes.h"
#include "jet/OsFile.h"
#include "jet/Pager.h"

namespace jet {
namespace {

namespace fs = std::filesystem;
constexpr std::size_t kPage = format::kPageSize;

Bytes slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void spit(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every byte depends on its page, its offset and the generation, so a page from the wrong
// generation, or half of one, never passes for the right one.
void fillPage(std::uint8_t* p, std::uint32_t page, std::uint8_t generation) {
    for (std::size_t i = 0; i < kPage; ++i) p[i] = std::uint8_t(i * 7 + page * 13 + generation * 101);
}

Bytes patternFile(std::uint32_t pages, std::uint8_t generation) {
    Bytes b(pages * kPage);
    for (std::uint32_t n = 0; n < pages; ++n) fillPage(&b[n * kPage], n, generation);
    return b;
}

Bytes pageBytes(const Page& p) { return Bytes(p.begin(), p.end()); }

Bytes pageOf(const Bytes& file, std::uint32_t n) {
    return Bytes(file.begin() + n * kPage, file.begin() + (n + 1) * kPage);
}

// A journal as a commit writes it, with a valid trailer, from the fields given.
Bytes finishedJournal(std::uint32_t pageSize, std::uint32_t originalPageCount,
                      const std::vector<std::pair<std::uint32_t, Bytes>>& records, int countAdjust = 0) {
    Bytes j(16);
    std::memcpy(j.data(), "CVJRNL01", 8);
    put32(&j[8], pageSize);
    put32(&j[12], originalPageCount);
    for (const auto& [page, bytes] : records) {
        j.resize(j.size() + 4);
        put32(&j[j.size() - 4], page);
        j.insert(j.end(), bytes.begin(), bytes.end());
    }
    const std::size_t at = j.size();
    j.resize(at + 16);
    put32(&j[at], std::uint32_t(int(records.size()) + countAdjust));
    put32(&j[at + 4], 0x454E4F44);
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < at + 8; ++i) h = (h ^ j[i]) * 0x100000001b3ull;
    put64(&j[at + 8], h);
    return j;
}

// The same change every fault test makes: pages 5, 0 and 2 rewritten, pages 6 and 7 appended.
Result<void> changeThreeAndAppendTwo(Pager& pager) {
    JET_TRY(pager.begin());
    for (std::uint32_t n : {5u, 0u, 2u}) {
        JET_ASSIGN(std::uint8_t * page, pager.modify(n));
        fillPage(page, n, 2);
    }
    for (int k = 0; k < 2; ++k) {
        JET_ASSIGN(const std::uint32_t n, pager.appendPage());
        JET_ASSIGN(std::uint8_t * page, pager.modify(n));
        fillPage(page, n, 2);
    }
    return pager.commit();
}

// What lets a crash at any instant, power cut included, leave a recoverable pair of files, checked
// on the order of the disk steps: the journal and its folder entry are synced before the database
// changes, and the database is synced before the journal goes.
void expectWriteAheadOrder(const std::vector<std::string>& trace, const std::string& db) {
    const std::string journal = db + "-journal";
    const std::string folder = fs::path(db).parent_path().string();
    bool journalWritten = false, journalUnsynced = false, journalDurable = false, dbUnsynced = false;
    int removed = 0;
    for (const std::string& step : trace) {
        SCOPED_TRACE(step);
        if (step == "write " + journal) {
            journalWritten = journalUnsynced = true;
            journalDurable = false;
        } else if (step == "sync " + journal) {
            journalUnsynced = false;
        } else if (step == "sync " + folder) {
            journalDurable = journalWritten && !journalUnsynced;
        } else if (step == "write " + db || step == "truncate " + db) {
            EXPECT_FALSE(journalWritten && !journalDurable) << "database changed before its journal was durable";
            dbUnsynced = true;
        } else if (step == "sync " + db) {
            dbUnsynced = false;
        } else if (step == "unlink " + journal) {
            EXPECT_FALSE(dbUnsynced) << "journal removed before the database was synced";
            ++removed;
        }
    }
    EXPECT_EQ(removed, 1);
}

class PagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "corvalt-pager-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        db_ = dir_ + "/hosts.mdb";
        journal_ = db_ + "-journal";
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::unique_ptr<Pager> open(Pager::Mode mode = Pager::Mode::ReadWrite, FaultInjector* faults = nullptr) {
        auto p = Pager::open(db_, mode, faults);
        EXPECT_TRUE(p.ok()) << p.error().message;
        return p ? std::move(*p) : nullptr;
    }

    std::string dir_, db_, journal_;
};

TEST_F(PagerTest, CommitKeepsChangesAndAbortForgetsThem) {
    auto created = Pager::create(db_);
    ASSERT_TRUE(created.ok()) << created.error().message;
    auto pager = std::move(*created);
    EXPECT_EQ(pager->pageCount(), 0u);

    ASSERT_TRUE(pager->begin().ok());
    for (std::uint32_t n = 0; n < 3; ++n) {
        auto page = pager->appendPage();
        ASSERT_TRUE(page.ok());
        EXPECT_EQ(*page, n);
        auto bytes = pager->modify(n);
        ASSERT_TRUE(bytes.ok());
        fillPage(*bytes, n, 1);
    }
    EXPECT_EQ(pager->pageCount(), 3u);
    EXPECT_EQ(fs::file_size(db_), 0u) << "appended pages stay in memory until commit";
    ASSERT_TRUE(pager->commit().ok());
    EXPECT_FALSE(pager->inTransaction());
    EXPECT_EQ(slurp(db_), patternFile(3, 1));
    EXPECT_FALSE(fs::exists(journal_));

    // A change and an appended page, then abort: memory and disk both show the committed state.
    ASSERT_TRUE(pager->begin().ok());
    fillPage(*pager->modify(1), 1, 2);
    ASSERT_TRUE(pager->appendPage().ok());
    EXPECT_EQ(pageBytes(**pager->read(1)), pageOf(patternFile(2, 2), 1));
    pager->abort();
    EXPECT_EQ(pager->pageCount(), 3u);
    EXPECT_EQ(pageBytes(**pager->read(1)), pageOf(patternFile(3, 1), 1));
    EXPECT_EQ(slurp(db_), patternFile(3, 1));
    EXPECT_FALSE(fs::exists(journal_));

    // A transaction that changes nothing writes nothing.
    ASSERT_TRUE(pager->begin().ok());
    ASSERT_TRUE(pager->read(2).ok());
    ASSERT_TRUE(pager->commit().ok());
    EXPECT_EQ(slurp(db_), patternFile(3, 1));

    // Misuse is an error, not a silent write.
    auto beyond = pager->read(3);
    ASSERT_FALSE(beyond.ok());
    EXPECT_EQ(beyond.error().code, Errc::Damaged);
    EXPECT_FALSE(pager->modify(0).ok());
    EXPECT_FALSE(pager->appendPage().ok());
    EXPECT_FALSE(pager->commit().ok());
    ASSERT_TRUE(pager->begin().ok());
    EXPECT_FALSE(pager->begin().ok());
    EXPECT_EQ(pager->modify(3).error().code, Errc::Damaged);
    pager->abort();

    // A pager destroyed inside a transaction leaves the file as it was and unlocked.
    ASSERT_TRUE(pager->begin().ok());
    fillPage(*pager->modify(0), 0, 9);
    pager.reset();
    auto again = open();
    ASSERT_TRUE(again);
    EXPECT_EQ(pageBytes(**again->read(0)), pageOf(patternFile(1, 1), 0));
    EXPECT_TRUE(again->begin().ok());
}

TEST_F(PagerTest, RefusesWhatItCannotOpenOrWrite) {
    spit(db_, patternFile(2, 1));
    spit(dir_ + "/odd.mdb", Bytes(kPage + 1, 0));
    fs::create_directory(dir_ + "/folder.mdb");
    // Opening a FIFO for reading waits for a writer that never comes; a device reads forever.
    ASSERT_EQ(::mkfifo((dir_ + "/fifo.mdb").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir_ + "/zero.mdb");
    spit(dir_ + "/fifo-journal.mdb", patternFile(2, 1));
    ASSERT_EQ(::mkfifo((dir_ + "/fifo-journal.mdb-journal").c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::string path;
        Errc expected;
        const char* says;
    };
    ::alarm(60);  // a hang ends the test program instead of the whole run
    for (const Case& c : {Case{"missing", dir_ + "/none.mdb", Errc::NotFound, "no file"},
                          Case{"not whole pages", dir_ + "/odd.mdb", Errc::Damaged, "whole number of pages"},
                          Case{"a folder", dir_ + "/folder.mdb", Errc::Io, "folder.mdb"},
                          Case{"a FIFO", dir_ + "/fifo.mdb", Errc::Io, "not a regular file"},
                          Case{"a link to a device", dir_ + "/zero.mdb", Errc::Io, "not a regular file"},
                          Case{"a FIFO as journal", dir_ + "/fifo-journal.mdb", Errc::Io, "not a regular file"}}) {
        for (auto mode : {Pager::Mode::ReadOnly, Pager::Mode::ReadWrite}) {
            auto p = Pager::open(c.path, mode);
            ASSERT_FALSE(p.ok()) << c.name;
            EXPECT_EQ(p.error().code, c.expected) << c.name << ": " << p.error().message;
            EXPECT_NE(p.error().message.find(c.says), std::string::npos) << c.name << ": " << p.error().message;
        }
    }
    ::alarm(0);

    for (const std::string& taken : {db_, dir_ + "/folder.mdb"}) {
        auto p = Pager::create(taken);
        ASSERT_FALSE(p.ok());
        EXPECT_EQ(p.error().code, Errc::Exists);
    }
    EXPECT_EQ(slurp(db_), patternFile(2, 1));

    auto readOnly = open(Pager::Mode::ReadOnly);
    ASSERT_TRUE(readOnly);
    EXPECT_EQ(readOnly->pageCount(), 2u);
    auto began = readOnly->begin();
    ASSERT_FALSE(began.ok());
    EXPECT_EQ(began.error().code, Errc::WriteRefused);
}

// Commits one transaction (three changed pages, two appended) with the process "dying" at step 0,
// 1, 2, ... in turn. Whatever is left on disk, the next opener must see all of it or none of it.
TEST_F(PagerTest, CommitLandsWholeOrNotAtAllWhereverItStops) {
    const Bytes before = patternFile(6, 1);
    Bytes after = before;
    for (std::uint32_t n : {0u, 2u, 5u}) fillPage(&after[n * kPage], n, 2);
    after.resize(8 * kPage);
    for (std::uint32_t n : {6u, 7u}) fillPage(&after[n * kPage], n, 2);

    int rolledBackTornFiles = 0, sawOld = 0;
    bool finished = false;
    for (int failAt = 0; failAt < 100 && !finished; ++failAt) {
        SCOPED_TRACE("failAtStep " + std::to_string(failAt));
        spit(db_, before);
        std::vector<std::string> trace;
        FaultInjector faults;
        faults.failAtStep = failAt;
        faults.trace = &trace;
        auto pager = open(Pager::Mode::ReadWrite, &faults);
        ASSERT_TRUE(pager);
        ASSERT_TRUE(pager->begin().ok());
        for (std::uint32_t n : {5u, 0u, 2u}) fillPage(*pager->modify(n), n, 2);
        for (std::uint32_t n : {6u, 7u}) {
            ASSERT_EQ(*pager->appendPage(), n);
            fillPage(*pager->modify(n), n, 2);
        }
        const bool committed = pager->commit().ok();
        if (faults.steps <= failAt) {
            // The fault was never reached: this is the undisturbed commit, and the loop is done.
            ASSERT_TRUE(committed);
            EXPECT_EQ(slurp(db_), after);
            EXPECT_FALSE(fs::exists(journal_));
            expectWriteAheadOrder(trace, db_);
            finished = true;
            continue;
        }
        pager.reset();
        const Bytes left = slurp(db_);
        const bool torn = fs::exists(journal_) && left != before && left != after;

        std::vector<std::string> recovery;
        FaultInjector tracer;
        tracer.trace = &recovery;
        auto reopened = open(Pager::Mode::ReadWrite, &tracer);
        ASSERT_TRUE(reopened);
        if (torn) {
            ++rolledBackTornFiles;
            expectWriteAheadOrder(recovery, db_);
        }
        reopened.reset();
        const Bytes seen = slurp(db_);
        EXPECT_TRUE(seen == before || seen == after) << "a mix of old and new pages";
        if (committed) {
            EXPECT_EQ(seen, after) << "a commit that reported success was lost";
        }
        sawOld += seen == before;
        EXPECT_FALSE(fs::exists(journal_));
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(sawOld, 0);
    // Without these the loop would not have exercised the playback at all.
    EXPECT_GT(rolledBackTornFiles, 0);
}

// Leaves `before` at db_ torn by a commit that died after touching the database, with its journal.
bool leaveHotJournal(const std::string& db, const Bytes& before) {
    for (int failAt = 0; failAt < 50; ++failAt) {
        spit(db, before);
        fs::remove(db + "-journal");
        FaultInjector faults;
        faults.failAtStep = failAt;
        auto dying = Pager::open(db, Pager::Mode::ReadWrite, &faults);
        if (!dying || !(*dying)->begin()) return false;
        for (std::uint32_t n = 0; n < 4; ++n) fillPage(*(*dying)->modify(n), n, 2);
        if (!(*dying)->appendPage() || (*dying)->commit()) return false;
        if (fs::exists(db + "-journal") && slurp(db) != before) return true;
    }
    return false;
}

// A writer dies after others opened the file: the next lock of anyone, a reader included, rolls
// back what it left, so that no reader is ever locked out or shown half a commit.
TEST_F(PagerTest, HotJournalIsRolledBackByTheNextLockInEitherMode) {
    const Bytes before = patternFile(4, 1);
    spit(db_, before);
    fs::permissions(db_, fs::perms::owner_read | fs::perms::owner_write);
    auto reader = open(Pager::Mode::ReadOnly);
    auto writer = open();
    ASSERT_TRUE(reader && writer);

    ASSERT_TRUE(leaveHotJournal(db_, before));
    // The journal holds database pages, so it is no more readable than the database.
    EXPECT_EQ(fs::status(journal_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    {
        auto readOnly = open(Pager::Mode::ReadOnly);
        ASSERT_TRUE(readOnly);
        EXPECT_EQ(readOnly->pageCount(), 4u);
        EXPECT_FALSE(fs::exists(journal_));
        EXPECT_EQ(slurp(db_), before);
    }

    for (Pager* pager : {reader.get(), writer.get()}) {
        ASSERT_TRUE(leaveHotJournal(db_, before));
        ReadLock lock(*pager);
        ASSERT_TRUE(lock.result().ok()) << lock.result().error().message;
        EXPECT_EQ(pager->pageCount(), 4u);
        for (std::uint32_t n = 0; n < 4; ++n) EXPECT_EQ(pageBytes(**pager->read(n)), pageOf(before, n));
        EXPECT_FALSE(fs::exists(journal_));
        EXPECT_EQ(slurp(db_), before);
    }
}

// A reader that may not write the file or its folder cannot roll back, so it refuses the file
// rather than read half a commit, and leaves both files alone.
TEST_F(PagerTest, HotJournalRefusesAReaderWithoutWritePermission) {
    const Bytes before = patternFile(4, 1);
    struct Case {
        const char* name;
        fs::perms file, folder;
    };
    const auto r = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const auto w = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const auto x = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    for (const Case& c : {Case{"file not writable", r, r | w | x}, Case{"folder not writable", r | w, r | x}}) {
        SCOPED_TRACE(c.name);
        fs::permissions(dir_, fs::perms::owner_all);
        spit(db_, before);
        fs::permissions(db_, r | w);
        ASSERT_TRUE(leaveHotJournal(db_, before));
        const Bytes torn = slurp(db_), journal = slurp(journal_);
        fs::permissions(db_, c.file);
        fs::permissions(journal_, r);
        fs::permissions(dir_, c.folder);

        // Permissions do not hold back root: the reader runs as nobody then.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
            auto p = Pager::open(db_, Pager::Mode::ReadOnly);
            if (p) ::_exit(11);
            if (p.error().code != Errc::Io) ::_exit(12);
            if (p.error().message.find("write permission") == std::string::npos) ::_exit(13);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
        fs::permissions(dir_, fs::perms::owner_all);
        EXPECT_EQ(slurp(db_), torn);
        EXPECT_EQ(slurp(journal_), journal);

        // Given the permission, the same reader rolls the change back.
        fs::permissions(db_, r | w);
        auto readOnly = open(Pager::Mode::ReadOnly);
        ASSERT_TRUE(readOnly);
        EXPECT_EQ(slurp(db_), before);
        EXPECT_FALSE(fs::exists(journal_));
    }
}

// A finished journal that cannot belong to the database is damage in every mode: never played
// back (it would write where no commit wrote), never removed (it may hold the only copy of pages).
TEST_F(PagerTest, JournalsThatDoNotFitTheDatabaseAreDamageInEveryMode) {
    const Bytes before = patternFile(3, 1);
    const Bytes newPage = pageOf(patternFile(3, 7), 1);
    struct Case {
        const char* name;
        Bytes journal;
        const char* says;  // nullptr: the journal fits and is played back
    };
    const std::vector<Case> cases = {
        {"fits", finishedJournal(kPage, 3, {{1, newPage}}), nullptr},
        {"page beyond the old end", finishedJournal(kPage, 2, {{2, newPage}}), "beyond the old end"},
        {"old end beyond the file", finishedJournal(kPage, 9, {{1, newPage}}), "the file has 3"},
        {"wrong page size", finishedJournal(2048, 3, {{1, newPage}}), "2048 bytes"},
        {"page twice", finishedJournal(kPage, 3, {{1, newPage}, {1, newPage}}), "out of order"},
        {"count off", finishedJournal(kPage, 3, {{1, newPage}}, 1), "does not count"},
        {"more pages than the file",
         finishedJournal(kPage, 3, {{0, newPage}, {1, newPage}, {2, newPage}, {3, newPage}}), "bytes long"},
    };
    for (const Case& c : cases) {
        for (auto mode : {Pager::Mode::ReadOnly, Pager::Mode::ReadWrite}) {
            SCOPED_TRACE(std::string(c.name) + (mode == Pager::Mode::ReadOnly ? ", read-only" : ", read-write"));
            spit(db_, before);
            spit(journal_, c.journal);
            auto p = Pager::open(db_, mode);
            if (!c.says) {
                ASSERT_TRUE(p.ok()) << p.error().message;
                Bytes expected = before;
                std::copy(newPage.begin(), newPage.end(), expected.begin() + kPage);
                EXPECT_EQ(slurp(db_), expected);
                EXPECT_FALSE(fs::exists(journal_));
                continue;
            }
            ASSERT_FALSE(p.ok());
            EXPECT_EQ(p.error().code, Errc::Damaged) << p.error().message;
            EXPECT_NE(p.error().message.find(journal_), std::string::npos) << p.error().message;
            EXPECT_NE(p.error().message.find(c.says), std::string::npos) << p.error().message;
            EXPECT_EQ(slurp(db_), before);
            EXPECT_EQ(slurp(journal_), c.journal);
        }
    }
}

TEST_F(PagerTest, UnfinishedOrOrphanedJournalsAreNotPlayedBack) {
    const Bytes before = patternFile(3, 1);
    // A journal that stops before its trailer: the commit never reached the database.
    Bytes unfinished(16 + 4 + kPage, 0xEE);
    std::memcpy(unfinished.data(), "CVJRNL01", 8);
    put32(&unfinished[8], 4096);
    put32(&unfinished[12], 1);

    spit(db_, before);
    spit(journal_, unfinished);
    {
        auto readOnly = open(Pager::Mode::ReadOnly);
        ASSERT_TRUE(readOnly);
        EXPECT_EQ(readOnly->pageCount(), 3u);
    }
    EXPECT_TRUE(fs::exists(journal_));
    auto writable = open();
    ASSERT_TRUE(writable);
    EXPECT_FALSE(fs::exists(journal_));
    EXPECT_EQ(slurp(db_), before);
    writable.reset();

    // A journal left by an earlier file of the same name must not reach a newly created one.
    fs::remove(db_);
    spit(journal_, unfinished);
    auto created = Pager::create(db_);
    ASSERT_TRUE(created.ok());
    EXPECT_FALSE(fs::exists(journal_));
}

TEST_F(PagerTest, SecondPagerSeesCommittedChangesAfterTakingItsLock) {
    spit(db_, patternFile(2, 1));
    auto first = open();
    auto second = open();
    ASSERT_TRUE(first && second);
    {
        ReadLock lock(*second);
        ASSERT_TRUE(lock.result().ok());
        EXPECT_EQ((**second->read(1))[0], patternFile(2, 1)[kPage]);
    }

    ASSERT_TRUE(first->begin().ok());
    fillPage(*first->modify(1), 1, 2);
    fillPage(*first->modify(*first->appendPage()), 2, 2);
    ASSERT_TRUE(first->commit().ok());

    ReadLock lock(*second);
    ASSERT_TRUE(lock.result().ok());
    EXPECT_EQ(second->pageCount(), 3u);
    const Bytes expected = patternFile(3, 2);
    EXPECT_EQ(pageBytes(**second->read(1)), pageOf(expected, 1));
    EXPECT_EQ(pageBytes(**second->read(2)), pageOf(expected, 2));
}

TEST_F(PagerTest, ReadLocksNestWithTransactions) {
    spit(db_, patternFile(2, 1));
    auto pager = open();
    auto other = OsFile::open(db_, false, nullptr);
    ASSERT_TRUE(pager && other.ok());
    const auto noWait = std::chrono::milliseconds(0);

    {
        ReadLock outer(*pager);
        ASSERT_TRUE(outer.result().ok());
        ASSERT_TRUE(pager->begin().ok());
        (*pager->modify(0))[0] = 0xAB;
        {
            // Inside the transaction a read lock must not drop the changed pages.
            ReadLock inner(*pager);
            ASSERT_TRUE(inner.result().ok());
            EXPECT_EQ((**pager->read(0))[0], 0xAB);
        }
        EXPECT_FALSE((*other)->lock(OsFile::Lock::Shared, noWait).ok()) << "a transaction excludes readers";
        ASSERT_TRUE(pager->commit().ok());
        // Back under the outer read lock: other readers may join, writers may not.
        EXPECT_TRUE((*other)->lock(OsFile::Lock::Shared, noWait).ok());
        (*other)->unlock();
        EXPECT_FALSE((*other)->lock(OsFile::Lock::Exclusive, noWait).ok());
        EXPECT_EQ((**pager->read(0))[0], 0xAB);
    }
    EXPECT_TRUE((*other)->lock(OsFile::Lock::Exclusive, noWait).ok());
    (*other)->unlock();
    EXPECT_EQ(slurp(db_)[0], 0xAB);
}

TEST_F(PagerTest, LocksExcludeOtherOpenFilesAndGiveUpWithAClearMessage) {
    spit(db_, patternFile(1, 1));
    auto a = OsFile::open(db_, true, nullptr);
    auto b = OsFile::open(db_, false, nullptr);
    ASSERT_TRUE(a.ok() && b.ok());
    const auto shortWait = std::chrono::milliseconds(100);

    ASSERT_TRUE((*a)->lock(OsFile::Lock::Exclusive).ok());
    for (auto kind : {OsFile::Lock::Shared, OsFile::Lock::Exclusive}) {
        auto r = (*b)->lock(kind, shortWait);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, Errc::Busy);
        EXPECT_NE(r.error().message.find("locked by another program"), std::string::npos);
    }
    ASSERT_TRUE((*a)->lock(OsFile::Lock::Shared).ok());
    EXPECT_TRUE((*b)->lock(OsFile::Lock::Shared, shortWait).ok());
    EXPECT_FALSE((*a)->lock(OsFile::Lock::Exclusive, shortWait).ok());
    // A conversion that fails has let go of the lock it converted, and the file knows it holds none.
    EXPECT_TRUE((*b)->lock(OsFile::Lock::Exclusive, shortWait).ok());
    (*b)->unlock();
    ASSERT_TRUE((*a)->lock(OsFile::Lock::Shared).ok());
    EXPECT_FALSE((*b)->lock(OsFile::Lock::Exclusive, shortWait).ok()) << "the shared lock taken again is held";
    (*b)->unlock();
    EXPECT_TRUE((*a)->lock(OsFile::Lock::Exclusive, shortWait).ok());
}

// A holder that keeps writing is busy, not stuck: the wait outlasts it instead of giving up. The
// holder writes for more than two whole wait periods (so a plain period would give up), and ends
// long before the six periods after which any holder counts as stuck: a loaded machine that slows
// the holder down still leaves it seconds of margin.
TEST_F(PagerTest, LockWaitOutlastsAHolderThatKeepsWriting) {
    spit(db_, patternFile(1, 1));
    auto holder = OsFile::open(db_, true, nullptr);
    auto waiter = OsFile::open(db_, false, nullptr);
    ASSERT_TRUE(holder.ok() && waiter.ok());
    ASSERT_TRUE((*holder)->lock(OsFile::Lock::Exclusive).ok());
    const auto period = std::chrono::milliseconds(1000);
    std::thread busy([&] {
        const Bytes page = patternFile(1, 2);
        const auto until = std::chrono::steady_clock::now() + 2 * period + period / 2;
        for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
            (void)(*holder)->write(0, page.data(), 1 + i % 64);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        (*holder)->unlock();
    });
    auto locked = (*waiter)->lock(OsFile::Lock::Shared, period);
    busy.join();
    EXPECT_TRUE(locked.ok()) << locked.error().message;
}

TEST_F(PagerTest, FaultInjectorTearsTheFailingWriteAndKillsEverythingAfter) {
    FaultInjector faults;
    faults.failAtStep = 1;
    auto f = OsFile::create(db_, &faults);
    ASSERT_TRUE(f.ok());
    const Bytes page = patternFile(1, 3);
    EXPECT_TRUE((*f)->write(0, page.data(), 8).ok());
    EXPECT_FALSE((*f)->write(0, page.data(), kPage).ok());
    EXPECT_TRUE(faults.dead);
    EXPECT_FALSE((*f)->sync().ok());
    EXPECT_FALSE((*f)->write(kPage, page.data(), kPage).ok());
    EXPECT_FALSE(OsFile::unlink(db_, &faults).ok());
    EXPECT_EQ(slurp(db_), Bytes(page.begin(), page.begin() + kPage / 2));
}

// A disk that fails one call of a commit (a full disk at any write or truncate, an I/O error at
// any sync, removal or read, a read that comes back short): the commit reports the error, or
// succeeds whole, and the file is as before the commit once the next open has rolled back.
TEST_F(PagerTest, OneFailingDiskCallFailsTheCommitAndLeavesTheFileAsItWas) {
    const Bytes before = patternFile(6, 1);
    Bytes after = before;
    for (std::uint32_t n : {0u, 2u, 5u}) fillPage(&after[n * kPage], n, 2);
    after.resize(8 * kPage);
    for (std::uint32_t n : {6u, 7u}) fillPage(&after[n * kPage], n, 2);

    // The calls of an undisturbed commit, to fail one at a time.
    std::vector<std::string> steps;
    FaultInjector counter;
    counter.trace = &steps;
    spit(db_, before);
    {
        auto pager = open(Pager::Mode::ReadWrite, &counter);
        ASSERT_TRUE(pager);
        steps.clear();
        counter.reads = 0;
        ASSERT_TRUE(changeThreeAndAppendTwo(*pager).ok());
    }
    ASSERT_EQ(slurp(db_), after);
    const int reads = counter.reads;
    ASSERT_GT(reads, 0);
    const auto removal = std::find(steps.begin(), steps.end(), "unlink " + journal_);
    ASSERT_NE(removal, steps.end());

    struct Case {
        std::string name;
        FaultInjector faults;
        bool succeeds;
    };
    std::vector<Case> cases;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        Case c{steps[k], {}, k > std::size_t(removal - steps.begin())};
        c.faults.failAtStep = int(k);
        c.faults.failErrno = steps[k].rfind("write", 0) == 0 || steps[k].rfind("truncate", 0) == 0 ? ENOSPC : EIO;
        cases.push_back(c);
    }
    for (int k = 0; k < reads; ++k) {
        for (int err : {EIO, 0}) {
            Case c{"read " + std::to_string(k) + (err ? " fails" : " comes back short"), {}, err == 0};
            c.faults.failAtRead = k;
            c.faults.readErrno = err;
            cases.push_back(c);
        }
    }

    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        spit(db_, before);
        auto pager = open(Pager::Mode::ReadWrite, &c.faults);
        ASSERT_TRUE(pager);
        // Count from the transaction on, as above.
        c.faults.steps = 0;
        c.faults.reads = 0;
        auto changed = changeThreeAndAppendTwo(*pager);
        EXPECT_EQ(changed.ok(), c.succeeds) << (changed ? "" : changed.error().message);
        if (!changed) {
            const int err = c.faults.failErrno ? c.faults.failErrno : c.faults.readErrno;
            EXPECT_EQ(changed.error().code, Errc::Io);
            EXPECT_NE(changed.error().message.find(std::strerror(err)), std::string::npos) << changed.error().message;
            pager->abort();
        }
        pager.reset();

        const Bytes& expected = c.succeeds ? after : before;
        auto reopened = open();
        ASSERT_TRUE(reopened);
        reopened.reset();
        EXPECT_EQ(slurp(db_), expected);
        EXPECT_FALSE(fs::exists(journal_));
        auto reader = open(Pager::Mode::ReadOnly);
        ASSERT_TRUE(reader);
        ReadLock lock(*reader);
        ASSERT_TRUE(lock.result().ok());
        ASSERT_EQ(reader->pageCount() * kPage, expected.size());
        for (std::uint32_t n = 0; n < reader->pageCount(); ++n)
            EXPECT_EQ(pageBytes(**reader->read(n)), pageOf(expected, n));
    }
}

TEST_F(PagerTest, TwoProcessesIncrementingOneCounterLoseNothing) {
    spit(db_, patternFile(2, 1));
    constexpr std::uint32_t kCounterAt = 100;
    {
        auto pager = open();
        ASSERT_TRUE(pager && pager->begin().ok());
        put32(*pager->modify(1) + kCounterAt, 0);
        ASSERT_TRUE(pager->commit().ok());
    }

    constexpr int kRounds = 200;
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each process opens the file itself: a descriptor inherited across fork shares its lock.
            auto pager = Pager::open(db_, Pager::Mode::ReadWrite);
            if (!pager) ::_exit(2);
            for (int i = 0; i < kRounds; ++i) {
                if (!(*pager)->begin()) ::_exit(3);
                auto page = (*pager)->modify(1);
                if (!page) ::_exit(4);
                put32(*page + kCounterAt, get32(*page + kCounterAt) + 1);
                if (!(*pager)->commit()) ::_exit(5);
            }
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }

    auto pager = open(Pager::Mode::ReadOnly);
    ASSERT_TRUE(pager);
    ReadLock lock(*pager);
    ASSERT_TRUE(lock.result().ok());
    EXPECT_EQ(get32((**pager->read(1)).data() + kCounterAt), std::uint32_t(2 * kRounds));
}

}  // namespace
}  // namespace jet
