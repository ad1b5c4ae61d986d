// The system calls under OsFile on Windows: wide paths converted from UTF-8, one handle per open
// file shared for reading, writing and deletion (as a POSIX descriptor is), reads and writes at
// explicit offsets, and whole-file advisory locks built on byte-range locks.
#include <windows.h>

#include "jet/OsFileSystem.h"

#include <algorithm>
#include <random>

namespace jet::os {

namespace {

// Windows byte-range locks are mandatory: a lock over the data would fail other programs' reads.
// The whole-file lock is one byte far past any data a database can hold, which nothing reads.
constexpr DWORD kLockOffsetHigh = DWORD{1} << 30;  // byte 2^62

HANDLE native(Handle file) { return reinterpret_cast<HANDLE>(file); }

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

// Checks a handle just opened, which it closes when it refuses it.
Result<Handle> checkOpened(HANDLE h, const std::string& path, Opening how, bool existed) {
    auto refuse = [h](Error error) {
        CloseHandle(h);
        return error;
    };
    // A device ("NUL", "CON") or a pipe opens like a file, and reading one may never end.
    if (GetFileType(h) != FILE_TYPE_DISK) return refuse(makeError(Errc::Io, path + " is not a regular file"));
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return refuse(winError("cannot examine", path, GetLastError()));
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return refuse(makeError(Errc::Io, path + " is not a regular file"));
    if (how == Opening::Replacing) {
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return refuse(makeError(Errc::Io, path + " is a symbolic link"));
        if (existed) {
            FILE_END_OF_FILE_INFO end{};
            if (!SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end))
                return refuse(winError("cannot empty", path, GetLastError()));
        }
    }
    return reinterpret_cast<Handle>(h);
}

}  // namespace

// The permission bits have no counterpart: a new file takes the access rules of its folder.
Result<Handle> openFile(const std::string& path, Opening how, bool writable, unsigned) {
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
    return checkOpened(h, path, how, existed);
}

void closeFile(Handle file) { CloseHandle(native(file)); }

Result<std::uint64_t> querySize(Handle file, const std::string& path) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(native(file), &size)) return winError("cannot examine", path, GetLastError());
    return std::uint64_t(size.QuadPart);
}

// What the pager asks for to give its journal the database's readers: a read-only file reads as
// such, any other as readable and writable by its owner.
Result<unsigned> queryPermissions(Handle file, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(native(file), &info)) return winError("cannot examine", path, GetLastError());
    return (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444u : 0644u;
}

std::uint64_t queryChangeStamp(Handle file) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(native(file), &info)) return 0;
    const std::uint64_t written =
        (std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    return written + ((std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
}

Result<std::size_t> readAt(Handle file, std::uint64_t offset, void* data, std::size_t length, const std::string& path) {
    OVERLAPPED where = at(offset);
    DWORD got = 0;
    if (!ReadFile(native(file), data, DWORD(std::min(length, kMostPerCall)), &got, &where)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF) return std::size_t{0};
        return winError("cannot read", path, error);
    }
    return std::size_t(got);
}

Result<std::size_t> writeAt(Handle file, std::uint64_t offset, const void* data, std::size_t length,
                            const std::string& path) {
    OVERLAPPED where = at(offset);
    DWORD written = 0;
    if (!WriteFile(native(file), data, DWORD(std::min(length, kMostPerCall)), &written, &where))
        return winError("cannot write", path, GetLastError());
    return std::size_t(written);
}

Result<void> syncFile(Handle file, const std::string& path) {
    if (!FlushFileBuffers(native(file))) return winError("cannot sync", path, GetLastError());
    return {};
}

Result<void> truncateFile(Handle file, std::uint64_t size, const std::string& path) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = LONGLONG(size);
    if (!SetFileInformationByHandle(native(file), FileEndOfFileInfo, &end, sizeof end))
        return winError("cannot truncate", path, GetLastError());
    return {};
}

Result<bool> tryLock(Handle file, bool exclusive, const std::string& path) {
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    OVERLAPPED where = at(std::uint64_t(kLockOffsetHigh) << 32);
    if (LockFileEx(native(file), flags, 0, 1, 0, &where)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return false;
    return winError("cannot lock", path, error);
}

void unlockFile(Handle file) {
    OVERLAPPED where = at(std::uint64_t(kLockOffsetHigh) << 32);
    UnlockFileEx(native(file), 0, 1, 0, &where);
}

Result<bool> checkExists(const std::string& path) {
    const std::wstring wide = widePath(path);
    if (wide.empty()) return badName(path);
    if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    return winError("cannot examine", path, error);
}

Result<void> removeFile(const std::string& path) {
    const std::wstring wide = widePath(path);
    if (wide.empty()) return badName(path);
    if (!DeleteFileW(wide.c_str())) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return winError("cannot remove", path, error);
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

// Access rules on Windows are lists, not bits: the one sure answer is to create and remove a file.
bool canWriteFolder(const std::string& folder) {
    thread_local std::minstd_rand random{std::random_device{}()};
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

// Nothing to do: NTFS journals its metadata, so a creation or a removal is durable once the
// volume's log is, and the one move that must be (a whole-file write) asks for that itself with
// MOVEFILE_WRITE_THROUGH. A folder cannot be flushed like a file either.
Result<void> syncFolder(const std::string&) { return {}; }

}  // namespace jet::os
