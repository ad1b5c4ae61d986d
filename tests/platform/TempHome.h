// A test's own HOME (and nothing of the real one): a fresh folder, HOME pointed at it and the XDG
// variables cleared; removed again at the end. On Windows the folder is made under the temporary
// folder and HOME is set all the same (the program reads its own folders from the system there).
// Paths are UTF-8 with '/' on both systems, as the engine takes them.
#pragma once

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

class TempHome {
public:
    TempHome() {
#ifdef _WIN32
        const std::u8string temp = std::filesystem::temp_directory_path().generic_u8string();
        std::random_device random;
        for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
            std::string candidate(temp.begin(), temp.end());
            if (!candidate.empty() && candidate.back() != '/') candidate += '/';
            candidate += "corvalt-test-" + std::to_string(random());
            if (std::filesystem::create_directory(path(candidate))) root_ = candidate;
        }
        std::filesystem::create_directories(path(home()));
        _putenv_s("HOME", home().c_str());
#else
        char pattern[] = "/tmp/corvalt-test-XXXXXX";
        root_ = mkdtemp(pattern);
        std::filesystem::create_directories(home());
        setenv("HOME", home().c_str(), 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            unsetenv(name);
#endif
    }
    ~TempHome() {
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(path(root_), ignored);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& root() const { return root_; }
    std::string home() const { return root_ + "/home"; }

    // A file system path from a UTF-8 one, whatever code page the system uses for narrow names.
    static std::filesystem::path path(const std::string& utf8) {
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
    }
    static void writeFile(const std::string& file, const std::string& bytes) {
        std::filesystem::create_directories(path(file).parent_path());
        std::ofstream(path(file), std::ios::binary) << bytes;
    }
    static std::string readFile(const std::string& file) {
        std::ifstream in(path(file), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string root_;
};
