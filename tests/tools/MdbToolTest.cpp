// corvalt-mdb as a user runs it: arguments, standard input, output and exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ToolTestSupport.h"
#include "jet/Bytes.h"
#include "jet/Format.h"
#include "support/Interop.h"

using jet::interop::runTool;
using namespace corvalt::tooltest;

namespace {

constexpr int kUsage = 1, kRefused = 2, kFaults = 3;

// Every failure is one plain line on stderr, and nothing on stdout.
void expectOneLineFailure(const jet::interop::Run& run, int code) {
    EXPECT_EQ(run.exitCode, code) << run.err;
    auto errLines = lines(run.err);
    ASSERT_FALSE(errLines.empty());
    EXPECT_EQ(errLines.back().rfind("corvalt-mdb: ", 0), 0u) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

TEST(MdbTool, BadUsageExitsOne) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"bogus"},
        {"tables"},
        {"tables", "a.mdb", "extra"},
        {"export", "a.mdb"},
        {"create"},
        {"insert", "a.mdb"},
        {"insert", "a.mdb", "RD", "NoEqualsSign"},
        {"insert", "a.mdb", "RD", "=value"},
        {"delete", "a.mdb", "RD"},
        {"delete", "a.mdb", "RD", "1x"},
        {"update", "a.mdb", "RD", "1"},
        {"update", "a.mdb", "RD", "x", "Host=a"},
        {"update", "a.mdb", "RD", "1", "NoEqualsSign"},
        {"check"},
        {"--password-stdin"},
        {"tables", "--password-stdin", "a.mdb"},  // the option goes before the command
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        expectOneLineFailure(runTool(args), kUsage);
    }
}

// Asked for, help and version are the output, not a failure: stdout, exit 0, nothing on stderr.
TEST(MdbTool, HelpAndVersionGoToStandardOutput) {
    const auto version = runTool({"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "corvalt-mdb 1.00\n");
    EXPECT_TRUE(version.err.empty()) << version.err;

    const auto help = runTool({"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_TRUE(help.err.empty()) << help.err;
    ASSERT_EQ(help.out.rfind("usage: corvalt-mdb ", 0), 0u) << help.out;
    // The README shows the same text, indented as a code block.
    std::string shown;
    for (const auto& line : lines(help.out)) shown += (line.empty() ? "" : "    " + line) + "\n";
    EXPECT_NE(readBytes(std::string(CORVALT_SOURCE_DIR) + "/README.md").find(shown), std::string::npos)
        << "README.md does not show:\n"
        << shown;
    // Bad usage shows the same usage, on stderr.
    const auto bad = runTool({"bogus"});
    EXPECT_EQ(bad.err.rfind(help.out, 0), 0u) << bad.err;
}

TEST(MdbTool, MissingAndForeignFilesAreRefused) {
    TempDir dir;
    const std::vector<std::string> files = {dir.file("missing.mdb"), fixture("reject/testV1997.mdb"),
                                            fixture("reject/testV2007.accdb"), fixture("reject/db-enc.mdb")};
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        expectOneLineFailure(runTool({"tables", file}), kRefused);
        expectOneLineFailure(runTool({"export", file, "Table1"}), kRefused);
        expectOneLineFailure(runTool({"check", file}), kRefused);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.mdb")));
}

// A FIFO would block the open for ever, a device would be read without end: both are refused at once.
TEST(MdbTool, OnlyRegularFilesAreOpened) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo.mdb").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir.file("zero.mdb"));
    alarm(120);  // a hang ends the test program instead of the whole run
    for (const auto& file : {dir.file("fifo.mdb"), dir.file("zero.mdb")}) {
        SCOPED_TRACE(file);
        for (const auto& args : std::vector<std::vector<std::string>>{
                 {"tables", file}, {"export", file, "RD"}, {"check", file}, {"insert", file, "RD", "Host=x"}}) {
            const auto run = runTool(args);
            expectOneLineFailure(run, kRefused);
            EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
        }
    }
    alarm(0);
}

TEST(MdbTool, PasswordComesOnlyFromStandardInput) {
    const std::string file = fixture("V2000_with-password.mdb");
    expectOneLineFailure(runTool({"tables", file}), kRefused);
    expectOneLineFailure(runTool({"--password-stdin", "tables", file}, "wrong\n"), kRefused);
    expectOneLineFailure(runTool({"--password-stdin", "tables", file}, ""), kRefused);

    auto run = runTool({"--password-stdin", "tables", file}, "password\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Table1\n");
    // A line end from another system is not part of the password.
    EXPECT_EQ(runTool({"--password-stdin", "tables", file}, "password\r\n").exitCode, 0);
}

TEST(MdbTool, UnknownTableIsBadUsage) {
    expectOneLineFailure(runTool({"export", fixture("test2V2000.mdb"), "NoSuchTable"}), kUsage);
}

TEST(MdbTool, CreateInsertExportDelete) {
    TempDir dir;
    const std::string db = dir.file("hosts.mdb");
    ASSERT_EQ(runTool({"create", db}).exitCode, 0);

    // Never overwritten: the second create is refused and the file keeps its bytes.
    const std::string before = readBytes(db);
    expectOneLineFailure(runTool({"create", db}), kFaults);
    EXPECT_EQ(readBytes(db), before);

    auto tables = runTool({"tables", db});
    EXPECT_EQ(tables.exitCode, 0) << tables.err;
    EXPECT_EQ(tables.out, "RD\n");

    auto first = runTool({"insert", db, "RD", "Host=127.0.0.1", "Port=3389", "Abstract=本机 \"测试\"", "Remarks=a\nb"});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "1\n");
    auto second = runTool({"insert", db, "rd", "host=127.0.0.2", "Abstract="});  // names without regard to case
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out, "2\n");

    auto exported = runTool({"export", db, "RD"});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.out,
              "{\"ID\":1,\"Host\":\"127.0.0.1\",\"Port\":\"3389\",\"Account\":null,"
              "\"Abstract\":\"本机 \\\"测试\\\"\",\"Remarks\":\"a\\nb\"}\n"
              "{\"ID\":2,\"Host\":\"127.0.0.2\",\"Port\":null,\"Account\":null,\"Abstract\":\"\",\"Remarks\":null}\n");

    EXPECT_EQ(runTool({"delete", db, "RD", "1"}).exitCode, 0);
    expectOneLineFailure(runTool({"delete", db, "RD", "1"}), kFaults);
    expectOneLineFailure(runTool({"delete", db, "RD", "99"}), kFaults);
    exported = runTool({"export", db, "RD"});
    EXPECT_EQ(lines(exported.out).size(), 1u) << exported.out;
    EXPECT_EQ(exported.out.rfind("{\"ID\":2,", 0), 0u) << exported.out;
}

// import adds the sources' hosts in one transaction or none, says its counts and each refused line;
// export --csv gives what imports as the same rows, and the file reads the same to the other readers.
TEST(MdbTool, ImportAndCsvExport) {
    TempDir dir;
    const std::string db = dir.file("hosts.mdb");
    ASSERT_EQ(runTool({"create", db}).exitCode, 0);
    const std::string list = dir.file("servers.txt");
    const std::string csv = dir.file("hosts.csv");
    {
        std::ofstream(list, std::ios::binary) << "# lab\nweb01:3390 前台\nbad:0\n[2001:db8::1]:3391\n";
        std::ofstream(csv, std::ios::binary)
            << "\xEF\xBB\xBFName;Description;Hostname;Port;Protocol;Username;Password;Domain;Panel\r\n"
               "Db;\"多行\r\n说明\";db;;RDP;sa;secret;CORP\r\nShell;;ssh;22;SSH;;;\r\nWeb;;web01;3390;RDP;;;\r\n";
    }
    const std::string before = readBytes(db);
    auto refused = runTool({"import", db, list, csv});
    EXPECT_EQ(refused.exitCode, kFaults) << refused.err;
    EXPECT_EQ(refused.out, "added 0, duplicates 1, refused 1\n");
    EXPECT_NE(refused.err.find(list + ":3: port 0 outside 1-65535\n"), std::string::npos) << refused.err;
    EXPECT_EQ(readBytes(db), before);

    auto imported = runTool({"import", db, list, csv, "--skip-invalid"});
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out, "added 3, duplicates 1, refused 1\n");
    EXPECT_NE(imported.err.find("columns not read: Panel\n"), std::string::npos) << imported.err;
    auto again = runTool({"import", db, list, "--skip-invalid"});
    EXPECT_EQ(again.out, "added 0, duplicates 2, refused 1\n");

    auto exported = runTool({"export", db, "RD", "--csv"});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.out,
              "\xEF\xBB\xBF主机地址,端口,登录帐号,摘要,Remarks\r\n"
              "web01,3390,,前台,\"full address:s:web01:3390\r\n\"\r\n"
              "2001:db8::1,3391,,,\"full address:s:[2001:db8::1]:3391\r\n\"\r\n"
              "db,3389,CORP\\sa,\"多行\r\n说明\",\"full address:s:db\r\nusername:s:CORP\\sa\r\n\"\r\n");
    const auto check = jet::interop::compareWithReaders(db);
    EXPECT_TRUE(check.agree) << check.report;

    const std::string copy = dir.file("copy.mdb");
    const std::string exportedFile = dir.file("export.csv");
    ASSERT_EQ(runTool({"create", copy}).exitCode, 0);
    std::ofstream(exportedFile, std::ios::binary) << exported.out;
    EXPECT_EQ(runTool({"import", copy, exportedFile}).out, "added 3, duplicates 0, refused 0\n");
    EXPECT_EQ(runTool({"export", copy, "RD", "--csv"}).out, exported.out);
    EXPECT_EQ(runTool({"export", copy, "RD"}).out, runTool({"export", db, "RD"}).out);

    expectOneLineFailure(runTool({"import", db}), kUsage);
    expectOneLineFailure(runTool({"export", db, "Other", "--csv"}), kUsage);
}

// update sets the columns named and nothing else, and exits as insert does: a missing row, a value
// too long and a change of the key are refused and leave the file as it was.
TEST(MdbTool, UpdateSetsTheNamedColumnsOfOneRow) {
    TempDir dir;
    const std::string db = dir.file("hosts.mdb");
    ASSERT_EQ(runTool({"create", db}).exitCode, 0);
    ASSERT_EQ(runTool({"insert", db, "RD", "Host=127.0.0.1", "Port=3389", "Account=admin"}).exitCode, 0);
    ASSERT_EQ(runTool({"insert", db, "RD", "Host=127.0.0.2"}).exitCode, 0);
    std::string remarks;
    for (int i = 0; i < 3000; ++i) remarks += "远";  // over a chain of long-value pages
    auto updated = runTool({"update", db, "rd", "1", "port=3390", "Abstract=本机", "Remarks=" + remarks});
    EXPECT_EQ(updated.exitCode, 0) << updated.err;
    EXPECT_TRUE(updated.out.empty() && updated.err.empty()) << updated.out << updated.err;
    auto exported = runTool({"export", db, "RD"});
    const std::string first =
        "{\"ID\":1,\"Host\":\"127.0.0.1\",\"Port\":\"3390\",\"Account\":\"admin\","
        "\"Abstract\":\"本机\",\"Remarks\":\"" +
        remarks + "\"}\n";
    EXPECT_EQ(exported.out, first +
                                "{\"ID\":2,\"Host\":\"127.0.0.2\",\"Port\":null,\"Account\":null,\"Abstract\":null,"
                                "\"Remarks\":null}\n");

    const std::string before = readBytes(db);
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"update", db, "RD", "99", "Host=x"}, kFaults, "RD: no row with ID 99"},
        {{"update", db, "RD", "2", "Host=" + std::string(51, 'x')}, kFaults, "Host"},
        {{"update", db, "RD", "2", "ID=7"}, kUsage, "ID"},
        {{"update", db, "RD", "2", "NoSuchColumn=1"}, kUsage, "NoSuchColumn"},
        {{"update", db, "NoSuchTable", "2", "Host=x"}, kUsage, "NoSuchTable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto run = runTool(c.args);
        expectOneLineFailure(run, c.code);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(readBytes(db), before);
    }
    auto check = runTool({"check", db});
    EXPECT_EQ(check.exitCode, 0) << check.out;
}

TEST(MdbTool, RefusedWritesLeaveTheFileAlone) {
    TempDir dir;
    const std::string db = dir.file("hosts.mdb");
    ASSERT_EQ(runTool({"create", db}).exitCode, 0);
    const std::string before = readBytes(db);
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const std::vector<Case> cases = {
        {{"insert", db, "RD", "Host=" + std::string(51, 'x')}, kFaults},  // Host is text(50)
        {{"insert", db, "RD", "Host=" + std::string(50, 'x'), "Remarks=ok", "Abstract=" + std::string(256, 'y')},
         kFaults},
        {{"insert", db, "RD", "NoSuchColumn=1"}, kUsage},
        {{"insert", db, "RD", "ID=abc"}, kUsage},
        {{"insert", db, "RD", "ID=99999999999"}, kFaults},
        {{"insert", db, "RD", "Host=\xC3\x28"}, kUsage},  // not UTF-8
        {{"insert", db, "NoSuchTable", "Host=x"}, kUsage},
        {{"delete", db, "RD", "1"}, kFaults},
        {{"update", db, "RD", "1", "Host=x"}, kFaults},
        {{"update", db, "RD", "1", "NoSuchColumn=1"}, kUsage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        expectOneLineFailure(runTool(c.args), c.code);
        EXPECT_EQ(readBytes(db), before);
    }
}

TEST(MdbTool, FiftyCharactersFitAText50EvenWhenChinese) {
    TempDir dir;
    const std::string db = dir.file("hosts.mdb");
    ASSERT_EQ(runTool({"create", db}).exitCode, 0);
    std::string fifty;
    for (int i = 0; i < 50; ++i) fifty += "汉";
    auto run = runTool({"insert", db, "RD", "Host=" + fifty});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    auto exported = runTool({"export", db, "RD"});
    EXPECT_NE(exported.out.find("\"Host\":\"" + fifty + "\""), std::string::npos) << exported.out;
}

// A damaged file is never read as fewer rows or no tables, nor written to: reads exit 2, writes 3
// and leave the file as it was, check reports the damage as a fault (3).
TEST(MdbTool, DamagedFilesAreRefusedNotReadShortOrWritten) {
    TempDir dir;
    const std::string db = dir.file("hosts.mdb");
    ASSERT_EQ(runTool({"create", db}).exitCode, 0);
    ASSERT_EQ(runTool({"insert", db, "RD", "Host=127.0.0.1"}).exitCode, 0);
    ASSERT_EQ(runTool({"insert", db, "RD", "Host=127.0.0.2"}).exitCode, 0);
    const std::string good = readBytes(db);
    // The data pages of RD (owned by a table past the system tables) and of the catalog (page 2).
    auto dataPagesOf = [&](bool catalog) {
        std::vector<std::size_t> pages;
        for (std::size_t page = 3; (page + 1) * 4096 <= good.size(); ++page) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(good.data()) + page * 4096;
            const unsigned owner = p[4] | p[5] << 8 | p[6] << 16 | unsigned(p[7]) << 24;
            if (p[0] == 0x01 && (catalog ? owner == 2 : owner > 5 && owner != 0x4C41564C)) pages.push_back(page);
        }
        return pages;
    };
    struct Case {
        const char* what;
        std::vector<std::size_t> zeroed;
        int tables;  // the exit code of tables: RD's damage does not touch the catalog
    };
    const Case cases[] = {{"RD's data page zeroed", dataPagesOf(false), 0},
                          {"the catalog's data page zeroed", dataPagesOf(true), kRefused}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.zeroed.size(), 1u);
        std::string bytes = good;
        std::fill_n(bytes.begin() + long(c.zeroed[0] * 4096), 4096, '\0');
        {
            std::ofstream out(db, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        auto tables = runTool({"tables", db});
        EXPECT_EQ(tables.exitCode, c.tables) << tables.err;
        if (c.tables == 0) {
            EXPECT_EQ(tables.out, "RD\n");
        } else {
            expectOneLineFailure(tables, c.tables);
        }
        expectOneLineFailure(runTool({"export", db, "RD"}), kRefused);
        expectOneLineFailure(runTool({"insert", db, "RD", "Host=127.0.0.3"}), kFaults);
        expectOneLineFailure(runTool({"delete", db, "RD", "1"}), kFaults);
        expectOneLineFailure(runTool({"update", db, "RD", "1", "Host=127.0.0.4"}), kFaults);
        EXPECT_EQ(readBytes(db), bytes);
        auto check = runTool({"check", db});
        EXPECT_EQ(check.exitCode, kFaults) << check.out << check.err;
        EXPECT_EQ(check.out.rfind("fault: ", 0), 0u) << check.out;
    }
}

// A host database whose one memo is a chain of long-value pieces, damaged by `damage`, which is
// given the file, the page and slot of the chain's first piece and the piece's offset in the file.
std::string damagedMemo(const TempDir& dir,
                        const std::function<void(std::string&, std::uint32_t, std::size_t)>& damage) {
    const std::string db = dir.file("memo.mdb");
    std::string memo;
    for (int i = 0; i < 3000; ++i) memo += "远";  // 6000 bytes: two pieces
    if (runTool({"create", db}).exitCode != 0 ||
        runTool({"insert", db, "RD", "Host=10.0.0.1", "Remarks=" + memo}).exitCode != 0)
        return {};
    std::string bytes = readBytes(db);
    std::filesystem::remove(db);
    for (std::size_t page = 3; (page + 1) * jet::format::kPageSize <= bytes.size(); ++page) {
        auto* p = reinterpret_cast<std::uint8_t*>(bytes.data()) + page * jet::format::kPageSize;
        if (p[0] != jet::format::kPageData || jet::get32(p + jet::format::kDataOwner) != jet::format::kLvalOwner)
            continue;
        for (unsigned slot = 0; slot < jet::get16(p + jet::format::kDataRowCount); ++slot) {
            const std::size_t start =
                jet::get16(p + jet::format::kDataFirstSlot + 2 * slot) & jet::format::kSlotOffsetMask;
            if (jet::get32(p + start) == 0) continue;  // the last piece
            damage(bytes, std::uint32_t(page << 8 | slot), page * jet::format::kPageSize + start);
            return bytes;
        }
    }
    return {};
}

// The damaged files of the fuzz corpus and two hand-made ones: whatever the damage, a table that
// does not export whole takes no insert and no delete, and the file stays as it was, byte for byte.
TEST(MdbTool, WritesRefuseATableThatDoesNotReadWhole) {
    TempDir dir;
    struct Case {
        std::string what;
        std::string bytes;
        bool crafted = false;
    };
    std::vector<Case> cases;
    for (const auto& entry : std::filesystem::directory_iterator(CORVALT_JET_CORPUS_DIR))
        cases.push_back({entry.path().filename().string(), readBytes(entry.path().string())});
    cases.push_back(
        {"a long-value chain that loops to itself",
         damagedMemo(dir, [](std::string& b, std::uint32_t first,
                             std::size_t at) { jet::put32(reinterpret_cast<std::uint8_t*>(&b[at]), first); }),
         true});
    cases.push_back({"a memo longer than its pieces",
                     damagedMemo(dir,
                                 [](std::string& b, std::uint32_t first, std::size_t) {
                                     // The row's memo field: its 3-byte length sits 4 bytes before the pointer.
                                     std::string pointer(4, '\0');
                                     jet::put32(reinterpret_cast<std::uint8_t*>(pointer.data()), first);
                                     for (std::size_t at = b.find(pointer); at != std::string::npos;
                                          at = b.find(pointer, at + 1))
                                         if (at >= 4 && b[at - 1] == '\0')
                                             jet::put24(reinterpret_cast<std::uint8_t*>(&b[at - 4]), 0xFFFFFF);
                                 }),
                     true});
    const std::string db = dir.file("hosts.mdb");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        {
            std::ofstream out(db, std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        auto exported = runTool({"export", db, "RD"});
        if (c.crafted) EXPECT_EQ(exported.exitCode, kRefused) << exported.out;
        if (exported.exitCode == 0) continue;
        for (const auto& args : std::vector<std::vector<std::string>>{{"insert", db, "RD", "Host=10.0.0.9"},
                                                                      {"update", db, "RD", "1", "Host=10.0.0.8"},
                                                                      {"delete", db, "RD", "1"},
                                                                      {"delete", db, "RD", "2"}}) {
            SCOPED_TRACE(args[0] + " " + args.back());
            auto run = runTool(args);
            EXPECT_NE(run.exitCode, 0) << run.out;
            EXPECT_TRUE(readBytes(db) == c.bytes) << "the file changed";
        }
    }
}

// A file that is mostly hole is checked in bounded memory, and one longer than any Jet 4 database
// can be is damage, found without reading it. The limit is a quarter of the hole.
TEST(MdbTool, CheckKeepsItsMemoryWhateverTheFileSize) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    TempDir dir;
    const std::string db = dir.file("hole.mdb");
    ASSERT_EQ(runTool({"create", db}).exitCode, 0);
    ASSERT_EQ(runTool({"insert", db, "RD", "Host=10.0.0.1"}).exitCode, 0);
    const auto size = std::filesystem::file_size(db);
    auto check = [&] {
        return jet::interop::runProgram(
            {"prlimit", "--as=" + std::to_string(256 << 20), CORVALT_MDB_TOOL, "check", db});
    };

    std::filesystem::resize_file(db, size + (std::uintmax_t(1) << 30));
    auto run = check();
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;

    std::filesystem::resize_file(db, std::uintmax_t(5) << 30);
    run = check();
    EXPECT_EQ(run.exitCode, kFaults) << run.out << run.err;
    EXPECT_NE(run.out.find("fault: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("2 GiB"), std::string::npos) << run.out;
}

TEST(MdbTool, CheckPassesOnGoodFilesAndReportsDamage) {
    TempDir dir;
    const std::string db = dir.file("hosts.mdb");
    ASSERT_EQ(runTool({"create", db}).exitCode, 0);
    ASSERT_EQ(runTool({"insert", db, "RD", "Host=127.0.0.1"}).exitCode, 0);
    for (const std::string& file : {db, fixture("test2V2000.mdb"), fixture("compIndexTestV2000.mdb")}) {
        auto run = runTool({"check", file});
        EXPECT_EQ(run.exitCode, 0) << file << "\n" << run.out << run.err;
        EXPECT_EQ(run.out.find("fault:"), std::string::npos) << run.out;
    }

    // Point RD's only row somewhere impossible: the slot offset of the first row on its data page.
    std::string bytes = readBytes(db);
    bool damaged = false;
    for (std::size_t page = 3; page * 4096 < bytes.size() && !damaged; ++page) {
        char* p = bytes.data() + page * 4096;
        const unsigned owner = std::uint8_t(p[4]) | (std::uint8_t(p[5]) << 8);
        if (p[0] == 0x01 && owner > 5 && owner != 0x564C && p[12] == 1) {
            p[14] = 0x05;  // row 0 now starts inside the page header
            p[15] = 0x00;
            damaged = true;
        }
    }
    ASSERT_TRUE(damaged);
    {
        std::ofstream out(db, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    auto run = runTool({"check", db});
    EXPECT_EQ(run.exitCode, kFaults) << run.out << run.err;
    EXPECT_NE(run.out.find("fault: "), std::string::npos) << run.out;
    for (const auto& line : lines(run.out))
        EXPECT_TRUE(line.rfind("fault: ", 0) == 0 || line.rfind("warning: ", 0) == 0) << line;
}

}  // namespace
