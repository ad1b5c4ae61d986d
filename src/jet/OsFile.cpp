// What the operating-system layer does alike everywhere: the fault injection, whole-buffer reads
// and writes over the system's partial ones, and the wait for a lock.
#include "OsFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <thread>

#include "OsFileSystem.h"

namespace jet {

namespace {

using Step = FaultInjector::Step;
constexpr auto passStep = FaultInjector::pass;
constexpr auto injected = FaultInjector::injected;

// Repeats the system write until all of `length` is out, moving pointer and offset on by what each
// call took. Bytes written before an error stay in the file.
Result<void> writeAll(os::Handle file, std::uint64_t offset, const std::uint8_t* p, std::size_t length,
                      const std::string& path) {
    while (length > 0) {
        JET_ASSIGN(const std::size_t n, os::writeAt(file, offset, p, length, path));
        // A write that takes nothing would keep this loop running forever, so it counts as an I/O
        // error.
        if (n == 0) return os::ioError("cannot write", path, EIO);
        p += n;
        offset += n;
        length -= n;
    }
    return {};
}

}  // namespace

Result<std::unique_ptr<OsFile>> OsFile::open(const std::string& path, bool writable, FaultInjector* faults) {
    JET_ASSIGN(const os::Handle handle, os::openFile(path, os::Opening::Existing, writable, 0644));
    // The OsFile owns the handle from here on and closes it in its destructor. The constructor is
    // private, so std::make_unique cannot be used.
    return std::unique_ptr<OsFile>(new OsFile(handle, path, faults));
}

Result<std::unique_ptr<OsFile>> OsFile::create(const std::string& path, FaultInjector* faults) {
    JET_ASSIGN(const os::Handle handle, os::openFile(path, os::Opening::New, true, 0644));
    return std::unique_ptr<OsFile>(new OsFile(handle, path, faults));
}

Result<std::unique_ptr<OsFile>> OsFile::replace(const std::string& path, FaultInjector* faults, unsigned permissions) {
    JET_ASSIGN(const os::Handle handle, os::openFile(path, os::Opening::Replacing, true, permissions));
    return std::unique_ptr<OsFile>(new OsFile(handle, path, faults));
}

// Closes without syncing: a caller that needs its writes durable must call sync() and check the
// result first.
OsFile::~OsFile() { os::closeFile(handle_); }

Result<std::uint64_t> OsFile::size() const { return os::querySize(handle_, path_); }

Result<unsigned> OsFile::permissions() const { return os::queryPermissions(handle_, path_); }

// On a short file the buffer is already partly filled when the error comes back. Reading 4096
// bytes at offset 4096 of a 6000-byte file gets 1904, and the message names byte 6000.
Result<void> OsFile::read(std::uint64_t offset, void* data, std::size_t length) const {
    JET_ASSIGN(const std::size_t got, readUpTo(offset, data, length));
    if (got < length)
        return makeError(Errc::Damaged,
                         path_ + " ends at byte " + std::to_string(offset + got) + ", earlier than expected");
    return {};
}

Result<std::size_t> OsFile::readUpTo(std::uint64_t offset, void* data, std::size_t length) const {
    auto* p = static_cast<std::uint8_t*>(data);
    std::size_t ask = length;
    // Only calls made with an injector are counted. The chosen one either fails with the given
    // errno or, when that is 0, has its first system read cut to half, which makes the loop below
    // finish the job as after a real partial read.
    if (faults_ && faults_->reads++ == faults_->failAtRead) {
        if (faults_->readErrno != 0) return os::ioError("cannot read", path_, faults_->readErrno);
        ask = length / 2;
    }
    std::size_t done = 0;
    while (done < length) {
        // At least one byte is asked for: halving a length of 1 gives 0, and a read of 0 bytes
        // would look like the end of the file.
        const std::size_t chunk = std::max<std::size_t>(std::min(ask, length - done), 1);
        JET_ASSIGN(const std::size_t n, os::readAt(handle_, offset + done, p + done, chunk, path_));
        if (n == 0) break;
        done += n;
        // Only the first request is shortened; later ones ask for everything still to come.
        ask = length;
    }
    return done;
}

Result<void> OsFile::write(std::uint64_t offset, const void* data, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // Go writes the whole buffer, FailHere writes half and reports failure, and Dead leaves the
    // file untouched. A failed 4096-byte write can thus leave 2048 new bytes in front of old ones.
    switch (passStep(faults_, "write", path_)) {
        case Step::Go:
            return writeAll(handle_, offset, p, length, path_);
        case Step::FailHere:
            // A torn write: the first half reached the disk, the rest did not.
            (void)writeAll(handle_, offset, p, length / 2, path_);
            return injected(faults_, "cannot write", path_);
        case Step::Dead:
            break;
    }
    return injected(nullptr, "cannot write", path_);
}

Result<void> OsFile::sync() {
    if (passStep(faults_, "sync", path_) != Step::Go) return injected(faults_, "cannot sync", path_);
    return os::syncFile(handle_, path_);
}

Result<void> OsFile::truncate(std::uint64_t size) {
    if (passStep(faults_, "truncate", path_) != Step::Go) return injected(faults_, "cannot truncate", path_);
    return os::truncateFile(handle_, size, path_);
}

// After an error no lock is held, not even the one held before the call, because a conversion
// gives up the old lock first. Asking for the kind already held returns at once.
Result<void> OsFile::lock(Lock kind, std::chrono::milliseconds wait) {
    if (held_ == kind) return {};
    // A converted lock is let go of first, as flock does: the caller checks afresh afterwards.
    unlock();
    const auto start = std::chrono::steady_clock::now();
    auto deadline = start + wait;
    // A holder that keeps committing lets go between its transactions, but polling rarely lands in
    // that gap. So the wait gives up only on a holder that changed nothing for a whole period, and
    // on any holder after several periods.
    const auto lastDeadline = start + 6 * wait;
    // Taken before the first attempt, so a commit at any time in the first period counts as
    // progress.
    std::uint64_t stamp = os::queryChangeStamp(handle_);
    // Jitter keeps two waiting programs from polling in step with each other.
    thread_local std::minstd_rand jitter{std::random_device{}()};
    int pauseMs = 1;
    for (;;) {
        // The attempt comes before the deadline check, so even a `wait` of 0 gets one try, and so
        // does a waiter whose last sleep ran past the deadline.
        JET_ASSIGN(const bool taken, os::tryLock(handle_, kind == Lock::Exclusive, path_));
        if (taken) {
            held_ = kind;
            return {};
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            const std::uint64_t latest = os::queryChangeStamp(handle_);
            // With a `wait` of 10 s, a holder that changes nothing is given up on after about 10
            // s; one that keeps changing the file earns further 10 s periods, up to 60 s in all.
            if (latest == stamp || now >= lastDeadline)
                return makeError(Errc::Busy, "the database is locked by another program: " + path_);
            stamp = latest;
            deadline = std::min(now + wait, lastDeadline);
        }
        // Sleeps between pauseMs and twice that. The base doubles from 1 to 16 ms, so a pause asks
        // for at most 32 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs + int(jitter() % unsigned(pauseMs + 1))));
        pauseMs = pauseMs < 16 ? pauseMs * 2 : 16;
    }
}

void OsFile::unlock() {
    // Does nothing when no lock is held, which lets lock() call it unconditionally.
    if (!held_) return;
    os::unlockFile(handle_);
    held_.reset();
}

Result<bool> OsFile::exists(const std::string& path) { return os::checkExists(path); }

Result<void> OsFile::unlink(const std::string& path, FaultInjector* faults) {
    if (passStep(faults, "unlink", path) != Step::Go) return injected(faults, "cannot remove", path);
    return os::removeFile(path);
}

bool OsFile::folderWritable(const std::string& path) { return os::canWriteFolder(os::folderOf(path)); }

// Syncing a file does not by itself make its entry in the folder durable, so this is needed after
// creating or removing one. The injector is given the folder, not `path`, as the thing being
// synced.
Result<void> OsFile::syncDirectory(const std::string& path, FaultInjector* faults) {
    const std::string folder = os::folderOf(path);
    if (passStep(faults, "sync", folder) != Step::Go) return injected(faults, "cannot sync the folder", folder);
    return os::syncFolder(folder);
}

namespace os {

// The code is a parameter rather than read from errno, so callers can also report one they chose,
// such as EIO for a write that took nothing.
Error ioError(const std::string& what, const std::string& path, int err) {
    return makeError(Errc::Io, what + " " + path + ": " + std::strerror(err));
}

}  // namespace os

}  // namespace jet
