// The operating-system layer on Windows: wide paths converted from UTF-8, one handle per open file
// shared for reading, writing and deletion (as a POSIX descriptor is), reads and writes at explicit
// offsets, and whole-file advisory locks built on byte-range locks.
#include <windows.h>

#include "jet/OsFile.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

namespace jet {

namespace {

// Windows byte-range locks are mandatory: a lock over the data would fail other programs' reads.
// The whole-file lock is one byte far past any data a database can hold, which nothing reads.
constexpr DWORD kLockOffsetHigh = DWORD{1} << 30;  // byte 2^62

std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(std::size_t(n - 1));
    return out;
}

std::string describe(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = n > 0 ? utf8(text) : std::string();
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return (message.empty() ? "error" : message) + " (" + std::to_string(error) + ")";
}

Error winError(const std::string& what, const std::string& path, DWORD error) {
    return makeError(Errc::Io, what + " " + path + ": " + describe(error));
}

Error ioError(const std::string& what, const std::string& path, int err) {
    return makeError(Errc::Io, what + " " + path + ": " + std::strerror(err));
}

using Step = FaultInjector::Step;
constexpr auto passStep = FaultInjector::pass;
constexpr auto injected = FaultInjector::injected;

// The wide form of a UTF-8 path; empty when it is not valid UTF-8.
std::wstring widePath(const std::string& path) {
    if (path.empty() || path.size() > 32767) return {};
    const int size = int(path.size());
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(std::size_t(n), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, out.data(), n) != n) return {};
    return out;
}

Error badName(const std::string& path) { return makeError(Errc::Io, "cannot name " + path + " on this system"); }

OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED o{};
    o.Offset = DWORD(offset & 0xFFFFFFFFu);
    o.OffsetHigh = DWORD(offset >> 32);
    return o;
}

constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

Result<void> writeAll(HANDLE h, std::uint64_t offset, const std::uint8_t* p, std::size_t length,
                      const std::string& path) {
    while (length > 0) {
        OVERLAPPED where = at(offset);
        DWORD written = 0;
        if (!WriteFile(h, p, DWORD(std::min(length, kMostPerCall)), &written, &where))
            return winError("cannot write", path, GetLastError());
        if (written == 0) return ioError("cannot write", path, EIO);
        p += written;
        offset += written;
        length -= written;
    }
    return {};
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    std::string folder = path.substr(0, slash);
    // "C:\x" is in "C:\", not in "C:" (the drive's current folder); "\x" is in "\".
    if (folder.empty() || folder.back() == ':') folder += path[slash];
    return folder;
}

}  // namespace

Result<std::unique_ptr<OsFile>> OsFile::openWith(const std::string& path, Opening how, bool writable,
                                                 FaultInjector* faults) {
    const std::wstring wide = widePath(path);
    if (wide.empty()) return badName(path);
    const DWORD disposition = how == Opening::Existing ? OPEN_EXISTING : how == Opening::New ? CREATE_NEW : OPEN_ALWAYS;
    // Replacing never goes through a link at the path: the link itself is opened, then refused.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (how == Opening::Replacing ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE h =
        CreateFileW(wide.c_str(), GENERIC_READ | (writable ? GENERIC_WRITE : 0),
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return makeError(Errc::NotFound, "no file at " + path);
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            return makeError(Errc::Exists, "something is already at " + path);
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return makeError(Errc::Io, path + " is not a regular file");
        return winError("cannot open", path, error);
    }
    const bool existed = how == Opening::Replacing && GetLastError() == ERROR_ALREADY_EXISTS;
    std::unique_ptr<OsFile> file(new OsFile(h, path, faults));
    // A device ("NUL", "CON") or a pipe opens like a file, and reading one may never end.
    if (GetFileType(h) != FILE_TYPE_DISK) return makeError(Errc::Io, path + " is not a regular file");
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return winError("cannot examine", path, GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return makeError(Errc::Io, path + " is not a regular file");
    if (how == Opening::Replacing) {
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return makeError(Errc::Io, path + " is a symbolic link");
        if (existed) {
            FILE_END_OF_FILE_INFO end{};
            if (!SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end))
                return winError("cannot empty", path, GetLastError());
        }
    }
    return file;
}

Result<std::unique_ptr<OsFile>> OsFile::open(const std::string& path, bool writable, FaultInjector* faults) {
    return openWith(path, Opening::Existing, writable, faults);
}

Result<std::unique_ptr<OsFile>> OsFile::create(const std::string& path, FaultInjector* faults) {
    return openWith(path, Opening::New, true, faults);
}

// The permission bits have no counterpart: a new file takes the access rules of its folder.
Result<std::unique_ptr<OsFile>> OsFile::replace(const std::string& path, FaultInjector* faults, unsigned) {
    return openWith(path, Opening::Replacing, true, faults);
}

OsFile::~OsFile() { CloseHandle(handle_); }

Result<std::uint64_t> OsFile::size() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) return winError("cannot examine", path_, GetLastError());
    return std::uint64_t(size.QuadPart);
}

// What the pager asks for to give its journal the database's readers: a read-only file reads as
// such, any other as readable and writable by its owner.
Result<unsigned> OsFile::permissions() const {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_, &info)) return winError("cannot examine", path_, GetLastError());
    return (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444u : 0644u;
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
        OVERLAPPED where = at(offset + done);
        DWORD got = 0;
        const std::size_t chunk = std::max<std::size_t>(std::min({ask, length - done, kMostPerCall}), 1);
        if (!ReadFile(handle_, p + done, DWORD(chunk), &got, &where)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF) break;
            return winError("cannot read", path_, error);
        }
        if (got == 0) break;
        done += got;
        ask = length;
    }
    return done;
}

Result<void> OsFile::write(std::uint64_t offset, const void* data, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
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
    if (!FlushFileBuffers(handle_)) return winError("cannot sync", path_, GetLastError());
    return {};
}

Result<void> OsFile::truncate(std::uint64_t size) {
    if (passStep(faults_, "truncate", path_) != Step::Go) return injected(faults_, "cannot truncate", path_);
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = LONGLONG(size);
    if (!SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end))
        return winError("cannot truncate", path_, GetLastError());
    return {};
}

Result<void> OsFile::lock(Lock kind, std::chrono::milliseconds wait) {
    const Held wanted = kind == Lock::Exclusive ? Held::Exclusive : Held::Shared;
    if (held_ == wanted) return {};
    // A converted lock is let go of first, as flock does: the caller checks afresh afterwards.
    unlock();
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (kind == Lock::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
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
        OVERLAPPED where = at(std::uint64_t(kLockOffsetHigh) << 32);
        if (LockFileEx(handle_, flags, 0, 1, 0, &where)) {
            held_ = wanted;
            return {};
        }
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) return winError("cannot lock", path_, error);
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
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_, &info)) return 0;
    const std::uint64_t written =
        (std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    return written + ((std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
}

void OsFile::unlock() {
    if (held_ == Held::None) return;
    OVERLAPPED where = at(std::uint64_t(kLockOffsetHigh) << 32);
    UnlockFileEx(handle_, 0, 1, 0, &where);
    held_ = Held::None;
}

Result<bool> OsFile::exists(const std::string& path) {
    const std::wstring wide = widePath(path);
    if (wide.empty()) return badName(path);
    if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    return winError("cannot examine", path, error);
}

Result<void> OsFile::unlink(const std::string& path, FaultInjector* faults) {
    if (passStep(faults, "unlink", path) != Step::Go) return injected(faults, "cannot remove", path);
    const std::wstring wide = widePath(path);
    if (wide.empty()) return badName(path);
    if (!DeleteFileW(wide.c_str())) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return winError("cannot remove", path, error);
    }
    return {};
}

// Access rules on Windows are lists, not bits: the one sure answer is to create and remove a file.
bool OsFile::folderWritable(const std::string& path) {
    thread_local std::minstd_rand random{std::random_device{}()};
    const std::string folder = folderOf(path);
    const std::string separator = folder.back() == '/' || folder.back() == '\\' ? "" : "\\";
    const std::wstring probe = widePath(folder + separator + ".probe-" + std::to_string(GetCurrentProcessId()) + "-" +
                                        std::to_string(random()));
    if (probe.empty()) return false;
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// Nothing to do past the fault step: NTFS journals its metadata, so a creation or a removal is
// durable once the volume's log is, and the one move that must be (a whole-file write) asks for
// that itself with MOVEFILE_WRITE_THROUGH. A folder cannot be flushed like a file either.
Result<void> OsFile::syncDirectory(const std::string& path, FaultInjector* faults) {
    const std::string folder = folderOf(path);
    if (passStep(faults, "sync", folder) != Step::Go) return injected(faults, "cannot sync the folder", folder);
    return {};
}

}  // namespace jet
