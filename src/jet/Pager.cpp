// The pager keeps a database file whole across crashes with a rollback journal beside it,
// `<database>-journal`. A commit first saves the original of every page it is about to overwrite:
//
//   header   8 bytes  "CVJRNL01"
//            u32      page size (4096)
//            u32      page count of the database before the transaction
//   record   u32      page number          } once per original page, in page order
//            4096     the page as it was   }
//   trailer  u32      number of records
//            u32      "DONE"
//            u64      FNV-1a over everything before this field
//
// (all numbers little-endian). Only once the journal and its folder entry are synced does the
// commit touch the database; it ends by removing the journal. So a journal with a valid trailer
// means the database may hold half a commit: playing the journal back and cutting the file to its
// old length restores the state before the commit. A journal without one was never finished, the
// database was not touched yet, and the journal is simply removed. Whoever takes a lock and finds
// a journal does this first; a writer holds the exclusive lock for as long as its journal exists,
// so a journal seen under any lock was left by a program that died or failed. A read-only pager
// plays it back too, through a writable open of its own, and refuses the file only when it may
// not write it. A finished journal that cannot belong to the database is damage, reported and
// left alone, whatever the mode.
#include "Pager.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>
#include <vector>

#include "Bytes.h"
#include "OsFile.h"

namespace jet {

namespace {

constexpr std::uint8_t kJournalMagic[8] = {'C', 'V', 'J', 'R', 'N', 'L', '0', '1'};
constexpr std::uint32_t kJournalDone = 0x454E4F44;  // "DONE"
constexpr std::size_t kJournalHeaderSize = 16;
constexpr std::size_t kJournalRecordSize = 4 + format::kPageSize;
constexpr std::size_t kJournalTrailerSize = 16;

std::uint64_t fnv1a(const std::uint8_t* p, std::size_t n, std::uint64_t h = 0xcbf29ce484222325ull) {
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

struct JournalRecord {
    std::uint32_t page;
    std::size_t offset;  // of the page's bytes in the journal
};

// What lies at the journal's path, as far as a lock holder needs to know.
struct Journal {
    enum class State { Absent, Unfinished, Hot } state = State::Absent;
    Bytes bytes;
    std::uint32_t originalPageCount = 0;
    std::vector<JournalRecord> records;
};

// Unfinished: no valid trailer, so the journal was still being written and the database was not
// touched yet (or the file is not one of ours). Hot: finished and fitting the database, to be
// played back. A finished journal that cannot belong to this database (a page beyond the old end,
// an old end beyond the file, a wrong page size, ...) is an error: played back it would write
// where no commit ever wrote, and removed it would throw away what may be the only copy of pages
// a commit overwrote. It stays where it is, for a person to look at.
Result<Journal> inspectJournal(const std::string& journalPath, const std::string& databasePath,
                               std::uint64_t databaseSize) {
    Journal j;
    auto opened = OsFile::open(journalPath, false, nullptr);
    if (!opened) return opened.error().code == Errc::NotFound ? Result<Journal>(j) : Result<Journal>(opened.error());
    OsFile& file = **opened;
    JET_ASSIGN(const std::uint64_t size, file.size());
    j.state = Journal::State::Unfinished;
    if (size < kJournalHeaderSize + kJournalTrailerSize) return j;

    auto damaged = [&](const std::string& why) {
        return makeError(Errc::Damaged, "the rollback journal " + journalPath + " does not fit " + databasePath + ": " +
                                            why + "; it was left as it is");
    };
    std::uint8_t trailer[kJournalTrailerSize];
    JET_TRY(file.read(size - kJournalTrailerSize, trailer, sizeof trailer));
    if (get32(trailer + 4) != kJournalDone) return j;
    // A commit only grows the database, so a real journal never holds more pages than the file has
    // now; this also keeps a huge file from being read into memory.
    const std::uint64_t databasePages = databaseSize / format::kPageSize;
    if (size > kJournalHeaderSize + kJournalTrailerSize + databasePages * kJournalRecordSize)
        return damaged("it is " + std::to_string(size) + " bytes long, more than " + std::to_string(databasePages) +
                       " saved pages take");

    j.bytes.resize(size);
    JET_TRY(file.read(0, j.bytes.data(), j.bytes.size()));
    const std::size_t body = j.bytes.size() - kJournalTrailerSize;
    if (std::memcmp(j.bytes.data(), kJournalMagic, sizeof kJournalMagic) != 0 ||
        get64(&j.bytes[body + 8]) != fnv1a(j.bytes.data(), body + 8))
        return j;

    // Finished and intact: from here on, whatever does not fit is damage.
    if (const std::uint32_t pageSize = get32(&j.bytes[8]); pageSize != format::kPageSize)
        return damaged("its pages are " + std::to_string(pageSize) + " bytes, not " +
                       std::to_string(format::kPageSize));
    if ((body - kJournalHeaderSize) % kJournalRecordSize != 0 ||
        get32(&j.bytes[body]) != (body - kJournalHeaderSize) / kJournalRecordSize)
        return damaged("its trailer does not count the pages it holds");
    j.originalPageCount = get32(&j.bytes[12]);
    if (j.originalPageCount > databasePages)
        return damaged("it restores a database of " + std::to_string(j.originalPageCount) +
                       " pages, but the file has " + std::to_string(databasePages));
    for (std::size_t at = kJournalHeaderSize; at < body; at += kJournalRecordSize) {
        const std::uint32_t page = get32(&j.bytes[at]);
        if (page >= j.originalPageCount)
            return damaged("it names page " + std::to_string(page) + ", beyond the old end of the database (" +
                           std::to_string(j.originalPageCount) + " pages)");
        if (!j.records.empty() && page <= j.records.back().page)
            return damaged("it names page " + std::to_string(page) + " out of order");
        j.records.push_back({page, at + 4});
    }
    j.state = Journal::State::Hot;
    return j;
}

constexpr std::uint32_t kReadAhead = 16;  // pages

Error notInTransaction(const char* what) {
    return makeError(Errc::Io, std::string(what) + " needs an open transaction (begin() first)");
}

}  // namespace

struct Pager::Impl {
    std::string path;
    std::string journalPath;
    Mode mode = Mode::ReadOnly;
    FaultInjector* faults = nullptr;
    std::chrono::milliseconds lockWait = OsFile::kLockWait;
    std::unique_ptr<OsFile> file;

    // Node-based: pointers handed out stay valid until the lock they were read under is let go.
    // Pages are copied in with pread rather than mapped (see OsFile::read).
    std::unordered_map<std::uint32_t, Page> cache;
    // The last pages read from the file in one call, so that a scan in page order costs one call
    // per kReadAhead pages. The same buffer serves every read: a scan through readInto() runs in
    // constant memory. Only a copy of the file, never newer than the cache, which is looked at first.
    Bytes window;
    std::uint32_t windowFirst = 0, windowPages = 0;

    // Whenever a lock is taken or let go.
    void forget() {
        cache.clear();
        windowPages = 0;
    }
    Error beyondTheEnd(std::uint32_t page) const {
        return makeError(Errc::Damaged, "page " + std::to_string(page) + " is beyond the end of " + path + " (" +
                                            std::to_string(pageCount) + " pages)");
    }
    Result<const std::uint8_t*> fromWindow(std::uint32_t page) {
        if (page < windowFirst || page - windowFirst >= windowPages) {
            windowPages = 0;
            const std::uint32_t want = std::min(kReadAhead, pageCount - page);
            window.resize(std::size_t(kReadAhead) * format::kPageSize);
            const std::uint64_t offset = std::uint64_t(page) * format::kPageSize;
            JET_ASSIGN(const std::size_t got, file->readUpTo(offset, window.data(), want * format::kPageSize));
            if (got < format::kPageSize)
                return makeError(Errc::Damaged, path + " ends at byte " + std::to_string(offset + got) +
                                                    ", before page " + std::to_string(page) +
                                                    " (was it cut short by another program?)");
            windowFirst = page;
            windowPages = std::uint32_t(got / format::kPageSize);
        }
        return window.data() + std::size_t(page - windowFirst) * format::kPageSize;
    }
    std::uint32_t pageCount = 0;
    int sharedDepth = 0;

    bool inTransaction = false;
    std::uint32_t originalPageCount = 0;
    std::map<std::uint32_t, Page> originals;  // pages below originalPageCount, before their first change
    std::set<std::uint32_t> dirty;

    Result<void> refreshPageCount() {
        JET_ASSIGN(const std::uint64_t size, file->size());
        if (size % format::kPageSize != 0) {
            // Access 97 files have pages of 2048 bytes: say what the file is before what it is not.
            std::uint8_t start[0x15] = {};
            if (size >= sizeof start && file->read(0, start, sizeof start).ok() && start[0] == format::kPageDatabase &&
                std::memcmp(start + 4, "Standard Jet DB", 15) == 0 && start[0x14] == 0)
                return makeError(Errc::NotJet4,
                                 "an Access 97 (Jet 3) database; only Access 2000-2003 files are supported");
            return makeError(Errc::Damaged,
                             path + " is " + std::to_string(size) + " bytes long, not a whole number of pages");
        }
        if (size / format::kPageSize > format::kMaxPages)
            return makeError(Errc::Damaged, path + " is " + std::to_string(size) +
                                                " bytes long, more than a Jet 4 database can be (2 GiB)");
        pageCount = std::uint32_t(size / format::kPageSize);
        return {};
    }

    Result<Journal> inspectJournal() {
        JET_ASSIGN(const std::uint64_t size, file->size());
        return jet::inspectJournal(journalPath, path, size);
    }

    // Under the exclusive lock of `database` (an open file of this path): undo whatever a failed or
    // dead writer left behind.
    Result<void> rollBack(OsFile& database) {
        JET_ASSIGN(const std::uint64_t size, database.size());
        JET_ASSIGN(const Journal journal, jet::inspectJournal(journalPath, path, size));
        if (journal.state == Journal::State::Absent) return {};
        if (journal.state == Journal::State::Hot) {
            for (const JournalRecord& r : journal.records)
                JET_TRY(database.write(std::uint64_t(r.page) * format::kPageSize, &journal.bytes[r.offset],
                                       format::kPageSize));
            JET_TRY(database.truncate(std::uint64_t(journal.originalPageCount) * format::kPageSize));
            JET_TRY(database.sync());
        }
        JET_TRY(OsFile::unlink(journalPath, faults));
        return OsFile::syncDirectory(journalPath, faults);
    }
    Result<void> rollBack() { return rollBack(*file); }

    // A read-only pager that finds a hot journal rolls it back all the same when this program may
    // write the file and its folder, through a writable open of its own: readers must not be locked
    // out of a file just because the last writer died. Called without any lock held.
    Result<void> rollBackFromReadOnly() {
        auto refuse = [&](const std::string& why) {
            return makeError(Errc::Io, "a program stopped while changing " + path +
                                           ", and rolling the change back needs write permission (" + why + ")");
        };
        if (!OsFile::folderWritable(journalPath)) return refuse("cannot remove " + journalPath);
        auto writable = OsFile::open(path, true, faults);
        if (!writable) return refuse(writable.error().message);
        JET_TRY((*writable)->lock(OsFile::Lock::Exclusive, lockWait));
        // rollBack() looks at the journal afresh: another program may have dealt with it meanwhile.
        auto undone = rollBack(**writable);
        (*writable)->unlock();
        return undone;
    }

    // Takes the shared lock, first cleaning up after a writer that did not finish.
    Result<void> lockSharedClean() {
        // Each round rolls back one journal; more than a few means something keeps making new ones.
        for (int round = 0;; ++round) {
            if (round == 100) {
                file->unlock();
                return makeError(Errc::Io, "cannot get rid of " + journalPath);
            }
            JET_TRY(file->lock(OsFile::Lock::Shared, lockWait));
            auto journal = inspectJournal();
            if (!journal) {
                file->unlock();
                return journal.error();
            }
            if (journal->state == Journal::State::Absent) return {};
            // Never finished, so the database was not touched: reading is safe, and removing the
            // journal is a writer's business.
            if (mode == Mode::ReadOnly && journal->state == Journal::State::Unfinished) return {};
            Result<void> undone;
            if (mode == Mode::ReadOnly) {
                // A lock belongs to the open file, so the shared lock on this (read-only) one would
                // keep the writable one from taking the exclusive lock: let go of it first. The
                // loop then checks again under a fresh shared lock.
                file->unlock();
                undone = rollBackFromReadOnly();
            } else {
                // Converting to the exclusive lock lets go of the shared one first, so the loop checks again.
                undone = file->lock(OsFile::Lock::Exclusive, lockWait);
                if (undone) undone = rollBack();
                file->unlock();
            }
            if (!undone) return undone.error();
        }
    }

    // Back to the lock the caller held before the transaction.
    void endTransaction(std::uint32_t count) {
        inTransaction = false;
        originals.clear();
        dirty.clear();
        forget();
        pageCount = count;
        if (sharedDepth > 0) {
            // A failure leaves the read lock's holder unlocked; its next lock sees everything afresh.
            if (file->lock(OsFile::Lock::Shared, lockWait)) (void)refreshPageCount();
        } else {
            file->unlock();
        }
    }

    Result<void> writeCommit() {
        Bytes journal(kJournalHeaderSize + originals.size() * kJournalRecordSize + kJournalTrailerSize);
        std::memcpy(journal.data(), kJournalMagic, sizeof kJournalMagic);
        put32(&journal[8], format::kPageSize);
        put32(&journal[12], originalPageCount);
        std::size_t at = kJournalHeaderSize;
        for (const auto& [number, page] : originals) {
            put32(&journal[at], number);
            std::memcpy(&journal[at + 4], page.data(), page.size());
            at += kJournalRecordSize;
        }
        put32(&journal[at], std::uint32_t(originals.size()));
        put32(&journal[at + 4], kJournalDone);
        put64(&journal[at + 8], fnv1a(journal.data(), at + 8));

        {
            // The journal holds copies of database pages: nobody may read it who may not read the database.
            JET_ASSIGN(const unsigned permissions, file->permissions());
            JET_ASSIGN(auto j, OsFile::replace(journalPath, faults, permissions));
            // The trailer goes separately so that a torn journal always lacks it.
            JET_TRY(j->write(0, journal.data(), at));
            JET_TRY(j->write(at, &journal[at], kJournalTrailerSize));
            JET_TRY(j->sync());
        }
        JET_TRY(OsFile::syncDirectory(journalPath, faults));

        for (const std::uint32_t number : dirty)
            JET_TRY(file->write(std::uint64_t(number) * format::kPageSize, cache.at(number).data(), format::kPageSize));
        JET_ASSIGN(const std::uint64_t size, file->size());
        if (size != std::uint64_t(pageCount) * format::kPageSize)
            JET_TRY(file->truncate(std::uint64_t(pageCount) * format::kPageSize));
        JET_TRY(file->sync());
        // Removing the journal is the moment of commit.
        JET_TRY(OsFile::unlink(journalPath, faults));
        // Past that point the change is visible to every other program: reporting a failure now would
        // invite a retry that applies it twice. Without this sync a power cut may bring the journal
        // back, which then rolls the whole change back, never part of it.
        (void)OsFile::syncDirectory(journalPath, faults);
        return {};
    }
};

Pager::Pager(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Pager::~Pager() {
    if (impl_ && impl_->inTransaction) abort();
}

Result<std::unique_ptr<Pager>> Pager::open(const std::string& path, Mode mode, FaultInjector* faults,
                                           std::chrono::milliseconds lockWait) {
    JET_ASSIGN(auto file, OsFile::open(path, mode == Mode::ReadWrite, faults));
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->journalPath = path + "-journal";
    impl->mode = mode;
    impl->faults = faults;
    impl->lockWait = lockWait;
    impl->file = std::move(file);
    std::unique_ptr<Pager> pager(new Pager(std::move(impl)));
    // Recovers, or refuses a half-changed file, and checks the size.
    JET_TRY(pager->lockShared());
    pager->unlockShared();
    return pager;
}

Result<std::unique_ptr<Pager>> Pager::create(const std::string& path, FaultInjector* faults) {
    JET_ASSIGN(auto file, OsFile::create(path, faults));
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->journalPath = path + "-journal";
    impl->mode = Mode::ReadWrite;
    impl->faults = faults;
    impl->file = std::move(file);
    Impl& i = *impl;
    std::unique_ptr<Pager> pager(new Pager(std::move(impl)));
    JET_TRY(i.file->lock(OsFile::Lock::Exclusive, i.lockWait));
    // A journal here belonged to an earlier file of this name; played back, it would corrupt the new one.
    auto cleared = OsFile::unlink(i.journalPath, faults);
    if (cleared) cleared = OsFile::syncDirectory(path, faults);
    i.file->unlock();
    if (!cleared) return cleared.error();
    return pager;
}

std::uint32_t Pager::pageCount() const { return impl_->pageCount; }

const std::string& Pager::path() const { return impl_->path; }

bool Pager::inTransaction() const { return impl_->inTransaction; }

Result<const Page*> Pager::read(std::uint32_t page) {
    Impl& i = *impl_;
    if (page >= i.pageCount) return i.beyondTheEnd(page);
    if (auto cached = i.cache.find(page); cached != i.cache.end()) return &cached->second;
    JET_ASSIGN(const std::uint8_t* bytes, i.fromWindow(page));
    auto& copy = i.cache[page];
    std::memcpy(copy.data(), bytes, copy.size());
    return &copy;
}

Result<void> Pager::readInto(std::uint32_t page, Page& out) {
    Impl& i = *impl_;
    if (page >= i.pageCount) return i.beyondTheEnd(page);
    if (auto cached = i.cache.find(page); cached != i.cache.end()) {
        out = cached->second;
        return {};
    }
    JET_ASSIGN(const std::uint8_t* bytes, i.fromWindow(page));
    std::memcpy(out.data(), bytes, out.size());
    return {};
}

Result<void> Pager::lockShared() {
    Impl& i = *impl_;
    if (i.inTransaction || i.sharedDepth > 0) {
        // Already covered by the lock we hold; the cache must survive (it holds the transaction).
        ++i.sharedDepth;
        return {};
    }
    JET_TRY(i.lockSharedClean());
    i.forget();
    if (auto counted = i.refreshPageCount(); !counted) {
        i.file->unlock();
        return counted;
    }
    ++i.sharedDepth;
    return {};
}

void Pager::unlockShared() {
    Impl& i = *impl_;
    if (i.sharedDepth == 0) return;
    if (--i.sharedDepth == 0 && !i.inTransaction) {
        // Without the lock the pages mean nothing, and a long scan would otherwise keep its whole
        // file in memory until the next lock.
        i.forget();
        i.file->unlock();
    }
}

Result<void> Pager::begin() {
    Impl& i = *impl_;
    if (i.mode == Mode::ReadOnly) return makeError(Errc::WriteRefused, i.path + " is open read-only");
    if (i.inTransaction) return makeError(Errc::Io, "a transaction is already open on " + i.path);
    JET_TRY(i.file->lock(OsFile::Lock::Exclusive, i.lockWait));
    auto ready = i.rollBack();
    i.forget();
    if (ready) ready = i.refreshPageCount();
    if (!ready) {
        if (i.sharedDepth > 0)
            (void)i.file->lock(OsFile::Lock::Shared, i.lockWait);
        else
            i.file->unlock();
        return ready;
    }
    i.inTransaction = true;
    i.originalPageCount = i.pageCount;
    return {};
}

Result<std::uint8_t*> Pager::modify(std::uint32_t page) {
    Impl& i = *impl_;
    if (!i.inTransaction) return notInTransaction("changing a page");
    JET_ASSIGN(const Page* current, read(page));
    if (page < i.originalPageCount && !i.originals.count(page)) i.originals.emplace(page, *current);
    i.dirty.insert(page);
    return const_cast<Page*>(current)->data();
}

Result<std::uint32_t> Pager::appendPage() {
    Impl& i = *impl_;
    if (!i.inTransaction) return notInTransaction("adding a page");
    if (i.pageCount >= format::kMaxPages) return makeError(Errc::WriteRefused, i.path + " cannot grow past 2 GiB");
    const std::uint32_t page = i.pageCount++;
    i.cache[page].fill(0);
    i.dirty.insert(page);
    return page;
}

Result<void> Pager::commit() {
    Impl& i = *impl_;
    if (!i.inTransaction) return notInTransaction("commit");
    if (i.dirty.empty()) {
        i.endTransaction(i.pageCount);
        return {};
    }
    auto written = i.writeCommit();
    if (!written) {
        // Put the old pages back now if we can; otherwise the journal stays for whoever locks next.
        (void)i.rollBack();
        i.endTransaction(i.originalPageCount);
        return written;
    }
    i.endTransaction(i.pageCount);
    return {};
}

void Pager::abort() {
    Impl& i = *impl_;
    if (!i.inTransaction) return;
    i.endTransaction(i.originalPageCount);
}

}  // namespace jet
