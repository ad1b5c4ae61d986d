// Fixture paths, private copies to damage, and a small file-builder for hand-made pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/Pager.h"

namespace jet::testing {

// Path of a file in the shared fixture folder (read in place, never written).
std::string fixture(const std::string& name);

// A fresh temporary folder, removed with everything in it at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<std::uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Copies fixture `name` into `dir` and returns the copy's path.
std::string copyFixture(const TempDir& dir, const std::string& name);

// Writes a file made of exactly these pages (page 0 included) through the Pager.
void writePages(const std::string& path, const std::vector<Page>& pages);

std::string utf8(const std::u16string& text);

}  // namespace jet::testing
