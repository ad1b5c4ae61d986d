// Every user table of every Jet 4 fixture, and files our own writer makes, read the same through
// corvalt-mdb, mdbtools' mdb-json and mdb-reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ToolTestSupport.h"
#include "jet/Database.h"
#include "support/Interop.h"

using namespace corvalt::tooltest;

namespace {

// None without the folder (the CTest fixture jet_files says it is missing): a throw here would end
// the program before it could list its tests, and the build lists them.
std::vector<std::string> fixtureFiles() {
    std::vector<std::string> files;
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(CORVALT_FIXTURES_DIR, missing))
        if (entry.is_regular_file() && entry.path().extension() == ".mdb") files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    return files;
}

class FixtureInterop : public testing::TestWithParam<std::string> {};

TEST_P(FixtureInterop, ThreeReadersAgree) {
    const std::string name = GetParam();
    const std::string password = name == "V2000_with-password.mdb" ? "password" : "";
    auto result = jet::interop::compareWithReaders(fixture(name), password);
    EXPECT_TRUE(result.agree) << result.report;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureInterop, testing::ValuesIn(fixtureFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string id = info.param;
                             for (char& c : id)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return id;
                         });

// Rows that stress our writer where readers are most likely to differ: Chinese text, text that
// cannot be compressed, empty strings next to NULLs, memos inline, in one long-value row and chained.
std::vector<std::vector<jet::NamedValue>> awkwardRows() {
    std::u16string longMemo;
    for (int i = 0; i < 5000; ++i) longMemo += char16_t(u'主' + i % 50);
    std::u16string asciiMemo(3000, u'a');
    return {
        {{u"Host", std::u16string(u"127.0.0.1")}, {u"Abstract", std::u16string(u"本机测试")}, {u"Remarks", longMemo}},
        {{u"Host", std::u16string(u"")}, {u"Account", std::u16string(u"Ä ö ü ß")}, {u"Remarks", std::u16string(u"")}},
        {{u"Host", std::u16string(u"::1")}, {u"Remarks", asciiMemo}, {u"Port", std::u16string(u"3389")}},
        {{u"Abstract", std::u16string(u"tab\there \"quoted\" \\ back")}, {u"Remarks", std::u16string(u"短")}},
        {},
    };
}

TEST(WrittenInterop, NewDatabaseWithAwkwardRowsReadsTheSameEverywhere) {
    TempDir dir;
    const std::string db = dir.file("hosts.mdb");
    ASSERT_TRUE(jet::Database::create(db));
    {
        auto opened = jet::Database::open(db);
        ASSERT_TRUE(opened) << opened.error().message;
        auto ids = (*opened)->insertRows(u"RD", awkwardRows());
        ASSERT_TRUE(ids) << ids.error().message;
    }
    auto result = jet::interop::compareWithReaders(db);
    EXPECT_TRUE(result.agree) << result.report;
}

TEST(WrittenInterop, AfterDeletesAndMoreInsertsStillTheSame) {
    TempDir dir;
    const std::string db = dir.file("hosts.mdb");
    ASSERT_TRUE(jet::Database::create(db));
    {
        auto opened = jet::Database::open(db);
        ASSERT_TRUE(opened) << opened.error().message;
        auto& database = **opened;
        for (int round = 0; round < 3; ++round) ASSERT_TRUE(database.insertRows(u"RD", awkwardRows()));
        for (int id : {1, 2, 7, 15}) ASSERT_TRUE(database.deleteRow(u"RD", id)) << id;
        ASSERT_TRUE(database.insertRow(u"RD", {{u"Host", std::u16string(u"127.0.0.9")}}));
    }
    auto result = jet::interop::compareWithReaders(db);
    EXPECT_TRUE(result.agree) << result.report;
}

}  // namespace
