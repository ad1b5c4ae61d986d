// importHost against the fake client, a real database and real files.
#include <filesystem>
#include <optional>
#include <utility>

#include "../../platform/OddFiles.h"
#include "CountingWait.h"
#include "HeldLock.h"
#include "SessionsFixture.h"
#include "base/Messages.h"
#include "sessions/HostImporter.h"

namespace {

namespace fs = std::filesystem;
using std::nullopt;
using std::optional;

const Text kTitle = "\xc7\xeb\xca\xe4\xc8\xeb\xd5\xaa\xd2\xaa";  // 请输入摘要
const Text kInitial = "XXX\xb7\xfe\xce\xf1\xc6\xf7";             // XXX服务器
const Text kTooLong =                                            // 主机信息过长，主机未保存
    "\xd6\xf7\xbb\xfa\xd0\xc5\xcf\xa2\xb9\xfd\xb3\xa4\xa3\xac\xd6\xf7\xbb\xfa\xce\xb4\xb1\xa3\xb4\xe6";
const Text kNotSaved =
    "\xce\xde\xb7\xa8\xb4\xf2\xbf\xaa\xd6\xf7\xbb\xfa\xca\xfd\xbe\xdd\xbf\xe2\xa3\xac\xd6\xf7\xbb\xfa\xce\xb4\xb1\xa3"
    "\xb4\xe6";
const Text kIdsExhausted =  // 主机数据库的主机编号已用尽，主机未保存
    "\xd6\xf7\xbb\xfa\xca\xfd\xbe\xdd\xbf\xe2\xb5\xc4\xd6\xf7\xbb\xfa\xb1\xe0\xba\xc5\xd2\xd1\xd3\xc3\xbe\xa1"
    "\xa3\xac\xd6\xf7\xbb\xfa\xce\xb4\xb1\xa3\xb4\xe6";
const Text kSavedUnreadable =  // 无法读取远程桌面设置文件 Default.rdp，主机未保存
    "\xce\xde\xb7\xa8\xb6\xc1\xc8\xa1\xd4\xb6\xb3\xcc\xd7\xc0\xc3\xe6\xc9\xe8\xd6\xc3\xce\xc4\xbc\xfe Default.rdp"
    "\xa3\xac\xd6\xf7\xbb\xfa\xce\xb4\xb1\xa3\xb4\xe6";
const Text kAddressCaption = "\xd6\xf7\xbb\xfa\xb5\xd8\xd6\xb7\xa3\xba";
const Text kAccountCaption = "\xb5\xc7\xc2\xbc\xd5\xca\xba\xc5\xa3\xba";
const Text kZhangSan = "\xd5\xc5\xc8\xfd";
const Text kSummary = "\xd5\xaa\xd2\xaa";  // 摘要

std::string utf16le(std::u16string_view text) {
    std::string bytes("\xFF\xFE", 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

class Import : public SessionsFixture {
protected:
    void SetUp() override {
        SessionsFixture::SetUp();
        program.makeDatabase({});
    }
    // The client will save these bytes as Default.rdp; nullopt: it saves nothing.
    void clientSaves(const optional<std::string>& bytes) {
        if (!bytes) {
            unsetenv("CORVALT_FAKE_CLIENT_SAVE");
            return;
        }
        writeFile(root() + "/saved.rdp", *bytes);
        setenv("CORVALT_FAKE_CLIENT_SAVE", (root() + "/saved.rdp").c_str(), 1);
    }
    std::string tempRdp() const { return data() + "/temp.rdp"; }
};

TEST_F(Import, StoresWhatTheClientSaved) {
    const std::u16string full = u"screen mode id:i:2\r\nfull address:s:127.0.0.1:3390\r\nusername:s:张三\r\n";
    const Text fullText = "screen mode id:i:2\r\nfull address:s:127.0.0.1:3390\r\nusername:s:" + kZhangSan + "\r\n";
    struct Case {
        const char* what;
        optional<std::string> saved;
        Dialogs::Input answer;
        bool boxShown;
        Text prompt;
        optional<StoredHost> stored;
    };
    const Case cases[] = {
        {"Chinese user name, OK",
         utf16le(full),
         {true, kSummary},
         true,
         kAddressCaption + "127.0.0.1:3390\r\n" + kAccountCaption + kZhangSan,
         StoredHost{"127.0.0.1", "3390", kZhangSan, kSummary, fullText}},
        {"cancel still stores, with an empty summary",
         utf16le(u"full address:s:localhost\r\n"),
         {false, {}},
         true,
         kAddressCaption + "localhost\r\n",
         StoredHost{"localhost", "3389", nullopt, "", "full address:s:localhost\r\n"}},
        {"odd length: the last byte dropped",
         utf16le(u"full address:s:ab") + "c",
         {true, kSummary},
         true,
         kAddressCaption + "ab\r\n",
         StoredHost{"ab", "3389", nullopt, kSummary, "full address:s:ab"}},
        // As an editor saves it, with a mark or without.
        {"UTF-8", "full address:s:127.0.0.1\r\nusername:s:\xE5\xBC\xA0\xE4\xB8\x89\r\n", {true, kSummary}, true,
         kAddressCaption + "127.0.0.1\r\n" + kAccountCaption + kZhangSan,
         StoredHost{"127.0.0.1", "3389", kZhangSan, kSummary,
                    "full address:s:127.0.0.1\r\nusername:s:" + kZhangSan + "\r\n"}},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" "full address:s:localhost\r\n", {true, kSummary}, true,
         kAddressCaption + "localhost\r\n", StoredHost{"localhost", "3389", nullopt, kSummary, "full address:s:localhost\r\n"}},
        {"zero bytes", std::string(), {true, kSummary}, false, "", nullopt},
        {"nothing saved", nullopt, {true, kSummary}, false, "", nullopt},
    };
    std::size_t runs = 0;
    for (const Case& c : cases) {
        fs::remove(program.database());
        program.makeDatabase({});
        fs::remove(tempRdp());
        clientSaves(c.saved);
        dialogs.shown.clear();
        dialogs.answers = {c.answer};

        importHost(list, dialogs);

        auto started = readClientRuns(log());
        ASSERT_EQ(started.size(), ++runs) << c.what;
        EXPECT_EQ(started.back().args, std::vector<std::string>{client()}) << c.what;
        EXPECT_EQ(started.back().cwd, program.folder()) << c.what;
        ASSERT_EQ(dialogs.shown.size(), c.boxShown ? 1u : 0u) << c.what;
        if (c.boxShown) {
            const auto& box = dialogs.shown[0];
            EXPECT_FALSE(box.isMessage);
            EXPECT_EQ(box.text, c.prompt) << c.what;
            EXPECT_EQ(box.title, kTitle);
            EXPECT_EQ(box.initial, kInitial);
            EXPECT_FALSE(box.masked);
        }
        auto stored = storedHosts();
        ASSERT_EQ(stored.size(), c.stored ? 1u : 0u) << c.what;
        EXPECT_EQ(static_cast<int>(list.rows().size()), static_cast<int>(stored.size())) << c.what;
        if (!c.stored) {
            EXPECT_FALSE(fs::exists(tempRdp())) << c.what;
            continue;
        }
        EXPECT_EQ(stored[0].host, c.stored->host) << c.what;
        EXPECT_EQ(stored[0].port, c.stored->port) << c.what;
        EXPECT_EQ(stored[0].account, c.stored->account) << c.what;
        EXPECT_EQ(stored[0].abstract.value_or(""), c.stored->abstract.value_or("")) << c.what;
        EXPECT_EQ(stored[0].remarks.value_or(""), c.stored->remarks.value_or("")) << c.what;
        EXPECT_EQ(readFile(tempRdp()), c.stored->remarks.value_or("")) << c.what;
        EXPECT_EQ(list.rows()[0].abstract, c.stored->abstract.value_or("")) << c.what;
    }
}

// A saved file that names no host: the user is told so, asked nothing, and nothing is stored. The
// list is still rebuilt.
TEST_F(Import, NoHostWithoutAnAddress) {
    const std::pair<const char*, std::string> saved[] = {
        {"one byte", "\xFF"},
        {"the mark only", "\xFF\xFE"},
        {"a user name only, odd length", utf16le(u"username:s:ab") + "c"},
        {"an empty address", utf16le(u"full address:s:\r\nusername:s:root\r\n")},
        {"a port only", utf16le(u"full address:s::3390\r\n")},
        {"blanks only", utf16le(u"full address:s:  \r\n")},
        {"UTF-8 without an address", "username:s:root\r\n"},
    };
    fs::remove(program.database());
    program.makeDatabase({{"127.0.0.9", "", "", "", ""}});
    for (const auto& [what, bytes] : saved) {
        SCOPED_TRACE(what);
        fs::remove(tempRdp());
        clientSaves(bytes);
        dialogs.shown.clear();
        dialogs.answers = {{true, kSummary}};
        const int refreshes = display.refreshes;
        importHost(list, dialogs);
        EXPECT_EQ(dialogs.shown.size(), 1u) << "no summary box";
        EXPECT_EQ(dialogs.messages(), std::vector<Text>{messages().noAddressSaved});
        EXPECT_EQ(storedHosts().size(), 1u);
        EXPECT_EQ(display.refreshes, refreshes + 1);
        EXPECT_FALSE(fs::exists(tempRdp()));
    }
}

TEST_F(Import, StartsFromNoSavedFile) {
    // A Default.rdp left from before is deleted first: a client that saves nothing adds nothing.
    writeFile(defaultRdp(), utf16le(u"full address:s:127.0.0.5\r\n"));
    clientSaves(nullopt);
    importHost(list, dialogs);
    EXPECT_FALSE(fs::exists(defaultRdp()));
    EXPECT_TRUE(storedHosts().empty());
    EXPECT_TRUE(dialogs.shown.empty());

    // No client at all: that is said, and the list is still rebuilt.
    fs::remove(client());
    fs::remove(program.database());
    program.makeDatabase({{"127.0.0.1", "", "", "", ""}});
    writeFile(defaultRdp(), utf16le(u"full address:s:127.0.0.5\r\n"));
    importHost(list, dialogs);
    EXPECT_FALSE(fs::exists(defaultRdp()));
    EXPECT_EQ(static_cast<int>(list.rows().size()), 1);
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{messages().clientNotStarted});
}

TEST_F(Import, HostIsNeverLostSilently) {
    const std::string saved = utf16le(u"full address:s:127.0.0.1\r\nusername:s:root\r\n");

    // The database cannot be opened: no summary box, the message, and temp.rdp still written.
    fs::remove(program.database());
    clientSaves(saved);
    importHost(list, dialogs);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{kNotSaved});
    EXPECT_EQ(readFile(tempRdp()), "full address:s:127.0.0.1\r\nusername:s:root\r\n");
    EXPECT_FALSE(fs::exists(program.database()));

    // The store refuses the record (a user name longer than its field): the message says so, and
    // no half of the record stays behind.
    program.makeDatabase({});
    dialogs.shown.clear();
    dialogs.answers = {{true, kSummary}};
    clientSaves(utf16le(u"full address:s:127.0.0.1\r\nusername:s:" + std::u16string(51, u'u') + u"\r\n"));
    importHost(list, dialogs);
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{kTooLong});
    EXPECT_TRUE(storedHosts().empty());
    EXPECT_EQ(static_cast<int>(list.rows().size()), 0);
    // An address of 300 characters: too long, not a database that will not open.
    dialogs.shown.clear();
    dialogs.answers = {{true, kSummary}};
    clientSaves(utf16le(u"full address:s:" + std::u16string(300, u'a') + u"\r\n"));
    importHost(list, dialogs);
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{kTooLong});
    EXPECT_TRUE(storedHosts().empty());

    // Fifty characters fit, Chinese ones too.
    dialogs.shown.clear();
    dialogs.answers = {{true, kSummary}};
    std::u16string fifty(50, u'张');
    clientSaves(utf16le(u"full address:s:127.0.0.1\r\nusername:s:" + fifty + u"\r\n"));
    importHost(list, dialogs);
    EXPECT_TRUE(dialogs.messages().empty());
    ASSERT_EQ(storedHosts().size(), 1u);
    EXPECT_EQ(storedHosts()[0].account->size(), 100u);

    // A host holds the largest ID there is: no ID is left for a new one, and the message says so
    // rather than blaming the database.
    fs::remove(program.database());
    program.makeDatabase({});
    {
        auto db = jet::Database::open(program.database());
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->insertRow(u"RD", {{u"ID", std::int32_t(2147483647)}, {u"Host", std::u16string(u"h")}}));
    }
    const std::string full = readFile(program.database());
    dialogs.shown.clear();
    dialogs.answers = {{true, kSummary}};
    clientSaves(saved);
    importHost(list, dialogs);
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{kIdsExhausted});
    EXPECT_TRUE(readFile(program.database()) == full);
    EXPECT_EQ(list.rows().size(), 1u);

    // A database whose hosts do not all read: the message before any box, and nothing written.
    fs::remove(program.database());
    program.makeDatabase({{"127.0.0.9", "", "", "", ""}});
    ASSERT_TRUE(program.damageHostPage());
    const std::string damaged = readFile(program.database());
    dialogs.shown.clear();
    dialogs.answers = {{true, kSummary}};
    clientSaves(saved);
    importHost(list, dialogs);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{kNotSaved});
    EXPECT_TRUE(readFile(program.database()) == damaged);
    EXPECT_TRUE(list.rows().empty());
}

// Another program keeps the database locked: the import says so before asking for a summary,
// stores nothing, and the list stays as it was.
TEST_F(Import, ALockedDatabaseIsSaidToBeInUseBeforeAnythingIsAsked) {
    fs::remove(program.database());
    program.makeDatabase({{"127.0.0.9", "", "", "", ""}});
    refreshHostList(list);
    const int refreshes = display.refreshes;
    clientSaves(utf16le(u"full address:s:127.0.0.1\r\n"));
    dialogs.answers = {{true, kSummary}};
    HeldLock lock(program.database());
    ASSERT_TRUE(lock.held());
    CountingWait busy;
    importHost(list, dialogs, &busy);
    EXPECT_EQ(busy.runs, 1);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{messages().hostDatabaseBusy});
    EXPECT_EQ(display.refreshes, refreshes);
    EXPECT_EQ(list.rows().size(), 1u);
    lock.release();
    EXPECT_EQ(storedHosts().size(), 1u);
}

// The client leaves something other than a file it saved at Default.rdp (it appears while the
// client runs, after the import deleted the old one): the import reads none of it, stores no host
// and says so at once.
TEST_F(Import, OddSavedFileIsRefusedAtOnce) {
    struct LeavesOddFile : BusyWait {
        OddFile kind;
        std::string path;
        LeavesOddFile(OddFile k, std::string p) : kind(k), path(std::move(p)) {}
        void run(const std::function<void()>& work) override { work(); }
        void endClient() override { makeOddFile(kind, path, utf16le(u"full address:s:127.0.0.1\r\n")); }
    };
    clientSaves(nullopt);
    for (const OddFileCase& odd : kOddFiles) {
        SCOPED_TRACE(odd.what);
        dialogs.shown.clear();
        dialogs.answers = {{true, kSummary}};
        LeavesOddFile wait(odd.kind, defaultRdp());
        finishesPromptly(odd.what, [&] { importHost(list, dialogs, &wait); });
        EXPECT_EQ(dialogs.messages(), std::vector<Text>{kSavedUnreadable});
        EXPECT_EQ(dialogs.shown.size(), 1u) << "no summary box";
        EXPECT_TRUE(storedHosts().empty());
        EXPECT_FALSE(fs::exists(tempRdp()));
        if (odd.kind == OddFile::Folder) fs::remove(defaultRdp());  // the next import cannot delete a folder
    }
}

}  // namespace
