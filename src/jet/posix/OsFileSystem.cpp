// The system calls under OsFile on POSIX systems: descriptors, reads and writes at explicit offsets,
// and whole-file advisory locks with flock.

#include "jet/OsFileSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace jet::os {

namespace {

int descriptor(Handle file) { return int(file); }

}  // namespace

// Only an existing file heeds `writable`; the other two openings are always read-write.
// `permissions` counts only when the call creates the file, and the process umask still trims it.
// Each failure after the open closes the descriptor, so an error leaves nothing for the caller to
// release.
Result<Handle> openFile(const std::string& path, Opening how, bool writable, unsigned permissions) {
    // O_EXCL also refuses a dangling symbolic link, so nothing at the path is ever followed.
    const int flags = how == Opening::New         ? O_RDWR | O_CREAT | O_EXCL
                      : how == Opening::Replacing ? O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW
                      : writable                  ? O_RDWR
                                                  : O_RDONLY;
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer forever, before the check below
    // can refuse it. It is cleared again once the file is known to be a regular one.
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode_t(permissions));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ENOENT also covers a missing folder along the path, so creating a file can end here too.
        if (errno == ENOENT) return makeError(Errc::NotFound, "no file at " + path);
        // Without O_NOFOLLOW, ELOOP means a chain of links that is too long or circular, which the
        // general error below reports.
        if (errno == ELOOP && (flags & O_NOFOLLOW)) return makeError(Errc::Io, path + " is a symbolic link");
        if (errno == EEXIST) return makeError(Errc::Exists, "something is already at " + path);
        return ioError("cannot open", path, errno);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // errno is saved first because close may overwrite it.
        const int err = errno;
        ::close(fd);
        return ioError("cannot examine", path, err);
    }
    // A directory can be opened read-only, so the open alone does not rule one out.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return makeError(Errc::Io, path + " is not a regular file");
    }
    // F_SETFL replaces the whole set of status flags, hence the read first and the removal of just
    // one bit.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        return ioError("cannot open", path, err);
    }
    return Handle(fd);
}

void closeFile(Handle file) { ::close(descriptor(file)); }

Result<std::uint64_t> querySize(Handle file, const std::string& path) {
    struct stat st;
    if (::fstat(descriptor(file), &st) != 0) return ioError("cannot examine", path, errno);
    return std::uint64_t(st.st_size);
}

Result<unsigned> queryPermissions(Handle file, const std::string& path) {
    struct stat st;
    if (::fstat(descriptor(file), &st) != 0) return ioError("cannot examine", path, errno);
    // The mask drops the file type and the set-id and sticky bits: 0100644 becomes 0644.
    return unsigned(st.st_mode & 0777);
}

// Change time in nanoseconds plus the size: 2 s, 5 ns and 4096 bytes give 2000004101. Stamps are
// fit only for comparing as equal or different, and 0 stands for a failed query.
std::uint64_t queryChangeStamp(Handle file) {
    struct stat st;
    if (::fstat(descriptor(file), &st) != 0) return 0;
    return std::uint64_t(st.st_ctim.tv_sec) * 1000000000ull + std::uint64_t(st.st_ctim.tv_nsec) +
           std::uint64_t(st.st_size);
}

// One successful pread may deliver less than `length`, and 0 at the end of the file, so a caller
// needing it all must go on from offset plus the count. Only an interrupted call is repeated here.
Result<std::size_t> readAt(Handle file, std::uint64_t offset, void* data, std::size_t length, const std::string& path) {
    for (;;) {
        const ssize_t n = ::pread(descriptor(file), data, length, off_t(offset));
        if (n >= 0) return std::size_t(n);
        if (errno != EINTR) return ioError("cannot read", path, errno);
    }
}

// As with reading, the count may fall short of `length`, and the rest is left to the caller.
Result<std::size_t> writeAt(Handle file, std::uint64_t offset, const void* data, std::size_t length,
                            const std::string& path) {
    for (;;) {
        const ssize_t n = ::pwrite(descriptor(file), data, length, off_t(offset));
        if (n >= 0) return std::size_t(n);
        if (errno != EINTR) return ioError("cannot write", path, errno);
    }
}

Result<void> syncFile(Handle file, const std::string& path) {
    while (::fsync(descriptor(file)) != 0) {
        if (errno != EINTR) return ioError("cannot sync", path, errno);
    }
    return {};
}

Result<void> truncateFile(Handle file, std::uint64_t size, const std::string& path) {
    while (::ftruncate(descriptor(file), off_t(size)) != 0) {
        if (errno != EINTR) return ioError("cannot truncate", path, errno);
    }
    return {};
}

// False means another holder is in the way; an error means the lock could not be tried. flock
// converts a held lock by dropping it first, so a failed conversion can leave this handle with no
// lock.
Result<bool> tryLock(Handle file, bool exclusive, const std::string& path) {
    const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (;;) {
        if (::flock(descriptor(file), operation) == 0) return true;
        if (errno == EWOULDBLOCK) return false;
        if (errno != EINTR) return ioError("cannot lock", path, errno);
    }
}

void unlockFile(Handle file) {
    while (::flock(descriptor(file), LOCK_UN) != 0 && errno == EINTR) {
    }
}

Result<bool> checkExists(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return true;
    if (errno == ENOENT) return false;
    return ioError("cannot examine", path, errno);
}

// A file already gone counts as removed, so repeating the call does no harm.
Result<void> removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return ioError("cannot remove", path, errno);
    return {};
}

// "a.mdb" gives ".", "/a.mdb" gives "/" and "/d/a.mdb" gives "/d".
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool canWriteFolder(const std::string& folder) {
    // Adding an entry takes both write and search permission; AT_EACCESS checks the effective
    // user, as a real open would.
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// A new, renamed or removed name lives in the folder, which syncing the file itself need not
// cover.
Result<void> syncFolder(const std::string& folder) {
    int fd;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return ioError("cannot open the folder", folder, errno);
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    // Taken before close can change it; it has meaning only when rc is not 0.
    const int err = errno;
    ::close(fd);
    // Some file systems cannot sync a directory at all; their renames are as durable as they get.
    if (rc != 0 && err != EINVAL && err != ENOTSUP) return ioError("cannot sync the folder", folder, err);
    return {};
}

}  // namespace jet::os
