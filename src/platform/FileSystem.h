// Files named the Windows way: the logic builds paths (UTF-8, see Text.h) with backslashes; on
// Linux the adapter turns each '\' into '/' (no byte of a multi-byte UTF-8 character is 0x5C).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Text.h"

namespace platform {

// The path as the operating system's byte calls take it: '/' for '\' on Linux, as it is on Windows.
std::string nativePath(const Path& path);

bool fileExists(const Path& path);        // anything at the path, a folder or a dangling link included
bool removeFile(const Path& path);        // false when nothing was removed
// Lands whole or not at all: a temporary beside the target, fsync, rename, fsync of the folder.
// Never creates a missing folder. A new file gets mode 0600; an existing regular file of this user
// keeps its mode; a link or a stranger's file at the path is replaced by a new file of 0600 (the
// link's target is left untouched).
bool writeWholeFile(const Path& path, std::string_view bytes);

// Every whole-file read of the program goes through readFile: it opens regular files only (a FIFO
// would block the open, a device such as /dev/zero never ends) and reads at most kMostReadBytes.
// The files read whole are small text files the program or the client writes: "set.ini" (three
// short values), the client's "Default.rdp" (a few KiB of UTF-16), the registry store and the
// desktop's folder list. A mebibyte is hundreds of times the largest of them, and small enough to
// hold in memory at once.
inline constexpr std::size_t kMostReadBytes = std::size_t{1} << 20;
enum class ReadFailure {
    None,
    Missing,     // nothing at the path (or a folder on the way is missing)
    NotAFile,    // a folder, a FIFO, a device, a socket
    TooLarge,    // more than the limit
    Unreadable,  // no permission, an I/O error, a path that cannot be named
};
// `bytes` is set only on success.
ReadFailure readFile(const Path& path, std::string& bytes, std::size_t limit = kMostReadBytes);
ReadFailure readNativeFile(const std::string& path, std::string& bytes, std::size_t limit = kMostReadBytes);
// Like writeWholeFile, but only where nothing exists yet: an existing file (or one that appears
// meanwhile) is never replaced.
bool writeNewFile(const Path& path, std::string_view bytes);

// The same operations on a path that is already native (UTF-8).
bool writeWholeNativeFile(const std::string& path, std::string_view bytes);
bool readWholeNativeFile(const std::string& path, std::string& bytes);  // readNativeFile == None

}  // namespace platform
