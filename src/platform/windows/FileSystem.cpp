// Files on Windows: the program's UTF-8 paths go as they are to the engine and the other adapters
// (Windows takes backslashes), and as UTF-16 to the wide calls.
#include <windows.h>

#include "platform/FileSystem.h"

#include <random>
#include <string>

#include "platform/Codepage.h"

namespace platform {
namespace {

// The wide form of a UTF-8 path; empty when the path is empty or not valid UTF-8.
std::wstring widePath(const std::string& path) {
    if (path.empty() || !isValidUtf8(path)) return {};
    const std::u16string units = utf8ToUtf16(path);
    return std::wstring(units.begin(), units.end());
}

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (valid()) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    bool close() {
        const bool ok = CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

bool writeAll(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// Writes a flushed temporary beside the target (same volume), then moves it into place: over the
// target, or only where nothing is (a move without MOVEFILE_REPLACE_EXISTING never replaces, even a
// file that appears meanwhile). MOVEFILE_WRITE_THROUGH returns once the move is on the disk.
bool landWhole(const std::string& path, std::string_view bytes, bool replace) {
    std::random_device random;
    const std::wstring target = widePath(path);
    const std::wstring temp =
        widePath(path + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(random()));
    if (target.empty() || temp.empty()) return false;
    Handle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    bool ok = writeAll(file.get(), bytes) && FlushFileBuffers(file.get());
    ok = file.close() && ok;
    if (ok)
        ok = MoveFileExW(temp.c_str(), target.c_str(),
                         MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0)) != 0;
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}

}  // namespace

std::string nativePath(const Path& path) { return path.utf8(); }

bool fileExists(const Path& path) {
    const std::wstring wide = widePath(nativePath(path));
    return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool removeFile(const Path& path) {
    const std::wstring wide = widePath(nativePath(path));
    return !wide.empty() && DeleteFileW(wide.c_str()) != 0;
}

bool writeWholeFile(const Path& path, std::string_view bytes) {
    const std::string native = nativePath(path);
    return !native.empty() && landWhole(native, bytes, true);
}

bool writeNewFile(const Path& path, std::string_view bytes) {
    const std::string native = nativePath(path);
    return !native.empty() && landWhole(native, bytes, false);
}

bool writeWholeNativeFile(const std::string& path, std::string_view bytes) { return landWhole(path, bytes, true); }

ReadFailure readFile(const Path& path, std::string& bytes, std::size_t limit) {
    const std::string native = nativePath(path);
    if (native.empty()) return ReadFailure::Unreadable;
    return readNativeFile(native, bytes, limit);
}

ReadFailure readNativeFile(const std::string& path, std::string& bytes, std::size_t limit) {
    const std::wstring wide = widePath(path);
    if (wide.empty()) return ReadFailure::Unreadable;
    Handle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return ReadFailure::Missing;
        // A folder cannot be opened as a file at all.
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return ReadFailure::NotAFile;
        return ReadFailure::Unreadable;
    }
    // A device ("NUL", "CON", a serial port) or a pipe opens like a file; none is one.
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return ReadFailure::NotAFile;
    if (!GetFileInformationByHandle(file.get(), &info)) return ReadFailure::Unreadable;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ReadFailure::NotAFile;
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > limit) return ReadFailure::TooLarge;
    std::string result;
    result.reserve(static_cast<std::size_t>(size));
    // The file may grow while it is read: never more than one byte past the limit.
    char buffer[65536];
    for (;;) {
        const std::size_t room = limit + 1 - result.size();
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, static_cast<DWORD>(room < sizeof buffer ? room : sizeof buffer), &got,
                      nullptr))
            return ReadFailure::Unreadable;
        if (got == 0) break;
        result.append(buffer, got);
        if (result.size() > limit) return ReadFailure::TooLarge;
    }
    bytes = std::move(result);
    return ReadFailure::None;
}

bool readWholeNativeFile(const std::string& path, std::string& bytes) {
    return readNativeFile(path, bytes) == ReadFailure::None;
}

}  // namespace platform
