/*
 * Helpers that let tests work on disposable files. A temporary directory lives as long as its
 * TempDir object, and copyFixture places a writable copy of a fixture inside it. The other helpers
 * move raw bytes to and from disk, build paged files through Pager and convert UTF-16 text.
 */
#include "support/FixtureFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace jet::testing {

std::string fixture(const std::string& name) { return std::string(CORVALT_FIXTURES_DIR) + "/" + name; }

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "corvalt-jet-XXXXXX").string();
    // mkdtemp replaces the trailing X characters in place, so it needs a mutable buffer, and path_
    // is taken only afterwards.
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string copyFixture(const TempDir& dir, const std::string& name) {
    std::string target = dir.file(std::filesystem::path(name).filename().string());
    std::filesystem::copy_file(fixture(name), target, std::filesystem::copy_options::overwrite_existing);
    // copy_file carries over the permissions, so a read-only fixture would yield a copy that tests
    // could not modify.
    std::filesystem::permissions(target, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    return target;
}

// A failed ASSERT returns only from this function; the caller keeps running unless it checks for
// fatal failures.
void writePages(const std::string& path, const std::vector<Page>& pages) {
    auto pager = Pager::create(path);
    ASSERT_TRUE(pager) << pager.error().message;
    ASSERT_TRUE((*pager)->begin());
    for (const Page& content : pages) {
        auto number = (*pager)->appendPage();
        ASSERT_TRUE(number) << number.error().message;
        auto bytes = (*pager)->modify(*number);
        ASSERT_TRUE(bytes);
        std::copy(content.begin(), content.end(), *bytes);
    }
    auto committed = (*pager)->commit();
    ASSERT_TRUE(committed) << committed.error().message;
}

std::string utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // For example, 0xE9 becomes 0xC3 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace jet::testing
