#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>


namespace platform {
namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::string nativePath(const Path& path) {
    std::string native = path.utf8();
    for (char& c : native)
        if (c == '\\') c = '/';
    return native;
}

bool fileExists(const Path& path) {
    std::string native = nativePath(path);
    struct stat st;
    // lstat: a link that leads nowhere (or in a circle) is something at the path, not nothing.
    return !native.empty() && ::lstat(native.c_str(), &st) == 0;
}

bool removeFile(const Path& path) {
    std::string native = nativePath(path);
    return !native.empty() && ::unlink(native.c_str()) == 0;
}

bool writeWholeFile(const Path& path, std::string_view bytes) {
    std::string native = nativePath(path);
    return !native.empty() && writeWholeNativeFile(native, bytes);
}

ReadFailure readFile(const Path& path, std::string& bytes, std::size_t limit) {
    std::string native = nativePath(path);
    if (native.empty()) return ReadFailure::Unreadable;
    return readNativeFile(native, bytes, limit);
}

namespace {

// Writes a synced temporary beside the target (same file system), then puts it in place: by
// rename, or by link when an existing file must win. A new file is the user's alone (the files the
// program writes hold its password hash, connection settings and user names); a file of this user
// that exists keeps the mode the user gave it. Whatever else stood at the path (a link, planted or
// not, or a stranger's file) lends it nothing: the rename replaces it with a file of 0600.
bool landWhole(const std::string& path, std::string_view bytes, bool replace) {
    std::random_device random;
    std::string temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(random());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st;
    if (replace && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        ::fchmod(fd, st.st_mode & 07777);
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = replace ? ::rename(temp.c_str(), path.c_str()) == 0 : ::link(temp.c_str(), path.c_str()) == 0;
    if (!ok || !replace) ::unlink(temp.c_str());
    if (!ok) return false;
    int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace

bool writeWholeNativeFile(const std::string& path, std::string_view bytes) { return landWhole(path, bytes, true); }

bool writeNewFile(const Path& path, std::string_view bytes) {
    std::string native = nativePath(path);
    return !native.empty() && landWhole(native, bytes, false);
}

ReadFailure readNativeFile(const std::string& path, std::string& bytes, std::size_t limit) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; what is opened is looked at before a
    // byte is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? ReadFailure::Missing : ReadFailure::Unreadable;
    struct stat st;
    ReadFailure failure = ReadFailure::None;
    if (::fstat(fd, &st) != 0)
        failure = ReadFailure::Unreadable;
    else if (!S_ISREG(st.st_mode))
        failure = ReadFailure::NotAFile;
    else if (static_cast<std::uint64_t>(st.st_size) > limit)
        failure = ReadFailure::TooLarge;
    std::string result;
    if (failure == ReadFailure::None) result.reserve(static_cast<std::size_t>(st.st_size));
    // The file may grow while it is read: never more than one byte past the limit.
    char buffer[65536];
    while (failure == ReadFailure::None) {
        std::size_t room = limit + 1 - result.size();
        ssize_t n = ::read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = ReadFailure::Unreadable;
        } else if (n == 0) {
            break;
        } else {
            result.append(buffer, static_cast<std::size_t>(n));
            if (result.size() > limit) failure = ReadFailure::TooLarge;
        }
    }
    ::close(fd);
    if (failure == ReadFailure::None) bytes = std::move(result);
    return failure;
}

bool readWholeNativeFile(const std::string& path, std::string& bytes) {
    return readNativeFile(path, bytes) == ReadFailure::None;
}

}  // namespace platform
