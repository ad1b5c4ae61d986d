// Things at a file's path that a whole-file read must refuse at once: a FIFO (its open waits for a
// writer), a link to /dev/zero (never ends), a folder, and a regular file one byte past the limit
// that starts like the real file. And a way to call the program on them that only a hang fails.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/FileSystem.h"

enum class OddFile { Fifo, DevZero, Folder, Oversize };

struct OddFileCase {
    const char* what;
    OddFile kind;
};

inline const OddFileCase kOddFiles[] = {
    {"FIFO", OddFile::Fifo},
    {"link to /dev/zero", OddFile::DevZero},
    {"folder", OddFile::Folder},
    {"one byte past the limit", OddFile::Oversize},
};

// `head`: what an oversize file starts with (the real contents, then padding).
inline void makeOddFile(OddFile kind, const std::string& path, const std::string& head = {}) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    switch (kind) {
        case OddFile::Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case OddFile::DevZero:
            ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
            break;
        case OddFile::Folder:
            ASSERT_TRUE(std::filesystem::create_directory(path));
            break;
        case OddFile::Oversize: {
            std::string bytes = head;
            bytes.resize(platform::kMostReadBytes + 1, ';');
            std::ofstream(path, std::ios::binary) << bytes;
            break;
        }
    }
}

// The odd thing is still there, as it was: nothing replaced it.
inline bool oddFileStays(OddFile kind, const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    switch (kind) {
        case OddFile::Fifo:
            return S_ISFIFO(st.st_mode);
        case OddFile::DevZero:
            return S_ISLNK(st.st_mode);
        case OddFile::Folder:
            return S_ISDIR(st.st_mode);
        case OddFile::Oversize:
            return S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) == platform::kMostReadBytes + 1;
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
