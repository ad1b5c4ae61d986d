// The system calls under OsFile, one file each in posix/ and windows/. They do only what the system
// does differently; OsFile.cpp keeps the rest (fault injection, whole-buffer loops, lock waits).
// Each call is made once, retried only where the system asks for it (EINTR); errors name `path`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Result.h"

namespace jet::os {

// What OsFile keeps of an open file: a descriptor, or a HANDLE.
using Handle = std::intptr_t;

enum class Opening {
    Existing,   // the file must be there
    New,        // nothing may be there
    Replacing,  // created, or emptied; never through a symbolic link
};

// Errc::NotFound, Errc::Exists, or Errc::Io (for anything that is not a regular file too), as
// OsFile::open, create and replace say. `permissions` are the rwx bits a new file gets.
Result<Handle> openFile(const std::string& path, Opening how, bool writable, unsigned permissions);
void closeFile(Handle file);

Result<std::uint64_t> querySize(Handle file, const std::string& path);
Result<unsigned> queryPermissions(Handle file, const std::string& path);
// A number that moves whenever the file is written; 0 when the system cannot tell.
std::uint64_t queryChangeStamp(Handle file);

// Read or write some of `length` bytes (at least one) at `offset`, and say how many; a read
// returns 0 at the end of the file.
Result<std::size_t> readAt(Handle file, std::uint64_t offset, void* data, std::size_t length, const std::string& path);
Result<std::size_t> writeAt(Handle file, std::uint64_t offset, const void* data, std::size_t length,
                            const std::string& path);
Result<void> syncFile(Handle file, const std::string& path);
Result<void> truncateFile(Handle file, std::uint64_t size, const std::string& path);

// Takes the whole-file lock without waiting: false when another open file holds it. The file holds
// no lock when this is called.
Result<bool> tryLock(Handle file, bool exclusive, const std::string& path);
void unlockFile(Handle file);

Result<bool> checkExists(const std::string& path);
// Nothing at the path is no failure.
Result<void> removeFile(const std::string& path);
// The folder that holds `path`, as the system names it.
std::string folderOf(const std::string& path);
bool canWriteFolder(const std::string& folder);
Result<void> syncFolder(const std::string& folder);

// The error of a failed call that set errno (or of an injected fault that names one).
Error ioError(const std::string& what, const std::string& path, int err);

}  // namespace jet::os
