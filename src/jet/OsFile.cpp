/*
 * Wraps one POSIX file descriptor for the pager: exact-length reads and writes at given offsets,
 * syncs, and flock locks with a bounded wait. The open variants share one path that accepts
 * regular files and nothing else. Writes, syncs, truncations and removals ask the fault injector
 * first, and once it has failed one step it fails the later ones too. System calls interrupted by
 * a signal are retried, and other failures come back as a Result naming the path.
 */
#include "OsFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <thread>

namespace jet {

namespace {

// The error number is a parameter because callers sometimes have to save errno before a cleanup
// call that may overwrite it.
Error ioError(const std::string& what, const std::string& path, int err) {
    return makeError(Errc::Io, what + " " + path + ": " + std::strerror(err));
}

enum class Step { Go, FailHere, Dead };

// One step that changes the disk. The step at failAtStep fails (a write lands its first half)
// and so does everything after it.
Step passStep(FaultInjector* faults, const char* operation, const std::string& path) {
    if (!faults) return Step::Go;
    if (faults->trace) faults->trace->push_back(std::string(operation) + " " + path);
    // Steps are traced and counted even after the injected failure, so both also cover what the
    // program attempted afterwards.
    const int index = faults->steps++;
    if (faults->dead) return Step::Dead;
    if (index == faults->failAtStep) {
        faults->dead = true;
        return Step::FailHere;
    }
    return Step::Go;
}

Error injected(const std::string& what, const std::string& path) {
    return makeError(Errc::Io, what + " " + path + ": injected fault");
}

// pwrite may accept fewer bytes than asked, so the loop advances by what was written until nothing
// is left.
Result<void> writeAll(int fd, std::uint64_t offset, const std::uint8_t* p, std::size_t length,
                      const std::string& path) {
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, p, length, off_t(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return ioError("cannot write", path, errno);
        }
        // A write of zero bytes sets no errno and would repeat forever, so it is reported as EIO.
        if (n == 0) return ioError("cannot write", path, EIO);
        p += n;
        offset += std::uint64_t(n);
        length -= std::size_t(n);
    }
    return {};
}

// "/data/a.mdb" gives "/data", "/a.mdb" gives "/", and a bare "a.mdb" gives ".", the current
// folder.
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

Result<std::unique_ptr<OsFile>> OsFile::openWith(const std::string& path, int flags, FaultInjector* faults,
                                                 unsigned permissions) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode_t(permissions));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT) return makeError(Errc::NotFound, "no file at " + path);
        if (errno == ELOOP && (flags & O_NOFOLLOW)) return makeError(Errc::Io, path + " is a symbolic link");
        if (errno == EEXIST) return makeError(Errc::Exists, "something is already at " + path);
        return ioError("cannot open", path, errno);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may change errno.
        const int err = errno;
        ::close(fd);
        return ioError("cannot examine", path, err);
    }
    // The check looks at the open descriptor rather than the path, so it describes the very file
    // that will be used.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return makeError(Errc::Io, path + " is not a regular file");
    }
    return std::unique_ptr<OsFile>(new OsFile(fd, path, faults));
}

Result<std::unique_ptr<OsFile>> OsFile::open(const std::string& path, bool writable, FaultInjector* faults) {
    return openWith(path, writable ? O_RDWR : O_RDONLY, faults);
}

Result<std::unique_ptr<OsFile>> OsFile::create(const std::string& path, FaultInjector* faults) {
    // O_EXCL also refuses a dangling symbolic link, so nothing at the path is ever followed.
    return openWith(path, O_RDWR | O_CREAT | O_EXCL, faults);
}

// With O_NOFOLLOW a symbolic link makes open fail with ELOOP, which openWith turns into its own
// message.
Result<std::unique_ptr<OsFile>> OsFile::replace(const std::string& path, FaultInjector* faults, unsigned permissions) {
    return openWith(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, faults, permissions);
}

// Closing the descriptor also lets go of a flock lock taken through it.
OsFile::~OsFile() { ::close(fd_); }

Result<std::uint64_t> OsFile::size() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return ioError("cannot examine", path_, errno);
    return std::uint64_t(st.st_size);
}

Result<unsigned> OsFile::permissions() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return ioError("cannot examine", path_, errno);
    // The mask drops the file type and the set-id and sticky bits. The pager gives the result to
    // replace() so that the journal is created with the database's permissions.
    return unsigned(st.st_mode & 0777);
}

Result<const std::uint8_t*> OsFile::mapReadOnly(std::uint64_t length) const {
    void* p = ::mmap(nullptr, std::size_t(length), PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return makeError(Errc::Io, path_ + ": cannot map: " + std::strerror(errno));
    return static_cast<const std::uint8_t*>(p);
}

void OsFile::unmap(const std::uint8_t* data, std::uint64_t length) {
    if (data) ::munmap(const_cast<std::uint8_t*>(data), std::size_t(length));
}

Result<void> OsFile::read(std::uint64_t offset, void* data, std::size_t length) const {
    auto* p = static_cast<std::uint8_t*>(data);
    while (length > 0) {
        // pread takes its own offset and leaves the descriptor's file position alone. Short reads
        // continue where they stopped.
        const ssize_t n = ::pread(fd_, p, length, off_t(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return ioError("cannot read", path_, errno);
        }
        // Zero bytes with some still wanted means the end of the file; offset has advanced by what
        // was read, and the buffer may be partly filled.
        if (n == 0)
            return makeError(Errc::Damaged,
                             path_ + " ends at byte " + std::to_string(offset) + ", earlier than expected");
        p += n;
        offset += std::uint64_t(n);
        length -= std::size_t(n);
    }
    return {};
}

Result<void> OsFile::write(std::uint64_t offset, const void* data, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // At the failing step a 4096-byte page leaves its first 2048 bytes in the file, and the caller
    // sees an error either way. Once the injector is dead, nothing is written.
    switch (passStep(faults_, "write", path_)) {
        case Step::Go:
            return writeAll(fd_, offset, p, length, path_);
        case Step::FailHere:
            // A torn write: the first half reached the disk, the rest did not.
            (void)writeAll(fd_, offset, p, length / 2, path_);
            return injected("cannot write", path_);
        case Step::Dead:
            break;
    }
    return injected("cannot write", path_);
}

Result<void> OsFile::sync() {
    if (passStep(faults_, "sync", path_) != Step::Go) return injected("cannot sync", path_);
    while (::fsync(fd_) != 0) {
        if (errno != EINTR) return ioError("cannot sync", path_, errno);
    }
    return {};
}

Result<void> OsFile::truncate(std::uint64_t size) {
    if (passStep(faults_, "truncate", path_) != Step::Go) return injected("cannot truncate", path_);
    // A smaller size cuts the file; a larger one extends it with zeros.
    while (::ftruncate(fd_, off_t(size)) != 0) {
        if (errno != EINTR) return ioError("cannot truncate", path_, errno);
    }
    return {};
}

Result<void> OsFile::lock(Lock kind, std::chrono::milliseconds wait) {
    // LOCK_NB makes flock return at once, so the waiting and its limits are handled by the loop
    // below.
    const int operation = (kind == Lock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const auto start = std::chrono::steady_clock::now();
    auto deadline = start + wait;
    // A holder that keeps committing lets go between its transactions, but polling rarely lands in
    // that gap. So the wait gives up only on a holder that changed nothing for a whole period, and
    // on any holder after several periods.
    const auto lastDeadline = start + 6 * wait;
    // Taken before the first attempt, so that a change made at any time during the first period
    // counts.
    std::uint64_t stamp = changeStamp();
    // Jitter keeps two waiting programs from polling in step with each other.
    thread_local std::minstd_rand jitter{std::random_device{}()};
    int pauseMs = 1;
    for (;;) {
        if (::flock(fd_, operation) == 0) return {};
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return ioError("cannot lock", path_, errno);
        const auto now = std::chrono::steady_clock::now();
        // With a wait of 10 s, a holder that changed nothing is given up on after about 10 s. If
        // the stamp moved, the deadline shifts to about 20 s and the next period is compared with
        // the new stamp, up to the limit of 60 s. A wait of zero gives up at the first refusal.
        if (now >= deadline) {
            const std::uint64_t latest = changeStamp();
            if (latest == stamp || now >= lastDeadline)
                return makeError(Errc::Busy, "the database is locked by another program: " + path_);
            stamp = latest;
            deadline = std::min(now + wait, lastDeadline);
        }
        // The first pause is 1 to 2 ms. The base doubles up to 16, so later pauses take 16 to 32
        // ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs + int(jitter() % unsigned(pauseMs + 1))));
        pauseMs = pauseMs < 16 ? pauseMs * 2 : 16;
    }
}

// Adds the inode change time in nanoseconds to the size. The value is meant for an equality test,
// not for ordering. If fstat fails the stamp is 0, so two failures in a row look like an unchanged
// file.
std::uint64_t OsFile::changeStamp() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return 0;
    return std::uint64_t(st.st_ctim.tv_sec) * 1000000000ull + std::uint64_t(st.st_ctim.tv_nsec) +
           std::uint64_t(st.st_size);
}

void OsFile::unlock() {
    // Only an interrupted call is repeated; other failures are dropped, as the caller gets no
    // result.
    while (::flock(fd_, LOCK_UN) != 0 && errno == EINTR) {
    }
}

Result<bool> OsFile::exists(const std::string& path) {
    struct stat st;
    // stat follows links, so a link whose target is gone counts as absent.
    if (::stat(path.c_str(), &st) == 0) return true;
    if (errno == ENOENT) return false;
    return ioError("cannot examine", path, errno);
}

Result<void> OsFile::unlink(const std::string& path, FaultInjector* faults) {
    if (passStep(faults, "unlink", path) != Step::Go) return injected("cannot remove", path);
    // A file that is already gone counts as removed, which lets Pager::create clear a journal
    // without looking for one first.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return ioError("cannot remove", path, errno);
    return {};
}

Result<void> OsFile::syncDirectory(const std::string& path, FaultInjector* faults) {
    // The caller passes a file's path and its folder is synced, because a creation or removal is
    // recorded in the folder, not in the file.
    const std::string folder = folderOf(path);
    if (passStep(faults, "sync", folder) != Step::Go) return injected("cannot sync the folder", folder);
    int fd;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return ioError("cannot open the folder", folder, errno);
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    // Kept before close can overwrite it, since the test below depends on the error from fsync.
    const int err = errno;
    ::close(fd);
    // Some file systems cannot sync a directory at all; their renames are as durable as they get.
    if (rc != 0 && err != EINVAL && err != ENOTSUP) return ioError("cannot sync the folder", folder, err);
    return {};
}

}  // namespace jet
