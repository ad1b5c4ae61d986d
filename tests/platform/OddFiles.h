// Things at a file's path that a whole-file read must refuse at once: a FIFO (its open waits for a
// writer), a link to /dev/zero (never ends), a folder, and a regular file one byte past the limit
// that starts like the real file. And a way to call the program on them that only a hang fails.
// Windows has neither FIFOs nor /dev/zero at a path: there only the folder and the oversize file.
#pragma once

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "TempHome.h"
#include "platform/FileSystem.h"

enum class OddFile { Fifo, DevZero, Folder, Oversize };

struct OddFileCase {
    const char* what;
    OddFile kind;
};

inline const OddFileCase kOddFiles[] = {
#ifndef _WIN32
    {"FIFO", OddFile::Fifo},
    {"link to /dev/zero", OddFile::DevZero},
#endif
    {"folder", OddFile::Folder},
    {"one byte past the limit", OddFile::Oversize},
};

// `head`: what an oversize file starts with (the real contents, then padding).
inline void makeOddFile(OddFile kind, const std::string& path, const std::string& head = {}) {
    const std::filesystem::path at = TempHome::path(path);
    std::filesystem::remove_all(at);
    std::filesystem::create_directories(at.parent_path());
    switch (kind) {
#ifndef _WIN32
        case OddFile::Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case OddFile::DevZero:
            ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
            break;
#else
        case OddFile::Fifo:
        case OddFile::DevZero:
            FAIL() << "not made on Windows";
#endif
        case OddFile::Folder:
            ASSERT_TRUE(std::filesystem::create_directory(at));
            break;
        case OddFile::Oversize: {
            std::string bytes = head;
            bytes.resize(platform::kMostReadBytes + 1, ';');
            std::ofstream(at, std::ios::binary) << bytes;
            break;
        }
    }
}

// The odd thing is still there, as it was: nothing replaced it.
inline bool oddFileStays(OddFile kind, const std::string& path) {
    const std::filesystem::path at = TempHome::path(path);
    std::error_code error;
    const std::filesystem::file_status st = std::filesystem::symlink_status(at, error);
    if (error) return false;
    switch (kind) {
        case OddFile::Fifo:
            return std::filesystem::is_fifo(st);
        case OddFile::DevZero:
            return std::filesystem::is_symlink(st);
        case OddFile::Folder:
            return std::filesystem::is_directory(st);
        case OddFile::Oversize:
            return std::filesystem::is_regular_file(st) &&
                   std::filesystem::file_size(at, error) == platform::kMostReadBytes + 1 && !error;
    }
    return false;
}

// Runs `call` and gives its result. A call still running after a minute can only be hanging (on a
// FIFO's open, say): the test program then fails at once instead of waiting for ever.
template <class Call>
auto finishesPromptly(const char* what, Call call) -> decltype(call()) {
    std::packaged_task<decltype(call())()> task(std::move(call));
    auto result = task.get_future();
    std::thread worker(std::move(task));
    if (result.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        std::fprintf(stderr, "%s: still running after a minute\n", what);
        std::_Exit(1);
    }
    worker.join();
    return result.get();
}
