#include "Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "Utf.h"

namespace corvalt::mdb {
namespace {

// Why standard output lost something, the first time it did; empty while nothing was lost.
std::string lostBecause;
std::string lostNote;

// A Windows console shows UTF-8 only through its wide call (its code page would garble the
// bytes); a pipe or a file gets the bytes, as on Linux. False when the text did not all go out.
bool writeTo(std::FILE* stream, std::string_view text) {
#ifdef _WIN32
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        if (const std::optional<std::u16string> wide = fromUtf8(text)) {
            std::fflush(stream);
            DWORD written = 0;
            return WriteConsoleW(handle, wide->data(), static_cast<DWORD>(wide->size()), &written, nullptr) &&
                   written == wide->size();
        }
    }
#endif
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

void lose(const char* reason) {
    if (lostBecause.empty()) lostBecause = reason;
}

}  // namespace

void guardStandardStreams() {
#ifndef _WIN32
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Read-only: a write to it fails as one to the closed stream would. The lowest free number is
        // the one just found closed.
        const int standIn = open("/dev/null", O_RDONLY);
        if (standIn != fd && standIn != -1) close(standIn);
        if (fd == STDOUT_FILENO) lose("closed");
    }
#endif
}

void writeError(std::string_view text) {
    writeTo(stderr, text);
    std::fflush(stderr);
}

bool writeOut(std::string_view text) {
    if (!lostBecause.empty()) return false;
    errno = 0;
    if (!writeTo(stdout, text)) lose(errno != 0 ? std::strerror(errno) : "a write failed");
    return lostBecause.empty();
}

void sayWhenOutputLost(std::string note) { lostNote = std::move(note); }

std::optional<std::string> finishOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) lose(errno != 0 ? std::strerror(errno) : "a write failed");
    errno = 0;
    if (std::fclose(stdout) != 0) lose(errno != 0 ? std::strerror(errno) : "closing it failed");
    if (lostBecause.empty()) return std::nullopt;
    return lostNote.empty() ? lostBecause : lostBecause + "; " + lostNote;
}

}  // namespace corvalt::mdb
