// The operating-system layer on POSIX systems: descriptors, reads and writes at explicit offsets, and
// whole-file advisory locks with flock.

#include "jet/OsFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <thread>

namespace jet {

namespace {

Error ioError(const std::string& what, const std::string& path, int err) {
    return makeError(Errc::Io, what + " " + path + ": " + std::strerror(err));
}

using Step = FaultInjector::Step;
constexpr auto passStep = FaultInjector::pass;
constexpr auto injected = FaultInjector::injected;

Result<void> writeAll(int fd, std::uint64_t offset, const std::uint8_t* p, std::size_t length,
                      const std::string& path) {
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, p, length, off_t(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return ioError("cannot write", path, errno);
        }
        if (n == 0) return ioError("cannot write", path, EIO);
        p += n;
        offset += std::uint64_t(n);
        length -= std::size_t(n);
    }
    return {};
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

Result<std::unique_ptr<OsFile>> OsFile::openWith(const std::string& path, int flags, FaultInjector* faults,
                                                 unsigned permissions) {
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer forever, before the check below
    // can refuse it. It is cleared again once the file is known to be a regular one.
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode_t(permissions));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT) return makeError(Errc::NotFound, "no file at " + path);
        if (errno == ELOOP && (flags & O_NOFOLLOW)) return makeError(Errc::Io, path + " is a symbolic link");
        if (errno == EEXIST) return makeError(Errc::Exists, "something is already at " + path);
        return ioError("cannot open", path, errno);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return ioError("cannot examine", path, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return makeError(Errc::Io, path + " is not a regular file");
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        return ioError("cannot open", path, err);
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

Result<std::unique_ptr<OsFile>> OsFile::replace(const std::string& path, FaultInjector* faults, unsigned permissions) {
    return openWith(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, faults, permissions);
}

OsFile::~OsFile() { ::close(fd_); }

Result<std::uint64_t> OsFile::size() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return ioError("cannot examine", path_, errno);
    return std::uint64_t(st.st_size);
}

Result<unsigned> OsFile::permissions() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return ioError("cannot examine", path_, errno);
    return unsigned(st.st_mode & 0777);
}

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
    if (faults_ && faults_->reads++ == faults_->failAtRead) {
        if (faults_->readErrno != 0) return ioError("cannot read", path_, faults_->readErrno);
        ask = length / 2;
    }
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(fd_, p + done, std::max<std::size_t>(std::min(ask, length - done), 1), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return ioError("cannot read", path_, errno);
        }
        if (n == 0) break;
        done += std::size_t(n);
        ask = length;
    }
    return done;
}

Result<void> OsFile::write(std::uint64_t offset, const void* data, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    switch (passStep(faults_, "write", path_)) {
        case Step::Go:
            return writeAll(fd_, offset, p, length, path_);
        case Step::FailHere:
            // A torn write: the first half reached the disk, the rest did not.
            (void)writeAll(fd_, offset, p, length / 2, path_);
            return injected(faults_, "cannot write", path_);
        case Step::Dead:
            break;
    }
    return injected(nullptr, "cannot write", path_);
}

Result<void> OsFile::sync() {
    if (passStep(faults_, "sync", path_) != Step::Go) return injected(faults_, "cannot sync", path_);
    while (::fsync(fd_) != 0) {
        if (errno != EINTR) return ioError("cannot sync", path_, errno);
    }
    return {};
}

Result<void> OsFile::truncate(std::uint64_t size) {
    if (passStep(faults_, "truncate", path_) != Step::Go) return injected(faults_, "cannot truncate", path_);
    while (::ftruncate(fd_, off_t(size)) != 0) {
        if (errno != EINTR) return ioError("cannot truncate", path_, errno);
    }
    return {};
}

Result<void> OsFile::lock(Lock kind, std::chrono::milliseconds wait) {
    const int operation = (kind == Lock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const auto start = std::chrono::steady_clock::now();
    auto deadline = start + wait;
    // A holder that keeps committing lets go between its transactions, but polling rarely lands in
    // that gap. So the wait gives up only on a holder that changed nothing for a whole period, and
    // on any holder after several periods.
    const auto lastDeadline = start + 6 * wait;
    std::uint64_t stamp = changeStamp();
    // Jitter keeps two waiting programs from polling in step with each other.
    thread_local std::minstd_rand jitter{std::random_device{}()};
    int pauseMs = 1;
    for (;;) {
        if (::flock(fd_, operation) == 0) return {};
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return ioError("cannot lock", path_, errno);
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            const std::uint64_t latest = changeStamp();
            if (latest == stamp || now >= lastDeadline)
                return makeError(Errc::Busy, "the database is locked by another program: " + path_);
            stamp = latest;
            deadline = std::min(now + wait, lastDeadline);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs + int(jitter() % unsigned(pauseMs + 1))));
        pauseMs = pauseMs < 16 ? pauseMs * 2 : 16;
    }
}

std::uint64_t OsFile::changeStamp() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return 0;
    return std::uint64_t(st.st_ctim.tv_sec) * 1000000000ull + std::uint64_t(st.st_ctim.tv_nsec) +
           std::uint64_t(st.st_size);
}

void OsFile::unlock() {
    while (::flock(fd_, LOCK_UN) != 0 && errno == EINTR) {
    }
}

Result<bool> OsFile::exists(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return true;
    if (errno == ENOENT) return false;
    return ioError("cannot examine", path, errno);
}

Result<void> OsFile::unlink(const std::string& path, FaultInjector* faults) {
    if (passStep(faults, "unlink", path) != Step::Go) return injected(faults, "cannot remove", path);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return ioError("cannot remove", path, errno);
    return {};
}

bool OsFile::folderWritable(const std::string& path) {
    return ::faccessat(AT_FDCWD, folderOf(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

Result<void> OsFile::syncDirectory(const std::string& path, FaultInjector* faults) {
    const std::string folder = folderOf(path);
    if (passStep(faults, "sync", folder) != Step::Go) return injected(faults, "cannot sync the folder", folder);
    int fd;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return ioError("cannot open the folder", folder, errno);
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    const int err = errno;
    ::close(fd);
    // Some file systems cannot sync a directory at all; their renames are as durable as they get.
    if (rc != 0 && err != EINVAL && err != ENOTSUP) return ioError("cannot sync the folder", folder, err);
    return {};
}

}  // namespace jet
