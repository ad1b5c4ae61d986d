// Hosts in bulk: each format read from its bytes, hostile sources included; the import into a
// database and the CSV export that reads back as the same rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HostsFixture.h"
#include "hosts/BulkImport.h"
#include "platform/Codepage.h"
#include "sessions/SavedSettings.h"

namespace {

using namespace std::string_literals;

// host|port|account|summary, in UTF-8.
std::vector<std::string> shown(const bulk::Plan& plan) {
    // Host, account and summary are converted from the record's code page to UTF-8, so they
    // compare equal to the literals in this file. An unset host, port or account is written as
    // empty text, so this form cannot tell unset from empty. For example, web01 on port 3390 with
    // no account gives "web01|3390||front  door".
    std::vector<std::string> out;
    for (const HostRecord& h : plan.hosts)
        out.push_back(platform::toUtf8(h.host.value_or("")) + "|" + h.port.value_or("") + "|" +
                      platform::toUtf8(h.account.value_or("")) + "|" + platform::toUtf8(h.abstract));
    return out;
}

// Only the line numbers are taken, in the order the plan holds them. Lines count from 1, and 0
// stands for a refusal of the source as a whole.
std::vector<std::size_t> refusedLines(const bulk::Plan& plan) {
    std::vector<std::size_t> lines;
    for (const bulk::Refusal& r : plan.refused) lines.push_back(r.line);
    return lines;
}

// FF FE is the little-endian byte order mark. A case that needs UTF-16 without a mark calls
// utf16ToLeBytes directly.
std::string utf16le(std::u16string_view text) { return "\xFF\xFE"s + platform::utf16ToLeBytes(text); }

// The summary cases sit on the edge of these sizes: 50 characters pass and 51 are refused.
const HostStore::Limits kLimits{50, 10, 50, 50};

// The servers cover a nested group, an entity in a display name, a commented-out server that must
// not appear and an empty password element. Group names and the display name are joined into the
// summary, as in "Web/Front & back", while the file's own name "lab" does not show up there. The
// text starts right after the opening parenthesis because an XML declaration has to come first.
const char kGroupFile[] = R"(<?xml version="1.0" encoding="utf-8"?>
<RDCMan programVersion="2.7" schemaVersion="3">
  <file>
    <properties><name>lab</name></properties>
    <group>
      <properties><expanded>True</expanded><name>Web</name></properties>
      <server>
        <properties><name>web01</name><displayName>Front &amp; back</displayName></properties>
        <logonCredentials inherit="None">
          <profileName scope="Local">Custom</profileName>
          <userName>bob</userName><password>AQAAANCMnd8BFdERjHoAwE</password><domain>CORP</domain>
        </logonCredentials>
        <connectionSettings inherit="None"><port>3390</port></connectionSettings>
      </server>
      <group>
        <properties><name>Db</name></properties>
        <!-- <server><properties><name>commented</name></properties></server> -->
        <server><properties><name>[2001:db8::1]</name></properties></server>
      </group>
    </group>
    <server><properties><name>top</name></properties><logonCredentials><password /></logonCredentials></server>
  </file>
</RDCMan>
)";

// The last three fields have defaults, so a row spells out only what it expects. A tail of "{}, 0,
// 1" means no refusals, no duplicates and one skipped entry.
struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> hosts;
    std::vector<std::size_t> refused = {};
    std::size_t duplicates = 0, skipped = 0;
};

TEST(BulkImport, ReadsEachFormatByItsContent) {
    const Case cases[] = {
        {"list, LF, comments and blank lines", "# lab\n\n10.0.0.1\n  web01:3390  front  door \n",
         {"10.0.0.1|3389||", "web01|3390||front  door"}},
        {"list, CR LF and a mark", "\xEF\xBB\xBF" "a\r\nb:3390 two\r\n", {"a|3389||", "b|3390||two"}},
        {"list, IPv6 forms", "[2001:db8::1]:3390 v6\n2001:db8::2\n::ffff:127.0.0.1\n[::1]\n",
         {"2001:db8::1|3390||v6", "2001:db8::2|3389||", "::ffff:127.0.0.1|3389||", "::1|3389||"}},
        {"list, ports out of range and a missing address", "a:0\nb:70000\nc:33a\n:3390\nd:65535\n",
         {"d|65535||"}, {1, 2, 3, 4}},
        {"list, duplicates stored and within", "stored\nSTORED:3389\nx\nx:3389\nx:3390\n",
         {"x|3389||", "x|3390||"}, {}, 3},
        {"list in code page 936", "h \xB7\xFE\xCE\xF1\xC6\xF7\n", {"h|3389||服务器"}},
        {"list, a character outside code page 936", "h \xF0\x9F\x98\x80\n", {}, {1}},
        {"list, a summary longer than its column", "h " + std::string(51, 'x') + "\nok " + std::string(50, 'y'),
         {"ok|3389||" + std::string(50, 'y')}, {1}},
        {"list, a 10 MB line", "h " + std::string(10 << 20, 'x') + "\nok\n", {"ok|3389||"}, {1}},
        {"CSV, ours with a mark, quotes and a line break inside",
         "\xEF\xBB\xBF主机地址,端口,登录帐号,摘要,Remarks\r\n"
         "h1,3390,bob,\"a, \"\"b\"\"\r\nc\",\"full address:s:h1:3390\r\n\"\r\nh2,,,,\r\n",
         {"h1|3390|bob|a, \"b\"\r\nc", "h2|3389||"}},
        {"CSV, another manager's semicolon export",
         "Name;Folder;Description;Hostname;Port;Protocol;Username;Password;Domain\n"
         "Web;x;front;web;3390;RDP;bob;secret;CORP\nShell;x;;ssh;22;SSH;u;;\nDb;x;;db;;RDP;;;\n",
         {"web|3390|CORP\\bob|front", "db|3389||Db"}, {}, 0, 1},
        {"CSV, tabs, folders skipped", "Type\tServer\tUser\nContainer\tx\t\nConnection\ty\tu\n",
         {"y|3389|u|"}, {}, 0, 1},
        {"CSV, UTF-16 with a mark", utf16le(u"Host,Summary\r\nh,\u670D\u52A1\u5668\r\n"), {"h|3389||服务器"}},
        {"CSV, a row without address", "Host,Port\n,3390\nh,1\n", {"h|1||"}, {2}},
        {"CSV, lines counted across a line break in quotes", "Host,Summary\r\nh1,\"a\r\nb\"\r\n,x\r\nh2,\"c\nd\"\n",
         {"h1|3389||a\r\nb", "h2|3389||c\nd"}, {4}},
        {"CSV, a quote never closed refuses the source", "Host,Summary\nh,ok\nh2,\"open\nmore\n", {}, {3}},
        {"UTF-16, an odd number of bytes", utf16le(u"Host\r\nh\r\n") + "x", {}, {0}},
        {"settings file as the client writes it",
         utf16le(u"screen mode id:i:2\r\nfull address:s:[2001:db8::1]:3390\r\nusername:s:CORP\\bob\r\n"),
         {"2001:db8::1|3390|CORP\\bob|Web 01"}},
        {"settings file in UTF-16LE without a mark",
         platform::utf16ToLeBytes(u"full address:s:srv:3390\r\nusername:s:\u7528\u6237\r\n"),
         {"srv|3390|用户|Web 01"}},
        {"settings file in code page 936", "full address:s:srv\r\nusername:s:\xD3\xC3\xBB\xA7\r\n",
         {"srv|3389|用户|Web 01"}},
        {"settings file in UTF-8", "full address:s:srv\nusername:s:bob\n", {"srv|3389|bob|Web 01"}},
        {"XML that is no group file is not taken for a list", "<?xml version=\"1.0\"?>\n<hosts/>\n", {}, {0}},
        {"group file", kGroupFile,
         {"web01|3390|CORP\\bob|Web/Front & back", "2001:db8::1|3389||Web/Db/[2001:db8::1]", "top|3389||top"}},
        {"group file, an element never closed gives nothing",
         "<RDCMan>\n<file><server><properties><name>a</name></properties></server>\n", {}, {3}},
        {"group file, an undeclared entity", "<RDCMan><server><properties><name>&x;</name></properties></server></RDCMan>",
         {}, {1}},
        {"group file, billion laughs",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE RDCMan [<!ENTITY a \"aa\"><!ENTITY b \"&a;&a;&a;&a;\">]>\n<RDCMan>&b;</RDCMan>",
         {}, {2}},
    };
    // This row matters to the duplicates case only. "stored" matches it through the default port
    // 3389, "STORED:3389" matches despite its case, and "x:3389" repeats the plain "x". That makes
    // 3 duplicates, while "x:3390" differs by its port and is kept.
    const HostRows stored = {{1, "stored", "3389", "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new plan for each case keeps hosts and counts from carrying over into the next one.
        bulk::Plan plan;
        // The .rdp name is passed for lists, CSV and XML alike, so only the bytes can decide the
        // format. The name still has a use: a settings file takes its summary "Web 01" from it,
        // without the extension.
        bulk::readSource(plan, "Web 01.rdp", c.bytes, {kLimits, false}, stored);
        EXPECT_EQ(shown(plan), c.hosts);
        EXPECT_EQ(refusedLines(plan), c.refused);
        EXPECT_EQ(plan.duplicates, c.duplicates);
        EXPECT_EQ(plan.skipped, c.skipped);
        // The line number alone does not tell a user which source failed, so each refusal must
        // also name its file and give a reason.
        for (const bulk::Refusal& r : plan.refused) {
            EXPECT_EQ(r.file, "Web 01.rdp");
            EXPECT_FALSE(r.reason.empty());
        }
    }
}

TEST(BulkImport, SettingsTextOfAHostWithoutOne) {
    bulk::Plan plan;
    // A list line carries no settings text, so one is made from the address. The port is written
    // only where the line gave one other than the default, and an IPv6 address gets brackets only
    // when a port follows it; otherwise the port could not be told from the last group.
    bulk::readSource(plan, "l.txt", "a\n[2001:db8::1]:3390\n2001:db8::2\n", {kLimits, false}, {});
    // The indexed checks below need three hosts, so a wrong count ends the test here.
    ASSERT_EQ(plan.hosts.size(), 3u);
    EXPECT_EQ(plan.hosts[0].remarks, "full address:s:a\r\n");
    EXPECT_EQ(plan.hosts[1].remarks, "full address:s:[2001:db8::1]:3390\r\n");
    EXPECT_EQ(plan.hosts[2].remarks, "full address:s:2001:db8::2\r\n");
    // With an account given, a username line follows the address line.
    EXPECT_EQ(bulk::minimalSettings("h", "3390", "bob"), "full address:s:h:3390\r\nusername:s:bob\r\n");
    // The settings file of a saved host is kept as 添加主机 keeps it.
    bulk::Plan saved;
    const std::string file = utf16le(u"full address:s:h\r\n");
    bulk::readSource(saved, "h.rdp", file, {kLimits, false}, {});
    ASSERT_EQ(saved.hosts.size(), 1u);
    // The expected text comes from the decoder itself, so the two ways of saving a host cannot
    // drift apart unnoticed.
    EXPECT_EQ(saved.hosts[0].remarks, rdp::decodeSavedSettings(file));
    bulk::Plan cp936;
    bulk::readSource(cp936, "h.rdp", "full address:s:h\r\nusername:s:\xD3\xC3\xBB\xA7\r\n", {kLimits, false}, {});
    ASSERT_EQ(cp936.hosts.size(), 1u);
    // Text that is already in code page 936 must come through byte for byte.
    EXPECT_EQ(cp936.hosts[0].remarks, "full address:s:h\r\nusername:s:\xD3\xC3\xBB\xA7\r\n");
}

TEST(BulkImport, GroupFilePasswordsAreCountedNeverRead) {
    bulk::Plan plan;
    bulk::readSource(plan, "lab.rdg", kGroupFile, {kLimits, false}, {});
    // The file has two password elements, but the one of "top" is empty and does not count.
    EXPECT_EQ(plan.passwordsLeftOut, 1u);
    // AQAA is how the password in the group file begins, so finding it in any remarks would mean
    // the value was carried along.
    for (const HostRecord& host : plan.hosts) EXPECT_EQ(host.remarks.find("AQAA"), std::string::npos);
    // The loop above would pass on an empty plan; at(0) throws in that case and fails the test.
    // The username joins the domain and user name of the group file.
    EXPECT_EQ(plan.hosts.at(0).remarks, "full address:s:web01:3390\r\nusername:s:CORP\\bob\r\n");
}

TEST(BulkImport, KeepDuplicatesAddsThemAll) {
    bulk::Plan plan;
    // With the second option true, neither the repeat inside the source nor the match with the
    // stored row is dropped, and neither is counted.
    bulk::readSource(plan, "l.txt", "a\na\n", {kLimits, true}, {{1, "a", "3389", "", ""}});
    EXPECT_EQ(plan.hosts.size(), 2u);
    EXPECT_EQ(plan.duplicates, 0u);
}

// Each test gets its own program folder, so databases and sources of one test are not seen by
// another.
class BulkImportStore : public ::testing::Test {
protected:
    ProgramFolder program;
    // Returns the path it wrote to, so a test can create a source and pass it on in one
    // expression.
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = program.folder() + "/" + name;
        TempHome::writeFile(path, bytes);
        return path;
    }
};

TEST_F(BulkImportStore, OneTransactionAllOrNone) {
    program.makeDatabase({{"stored", "3389", "", "", ""}});
    const HostStore store{Path(program.database())};
    // Trace with the stored row in mind: "stored" repeats that row, "x,3389" repeats the plain x
    // of a.txt, and "z,0" has a port out of range. What remains to add is x and y.
    const std::vector<Path> sources = {Path(file("a.txt", "x\nstored\n")),
                                       Path(file("b.csv", "Host,Port\ny,3390\nz,0\nx,3389\n"))};
    // A refused line stops the import: nothing lands.
    bulk::Outcome refused = bulk::importFiles(store, sources, false, false);
    EXPECT_FALSE(refused.added);
    EXPECT_EQ(refused.plan.refused.size(), 1u);
    EXPECT_EQ(program.storedIds().size(), 1u);
    // Skipping it adds the rest; a host of an earlier file is a duplicate too.
    bulk::Outcome outcome = bulk::importFiles(store, sources, true, false);
    EXPECT_TRUE(outcome.added);
    EXPECT_EQ(outcome.plan.duplicates, 2u);
    // One row from before plus x and y.
    EXPECT_EQ(program.storedIds().size(), 3u);
    // The store's own column sizes refuse what the engine could not hold.
    bulk::Outcome tooLong = bulk::importFiles(store, {Path(file("c.txt", std::string(300, 'h') + "\n"))}, true, false);
    EXPECT_EQ(tooLong.plan.refused.size(), 1u);
    EXPECT_EQ(program.storedIds().size(), 3u);
    // A source that is not there is refused whole.
    bulk::Outcome missing = bulk::importFiles(store, {Path(program.folder() + "/none.csv")}, false, false);
    // The count is asserted first because the next line indexes the list.
    ASSERT_EQ(missing.plan.refused.size(), 1u);
    EXPECT_EQ(missing.plan.refused[0].line, 0u);
}

TEST_F(BulkImportStore, AnExportImportsAsTheSameRows) {
    program.makeDatabase({});
    const HostStore store{Path(program.database())};
    // The rows hold what a CSV writer can easily lose: a comma, a doubled quote and a line break
    // inside quotes, spaces around values, semicolons, a lone tab, and an IPv6 address beside a
    // port.
    const std::string csv =
        "Host,Port,Account,Summary,Remarks\n"
        "a,3390,CORP\\bob,\"comma, quote \"\" and\r\nbreak\",\"full address:s:a:3390\r\nusername:s:CORP\\bob\r\n\"\n"
        "服务器, 3389 ,;user;, lead and trail ,\n"
        "2001:db8::1,3391,,\t,\n";
    ASSERT_TRUE(bulk::importFiles(store, {Path(file("in.csv", csv))}, false, false).added);
    auto first = store.records();
    ASSERT_TRUE(first);
    ASSERT_EQ(first.value.size(), 3u);
    const std::string exported = bulk::exportCsv(first.value);
    // rfind with position 0 matches at the start only, so this is a prefix test for the mark and
    // the header line.
    EXPECT_EQ(exported.rfind("\xEF\xBB\xBF主机地址,端口,登录帐号,摘要,Remarks\r\n", 0), 0u);

    // The table must be empty again, or the exported rows would count as duplicates of themselves
    // and not be added.
    std::filesystem::remove(program.database());
    program.makeDatabase({});
    ASSERT_TRUE(bulk::importFiles(store, {Path(file("out.csv", exported))}, false, false).added);
    auto again = store.records();
    ASSERT_TRUE(again);
    ASSERT_EQ(again.value.size(), first.value.size());
    for (std::size_t i = 0; i < first.value.size(); ++i) {
        SCOPED_TRACE(i);
        // IDs are not compared, since the CSV does not carry them. Host, port and account are
        // optional values, so these checks also tell unset from empty.
        EXPECT_EQ(again.value[i].host, first.value[i].host);
        EXPECT_EQ(again.value[i].port, first.value[i].port);
        EXPECT_EQ(again.value[i].account, first.value[i].account);
        EXPECT_EQ(again.value[i].abstract, first.value[i].abstract);
        EXPECT_EQ(again.value[i].remarks, first.value[i].remarks);
    }
    // A second export must give the same bytes, which also covers quoting and row order.
    EXPECT_EQ(bulk::exportCsv(again.value), exported);
}

}  // namespace
