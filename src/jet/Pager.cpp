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
// so a journal seen under any lock was left by a program that died or failed.
#include "Pager.h"

#include <cstring>
#include <optional>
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
    const std::uint8_t* data;
};

struct ParsedJournal {
    std::uint32_t originalPageCount = 0;
    std::vector<JournalRecord> records;
};

// Nothing when the journal is unfinished (or is not ours at all): then it never protected anything.
std::optional<ParsedJournal> parseJournal(const Bytes& j) {
    if (j.size() < kJournalHeaderSize + kJournalTrailerSize) return std::nullopt;
    const std::size_t body = j.size() - kJournalTrailerSize;
    if ((body - kJournalHeaderSize) % kJournalRecordSize != 0) return std::nullopt;
    if (std::memcmp(j.data(), kJournalMagic, sizeof kJournalMagic) != 0) return std::nullopt;
    if (get32(&j[8]) != format::kPageSize) return std::nullopt;
    const std::uint8_t* trailer = &j[body];
    const std::size_t count = (body - kJournalHeaderSize) / kJournalRecordSize;
    if (get32(trailer) != count || get32(trailer + 4) != kJournalDone) return std::nullopt;
    if (get64(trailer + 8) != fnv1a(j.data(), body + 8)) return std::nullopt;

    ParsedJournal parsed;
    parsed.originalPageCount = get32(&j[12]);
    parsed.records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* r = &j[kJournalHeaderSize + i * kJournalRecordSize];
        parsed.records.push_back({get32(r), r + 4});
    }
    return parsed;
}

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

    std::unordered_map<std::uint32_t, Page> cache;  // node-based: pointers handed out stay valid
    // Outside transactions, reads under a shared lock come straight from a read-only mapping; it
    // lives exactly as long as the cache would (dropped whenever a lock is taken).
    const std::uint8_t* mapped = nullptr;
    std::uint64_t mappedLength = 0;

    ~Impl() { dropMapping(); }
    void dropMapping() {
        OsFile::unmap(mapped, mappedLength);
        mapped = nullptr;
        mappedLength = 0;
    }
    const Page* mappedPage(std::uint32_t page) {
        if (inTransaction || sharedDepth == 0) return nullptr;
        if (!mapped && pageCount > 0) {
            const std::uint64_t length = std::uint64_t(pageCount) * format::kPageSize;
            if (auto m = file->mapReadOnly(length)) {
                mapped = *m;
                mappedLength = length;
            }
        }
        const std::uint64_t offset = std::uint64_t(page) * format::kPageSize;
        if (!mapped || offset + format::kPageSize > mappedLength) return nullptr;
        return reinterpret_cast<const Page*>(mapped + offset);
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
        if (size / format::kPageSize > 0xFFFFFFFFull) return makeError(Errc::Damaged, path + " is too large");
        pageCount = std::uint32_t(size / format::kPageSize);
        return {};
    }

    // An implausible size comes back as no bytes, which no check accepts.
    Result<Bytes> readJournal() {
        JET_ASSIGN(auto journal, OsFile::open(journalPath, false, nullptr));
        JET_ASSIGN(const std::uint64_t size, journal->size());
        // A commit only grows the file, so a real journal never holds more pages than the file has now.
        JET_ASSIGN(const std::uint64_t databaseSize, file->size());
        const std::uint64_t pages = databaseSize / format::kPageSize;
        if (size > kJournalHeaderSize + kJournalTrailerSize + pages * kJournalRecordSize) return Bytes();
        Bytes bytes(size);
        JET_TRY(journal->read(0, bytes.data(), bytes.size()));
        return bytes;
    }

    // Under the exclusive lock: undo whatever a failed or dead writer left behind.
    Result<void> rollBack() {
        JET_ASSIGN(const bool present, OsFile::exists(journalPath));
        if (!present) return {};
        auto bytes = readJournal();
        if (!bytes) return bytes.error().code == Errc::NotFound ? Result<void>() : Result<void>(bytes.error());
        if (auto parsed = parseJournal(*bytes)) {
            for (const JournalRecord& r : parsed->records) {
                if (r.page >= parsed->originalPageCount)
                    return makeError(Errc::Damaged, journalPath + " names page " + std::to_string(r.page) +
                                                        " beyond the old end of the database; it was left as it is");
            }
            for (const JournalRecord& r : parsed->records)
                JET_TRY(file->write(std::uint64_t(r.page) * format::kPageSize, r.data, format::kPageSize));
            JET_TRY(file->truncate(std::uint64_t(parsed->originalPageCount) * format::kPageSize));
            JET_TRY(file->sync());
        }
        JET_TRY(OsFile::unlink(journalPath, faults));
        return OsFile::syncDirectory(journalPath, faults);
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
            auto present = OsFile::exists(journalPath);
            if (!present) {
                file->unlock();
                return present.error();
            }
            if (!*present) return {};
            if (mode == Mode::ReadOnly) {
                auto bytes = readJournal();
                if (!bytes && bytes.error().code == Errc::NotFound) return {};
                // Never finished, so the database was not touched: reading is safe.
                if (bytes && !parseJournal(*bytes)) return {};
                file->unlock();
                if (!bytes) return bytes.error();
                return makeError(Errc::Io, "a program stopped while changing " + path +
                                               "; open it for writing once so that the change is rolled back");
            }
            // Converting to the exclusive lock lets go of the shared one first, so the loop checks again.
            if (auto locked = file->lock(OsFile::Lock::Exclusive, lockWait); !locked) {
                file->unlock();
                return locked.error();
            }
            if (auto undone = rollBack(); !undone) {
                file->unlock();
                return undone.error();
            }
        }
    }

    // Back to the lock the caller held before the transaction.
    void endTransaction(std::uint32_t count) {
        inTransaction = false;
        originals.clear();
        dirty.clear();
        cache.clear();
        dropMapping();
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
    if (page >= i.pageCount)
        return makeError(Errc::Damaged, "page " + std::to_string(page) + " is beyond the end of " + i.path + " (" +
                                            std::to_string(i.pageCount) + " pages)");
    if (const Page* p = i.mappedPage(page)) return p;
    auto [it, added] = i.cache.try_emplace(page);
    if (added) {
        if (auto loaded = i.file->read(std::uint64_t(page) * format::kPageSize, it->second.data(), format::kPageSize);
            !loaded) {
            i.cache.erase(it);
            return loaded.error();
        }
    }
    return &it->second;
}

Result<void> Pager::lockShared() {
    Impl& i = *impl_;
    if (i.inTransaction || i.sharedDepth > 0) {
        // Already covered by the lock we hold; the cache must survive (it holds the transaction).
        ++i.sharedDepth;
        return {};
    }
    i.dropMapping();  // a rollback below may shrink the file under it
    JET_TRY(i.lockSharedClean());
    i.cache.clear();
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
    if (--i.sharedDepth == 0 && !i.inTransaction) i.file->unlock();
}

Result<void> Pager::begin() {
    Impl& i = *impl_;
    if (i.mode == Mode::ReadOnly) return makeError(Errc::WriteRefused, i.path + " is open read-only");
    if (i.inTransaction) return makeError(Errc::Io, "a transaction is already open on " + i.path);
    i.dropMapping();
    JET_TRY(i.file->lock(OsFile::Lock::Exclusive, i.lockWait));
    auto ready = i.rollBack();
    i.cache.clear();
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
    if (i.pageCount == 0xFFFFFFFFu) return makeError(Errc::WriteRefused, i.path + " cannot grow any further");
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
