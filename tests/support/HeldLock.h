// Another program's hold on the host database: the exclusive lock of an open file of our own,
// taken as the engine takes its locks (flock(2) on POSIX, LockFileEx on Windows). The engine's
// locks, taken through files of their own, wait for it as they would for another process.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "jet/OsFile.h"

class HeldLock {
public:
    explicit HeldLock(const std::string& path) {
        auto opened = jet::OsFile::open(path, true, nullptr);
        if (!opened) return;
        file_ = std::move(*opened);
        held_ = file_->lock(jet::OsFile::Lock::Exclusive, std::chrono::milliseconds(0)).ok();
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool held() const { return held_; }
    void release() {
        file_.reset();
        held_ = false;
    }

private:
    std::unique_ptr<jet::OsFile> file_;
    bool held_ = false;
};
