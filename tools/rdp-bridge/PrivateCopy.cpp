/*
 * Writes the given bytes to a new file in a new temporary folder and deletes both again. folder_
 * and path_ record what exists on disk at the moment, and remove() works from them alone, so each
 * failed step in create() can call it to undo what was done.
 */
#include "PrivateCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace bridge {
namespace {

std::string baseFolder() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(name);
        struct stat info;
        if (value && value[0] == '/' && ::stat(value, &info) == 0 && S_ISDIR(info.st_mode)) return value;
    }
    return "/tmp";
}

// write() may take only part of the data: of 10 bytes it may store 6, and the loop goes on with
// the other 4. An interrupted call is repeated.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

PrivateCopy::~PrivateCopy() { remove(); }

bool PrivateCopy::create(std::string_view bytes) {
    remove();
    std::string pattern = baseFolder() + "/corvalt-rdp-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) return false;  // mode 0700
    folder_ = buffer.data();
    const std::string path = folder_ + "/connection.rdp";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        remove();
        return false;
    }
    path_ = path;
    // The mode given to open() is reduced by the umask, so fchmod sets it exactly, before any
    // content is written.
    const bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes);
    // close() comes first in the condition so that the descriptor is released even when writing
    // failed.
    if (::close(fd) != 0 || !ok) {
        remove();
        return false;
    }
    return true;
}

void PrivateCopy::remove() {
    // The file goes first, since rmdir only removes an empty folder. Clearing both strings makes a
    // second call do nothing.
    if (!path_.empty()) ::unlink(path_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
    path_.clear();
    folder_.clear();
}

}  // namespace bridge
