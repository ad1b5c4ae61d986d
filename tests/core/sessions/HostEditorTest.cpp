// "编辑主机" over databases our own engine writes: the settings text rewritten, bad input refused
// with nothing stored, the old address's settings file, the refresh and the selection.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "../hosts/HostsFixture.h"
#include "HeldLock.h"
#include "PlainListDisplay.h"
#include "ScriptedDialogs.h"
#include "base/Messages.h"
#include "hosts/HostCommands.h"
#include "platform/Codepage.h"
#include "sessions/HostEditor.h"

namespace {

using Fields = Dialogs::HostFields;

// Each case: the settings text, the new host, port and account, the text expected.
TEST(RewriteSettings, ChangesTheTwoLinesAndKeepsEveryOtherByte) {
    // Port and account are optional because their absence has a meaning: without a port the
    // address is written bare, and without an account an existing user line is emptied, while a
    // text that has no such line gets none.
    struct Case {
        const char* name;
        Text settings, host;
        std::optional<Text> port, account;
        Text expected;
    };
    // A line that already means the requested address stays byte for byte: " a " equals "a" with
    // port 3389, so its blanks survive. An IPv6 address takes brackets only when a port follows
    // it. A text whose last line has no end, such as "x:i:1", gets a CR LF before the missing
    // lines are appended.
    const Case cases[] = {
        {"both lines, CR LF kept", "screen mode id:i:2\r\nfull address:s:old:3390\r\nusername:s:bob\r\nx:i:1\r\n", "new",
         "3391", "amy", "screen mode id:i:2\r\nfull address:s:new:3391\r\nusername:s:amy\r\nx:i:1\r\n"},
        {"LF and CR line ends, no end at the last line", "full address:s:a\nusername:s:b\rz", "c", std::nullopt, "d",
         "full address:s:c\nusername:s:d\rz"},
        {"unchanged address without a port reads as 3389", "full address:s: a \r\nusername:s:b\r\n", "a", "3389", "b",
         "full address:s: a \r\nusername:s:b\r\n"},
        {"IPv6 with a port in brackets", "full address:s:h\r\n", "2001:db8::1", "3390", std::nullopt,
         "full address:s:[2001:db8::1]:3390\r\n"},
        {"IPv6 without a port bare", "full address:s:[::1]:3390\r\n", "::1", std::nullopt, std::nullopt,
         "full address:s:::1\r\n"},
        {"every such line, only in exact case at a line's start", "full address:s:a\r\nFull Address:s:a\r\n x\r\nfull address:s:b\r\n",
         "c", std::nullopt, std::nullopt, "full address:s:c\r\nFull Address:s:a\r\n x\r\nfull address:s:c\r\n"},
        {"an account removed empties the line", "full address:s:a\r\nusername:s:b\r\n", "a", std::nullopt, std::nullopt,
         "full address:s:a\r\nusername:s:\r\n"},
        {"missing lines appended", "x:i:1", "h", "22", "u", "x:i:1\r\nfull address:s:h:22\r\nusername:s:u\r\n"},
        {"empty text", "", "h", std::nullopt, std::nullopt, "full address:s:h\r\n"},
        {"CP936 and odd bytes elsewhere kept", "a\xd5\xaa\x81\x5c\r\n\r\n\xff\r\nfull address:s:h\r\n", "\xd5\xaa", std::nullopt,
         std::nullopt, "a\xd5\xaa\x81\x5c\r\n\r\n\xff\r\nfull address:s:\xd5\xaa\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rdp::rewriteSettings(c.settings, c.host, c.port, c.account), c.expected) << c.name;
}

// The text columns of one row in the RD table. A column without a text value is nullopt, which the
// defaulted comparison keeps apart from an empty string; the tests rely on that to tell "no value"
// from "stored as empty".
struct Stored {
    std::optional<Text> host, port, account, abstract, remarks;
    bool operator==(const Stored&) const = default;
};

// Gives each test its own program folder, a list bound to a display whose selection the test sets,
// and dialogs that answer from a queue and record what they showed. A test fills the database,
// refreshes the list, picks a row, queues form answers and calls editHost, then checks the outcome
// through the database, the files and the recorded dialogs.
class HostEditorTest : public ::testing::Test {
protected:
    // Opens the database afresh and read-only on each call, so the result is what was stored and
    // not what the list remembers. A database, table or row set that cannot be read gives an empty
    // result, just like a table without rows.
    std::vector<Stored> stored() const {
        std::vector<Stored> hosts;
        auto db = jet::Database::open(program.database(), {.writable = false});
        if (!db) return hosts;
        auto def = (*db)->table(u"RD");
        auto rows = (*db)->rows(u"RD");
        if (!def || !rows) return hosts;
        for (const jet::Row& row : *rows) {
            Stored& host = hosts.emplace_back();
            // Values and column definitions run in parallel, so index i names the value. Matching
            // by name keeps the tests independent of the column order; other columns, such as the
            // ID, are passed over.
            for (std::size_t i = 0; i < def->columns.size(); ++i) {
                auto text = std::get_if<std::u16string>(&row.values[i]);
                std::optional<Text> value;
                if (text) value = platform::fromUtf16(*text);
                const std::u16string& name = def->columns[i].name;
                if (name == u"Host") host.host = value;
                if (name == u"Port") host.port = value;
                if (name == u"Account") host.account = value;
                if (name == u"Abstract") host.abstract = value;
                if (name == u"Remarks") host.remarks = value;
            }
        }
        return hosts;
    }
    std::string rdpFile(const std::string& name) const { return program.folder() + "/data/" + name; }

    // The list is built with the display's address, so the display has to be declared before it:
    // members are constructed in this order and destroyed in reverse.
    ProgramFolder program;
    PlainListDisplay display;
    HostListState list{&display};
    ScriptedDialogs dialogs;
};

TEST_F(HostEditorTest, StoresTheFourFieldsAndTheSettingsTextInOneUpdate) {
    auto ids = program.makeDatabase({{"a", "3389", "root", "first", "full address:s:a\r\nusername:s:root\r\nk:i:1\r\n"},
                                     {"b", "", "", "second", ""}});
    ASSERT_EQ(refreshHostList(list), RefreshOutcome::Filled);
    display.selected = 1;
    // Zeroed after the first fill, so that the count checked below covers the edit alone.
    display.refreshes = 0;
    // The blanks around the address are typed on purpose: the stored host is expected without
    // them.
    dialogs.formAnswers.push_back(Fields{u" 2001:db8::5 ", u"3390", u"\u7ba1\u7406", u"\u6458\u8981 x"});
    editHost(list, dialogs);

    // The form showed the row as listed; a field without value shows empty.
    ASSERT_EQ(dialogs.formsShown.size(), 1u);
    EXPECT_EQ(dialogs.formsShown[0].host, u"b");
    EXPECT_EQ(dialogs.formsShown[0].port, u"");
    EXPECT_TRUE(dialogs.messages().empty());
    const std::vector<Stored> hosts = stored();
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0].abstract, "first");
    const Text admin = "\xb9\xdc\xc0\xed";  // 管理
    // The Host column holds the bare IPv6 address; only the settings text puts it in brackets,
    // because a port follows there. This row had no settings text, so both lines are new.
    EXPECT_EQ(hosts[1], (Stored{"2001:db8::5", "3390", admin, "\xd5\xaa\xd2\xaa x",
                                "full address:s:[2001:db8::5]:3390\r\nusername:s:" + admin + "\r\n"}));
    // Read once, the edited host still selected, in its old place and with its ID.
    EXPECT_EQ(display.refreshes, 1);
    EXPECT_EQ(idsOf(list), ids);
    EXPECT_EQ(display.selected, 1);
    EXPECT_EQ(list.rows()[1].host, "2001:db8::5");

    // Empty port and account are stored without value; the settings line of the account empties.
    display.selected = 0;
    dialogs.formAnswers.push_back(Fields{u"a", u"", u"", u""});
    editHost(list, dialogs);
    // An empty summary is stored as empty text, unlike port and account, which lose their value.
    // The address line is unchanged because port 3389 and no port mean the same, and the unrelated
    // k:i:1 line survives.
    EXPECT_EQ(stored()[0], (Stored{"a", std::nullopt, std::nullopt, "", "full address:s:a\r\nusername:s:\r\nk:i:1\r\n"}));
    EXPECT_EQ(display.selected, 0);
}

// Each refused input: its message, nothing stored, and the form again with what was typed; the
// user's cancel then ends the command.
TEST_F(HostEditorTest, BadInputIsSaidAndNothingStored) {
    // The expected message is a pointer to a member of Messages, so the table names the field and
    // the loop looks up its text.
    struct Case {
        const char* name;
        Fields typed;
        Text Messages::*message;
    };
    const std::u16string longText(51, u'x');
    // Each case breaks one field and leaves the others acceptable, so the message can only come
    // from that field. The numbers sit just past the limits: 0 and 65536 around the ports 1 to
    // 65535, and 51 characters for an account column that holds 50.
    const Case cases[] = {
        {"empty address", {u"", u"", u"", u""}, &Messages::editedAddressInvalid},
        {"blank address", {u" \t", u"", u"", u""}, &Messages::editedAddressInvalid},
        {"address with a port", {u"name:3390", u"", u"", u""}, &Messages::editedAddressInvalid},
        {"IPv6 in brackets", {u"[::1]", u"", u"", u""}, &Messages::editedAddressInvalid},
        {"address with a separator", {u"a\\b", u"", u"", u""}, &Messages::editedAddressInvalid},
        {"device name", {u"CON", u"", u"", u""}, &Messages::editedAddressInvalid},
        {"port 0", {u"h", u"0", u"", u""}, &Messages::editedPortInvalid},
        {"port 65536", {u"h", u"65536", u"", u""}, &Messages::editedPortInvalid},
        {"port not a number", {u"h", u"33a", u"", u""}, &Messages::editedPortInvalid},
        {"port negative", {u"h", u"-1", u"", u""}, &Messages::editedPortInvalid},
        {"summary outside CP936", {u"h", u"", u"", u"\u0e01"}, &Messages::editedTextNotCp936},
        {"account outside the BMP", {u"h", u"", u"\U0001F600", u""}, &Messages::editedTextNotCp936},
        {"lone surrogate in the address", {u"h\xd800", u"", u"", u""}, &Messages::editedTextNotCp936},
        {"account longer than its column", {u"h", u"", longText, u""}, &Messages::editedHostTooLong},
        {"summary longer than its column", {u"h", u"", u"", std::u16string(256, u'y')}, &Messages::editedHostTooLong},
    };
    program.makeDatabase({{"a", "3389", "root", "first", "full address:s:a\r\n"}});
    // Comparing the whole file's bytes also catches a write that would leave the rows looking the
    // same.
    const std::string before = TempHome::readFile(program.database());
    for (const Case& c : cases) {
        ASSERT_EQ(refreshHostList(list), RefreshOutcome::Filled);
        // Drops the messages, forms and answers of the previous case. With a single answer queued,
        // the form that returns after the refusal finds none and counts as cancelled, hence the
        // two forms expected below.
        dialogs = {};
        dialogs.formAnswers.push_back(c.typed);
        editHost(list, dialogs);
        EXPECT_EQ(dialogs.messages(), std::vector<Text>{messages().*c.message}) << c.name;
        ASSERT_EQ(dialogs.formsShown.size(), 2u) << c.name;
        EXPECT_EQ(dialogs.formsShown[1].host, c.typed.host) << c.name;
        EXPECT_EQ(dialogs.formsShown[1].abstract, c.typed.abstract) << c.name;
        EXPECT_EQ(TempHome::readFile(program.database()), before) << c.name;
    }
    // The largest port, and a text the columns just hold, are stored.
    dialogs = {};
    dialogs.formAnswers.push_back(Fields{u"h", u"65535", std::u16string(50, u'x'), u""});
    editHost(list, dialogs);
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_EQ(stored()[0].port, "65535");
}

TEST_F(HostEditorTest, TheOldAddressFileGoesUnlessAnotherHostNamesIt) {
    // "a" and "A" are separate hosts that share one settings file, since the names differ only in
    // case. The colons of an IPv6 address become dashes in its file name, so 2001:db8::1 owns
    // 2001-db8--1.rdp.
    program.makeDatabase({{"a", "", "", "", ""}, {"A", "", "", "", ""}, {"b", "", "", "", ""}, {"2001:db8::1", "", "", "", ""}});
    for (const char* name : {"a.rdp", "b.rdp", "2001-db8--1.rdp", "c.rdp"}) TempHome::writeFile(rdpFile(name), "x");
    // Refreshes before selecting, so the row number refers to the database as the previous edit
    // left it. Edited hosts keep their place, which lets the calls below use fixed row numbers.
    auto editRow = [&](int row, const char16_t* host) {
        ASSERT_EQ(refreshHostList(list), RefreshOutcome::Filled);
        display.selected = row;
        dialogs.formAnswers.push_back(Fields{host, u"", u"", u""});
        editHost(list, dialogs);
        EXPECT_TRUE(dialogs.messages().empty());
    };
    editRow(1, u"d");  // "a" still names the file of "A", as Windows compares names
    EXPECT_TRUE(std::filesystem::exists(rdpFile("a.rdp")));
    // Row 1 is "d" by now, so this edit takes away the last host that names a.rdp and the file
    // goes.
    editRow(0, u"c");
    EXPECT_FALSE(std::filesystem::exists(rdpFile("a.rdp")));
    editRow(2, u"B");  // the same file on Windows: kept
    EXPECT_TRUE(std::filesystem::exists(rdpFile("b.rdp")));
    editRow(3, u"e");
    EXPECT_FALSE(std::filesystem::exists(rdpFile("2001-db8--1.rdp")));
    EXPECT_TRUE(std::filesystem::exists(rdpFile("c.rdp")));  // the edited host's new address
}

TEST_F(HostEditorTest, CancelGoneLockedAndNoSelection) {
    auto ids = program.makeDatabase({{"a", "", "", "", ""}, {"b", "", "", "", ""}});
    const std::string before = TempHome::readFile(program.database());

    editHost(list, dialogs);  // nothing listed, nothing selected
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{messages().pleaseSelectHost});
    EXPECT_TRUE(dialogs.formsShown.empty());

    ASSERT_EQ(refreshHostList(list), RefreshOutcome::Filled);
    dialogs = {};
    display.refreshes = 0;
    // No answer is queued, so the form is shown once and ends as a cancel: no message, no new
    // reading of the list, no write.
    editHost(list, dialogs);  // cancelled
    EXPECT_EQ(dialogs.formsShown.size(), 1u);
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_EQ(display.refreshes, 0);
    EXPECT_EQ(TempHome::readFile(program.database()), before);

    // Deleted by someone else before the form opens: said, and the list reads again.
    display.selected = 1;
    // The row disappears from the database only; the list still shows it, so the edit starts from
    // a stale selection.
    ASSERT_TRUE(program.deleteBehindOurBack(ids[1]));
    dialogs = {};
    editHost(list, dialogs);
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{messages().editedHostGone});
    EXPECT_TRUE(dialogs.formsShown.empty());
    EXPECT_EQ(idsOf(list), std::vector<std::int32_t>{ids[0]});

    // Locked by another program: said once, nothing changed, the list as it was.
    const std::string locked = TempHome::readFile(program.database());
    {
        // The block destroys the lock before the file is read again for the last check. That check
        // needs its own snapshot, as the deletion above has already changed the file since the
        // first one.
        HeldLock lock(program.database());
        dialogs = {};
        display.refreshes = 0;
        editHost(list, dialogs);
        EXPECT_EQ(dialogs.messages(), std::vector<Text>{messages().hostDatabaseBusy});
        EXPECT_EQ(display.refreshes, 0);
    }
    EXPECT_EQ(TempHome::readFile(program.database()), locked);
}

}  // namespace
