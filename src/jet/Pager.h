// The pager: page cache, file locks, and all-or-nothing writes through a rollback journal.
//
// Reads happen under a shared lock (ReadLock), writes inside a transaction that holds the
// exclusive lock from begin() to commit()/abort(). Taking a lock drops the cache, so what a change
// depends on is always re-read under the lock that covers the change.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FaultInjector.h"
#include "Format.h"
#include "Result.h"

namespace jet {

using Page = std::array<std::uint8_t, format::kPageSize>;

class OsFile;

class Pager {
public:
    enum class Mode { ReadOnly, ReadWrite };

    // Opens an existing regular file. A hot journal beside it is rolled back first, so nobody reads
    // a half-written file; in read-only mode only if the program may write the file and its folder,
    // and otherwise the open fails.
    // Every lock it takes waits at most `lockWait` for another holder (Errc::Busy after that).
    static Result<std::unique_ptr<Pager>> open(const std::string& path, Mode mode, FaultInjector* faults = nullptr,
                                               std::chrono::milliseconds lockWait = std::chrono::seconds(10));
    // Creates a new, empty file; fails with Errc::Exists if anything is at the path.
    static Result<std::unique_ptr<Pager>> create(const std::string& path, FaultInjector* faults = nullptr);
    ~Pager();

    std::uint32_t pageCount() const;
    Result<const Page*> read(std::uint32_t page);
    // A copy of the page that does not stay in the cache, for a scan that looks at each page once:
    // it runs in constant memory however long the file.
    Result<void> readInto(std::uint32_t page, Page& out);

    // Shared lock for a consistent read of several pages; drops the cache when taken and when let go,
    // so a page read under it is valid until unlockShared().
    Result<void> lockShared();
    void unlockShared();

    // Exclusive lock and a fresh cache; pages change only through modify() and appendPage().
    Result<void> begin();
    Result<std::uint8_t*> modify(std::uint32_t page);
    Result<std::uint32_t> appendPage();  // a zero-filled page at the end of the file
    // Journal the old pages, sync, write the new ones, sync, remove the journal, unlock.
    Result<void> commit();
    // Forget the changes and unlock.
    void abort();
    bool inTransaction() const;

    const std::string& path() const;

private:
    struct Impl;
    explicit Pager(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// RAII shared lock.
class ReadLock {
public:
    explicit ReadLock(Pager& pager) : pager_(pager), result_(pager.lockShared()) {}
    ~ReadLock() {
        if (result_) pager_.unlockShared();
    }
    const Result<void>& result() const { return result_; }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    Pager& pager_;
    Result<void> result_;
};

}  // namespace jet
