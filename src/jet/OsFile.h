// The operating-system layer under the pager: one open file, whole-buffer reads and writes, syncs,
// and whole-file advisory locks. Portable in OsFile.cpp, over the system calls of OsFileSystem.h.
//
// Every call that changes the disk (write, sync, truncate, unlink, directory sync) first passes the
// FaultInjector, so that tests can stop the program at any of them and look at what is left.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "FaultInjector.h"
#include "Result.h"

namespace jet {

class OsFile {
public:
    enum class Lock { Shared, Exclusive };

    // How long a lock request waits for another holder before it gives up.
    static constexpr std::chrono::milliseconds kLockWait{10000};

    // Opens an existing regular file; Errc::NotFound if nothing is at the path, Errc::Io for anything
    // that is not a regular file (a FIFO, a device, a folder), without blocking on it.
    static Result<std::unique_ptr<OsFile>> open(const std::string& path, bool writable, FaultInjector* faults);
    // Creates a file for reading and writing; Errc::Exists if anything is at the path already.
    static Result<std::unique_ptr<OsFile>> create(const std::string& path, FaultInjector* faults);
    // Creates the file with the given permission bits, or empties it if it exists. Does not follow
    // a symbolic link at the path.
    static Result<std::unique_ptr<OsFile>> replace(const std::string& path, FaultInjector* faults,
                                                   unsigned permissions = 0644);

    ~OsFile();
    OsFile(const OsFile&) = delete;
    OsFile& operator=(const OsFile&) = delete;

    const std::string& path() const { return path_; }
    Result<std::uint64_t> size() const;
    Result<unsigned> permissions() const;  // the rwx bits

    // Reads exactly `length` bytes; Errc::Damaged if the file ends first. There is deliberately no
    // memory mapping: another program may cut the file short without asking for our lock (a copy
    // over it does), and touching a mapped page past the new end kills the process with SIGBUS.
    Result<void> read(std::uint64_t offset, void* data, std::size_t length) const;
    // Reads up to `length` bytes, fewer only where the file ends; returns how many it read.
    Result<std::size_t> readUpTo(std::uint64_t offset, void* data, std::size_t length) const;
    Result<void> write(std::uint64_t offset, const void* data, std::size_t length);
    Result<void> sync();
    Result<void> truncate(std::uint64_t size);

    // Takes or converts the lock of this open file. Locks belong to the open file, not to the
    // process, so two OsFiles on one path exclude each other even inside one program. Gives up
    // after `wait` if the holder changed nothing meanwhile, and after six times `wait` in any case.
    Result<void> lock(Lock kind, std::chrono::milliseconds wait = kLockWait);
    void unlock();

    // Whether a file (or a link to one) is at the path.
    static Result<bool> exists(const std::string& path);
    static Result<void> unlink(const std::string& path, FaultInjector* faults);
    // Whether this program may create and remove files in the folder holding `path`.
    static bool folderWritable(const std::string& path);
    // Makes creations and removals in the folder holding `path` durable.
    static Result<void> syncDirectory(const std::string& path, FaultInjector* faults);

private:
    OsFile(std::intptr_t handle, std::string path, FaultInjector* faults)
        : handle_(handle), path_(std::move(path)), faults_(faults) {}

    std::intptr_t handle_;  // the system's: a descriptor or a HANDLE
    // The lock held, let go of before another is taken: flock converts that way, and a Windows
    // lock is counted, not converted.
    std::optional<Lock> held_;
    std::string path_;
    FaultInjector* faults_;
};

}  // namespace jet
