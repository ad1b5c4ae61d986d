// The host list, and filling it and "删除主机" over databases our own engine writes; the list is the
// program's own, drawn by no window.
#include <gtest/gtest.h>

#include <filesystem>

#include "CountingWait.h"
#include "HeldLock.h"
#include "HostsFixture.h"
#include "PlainListDisplay.h"
#include "ScriptedDialogs.h"
#include "base/Messages.h"
#include "hosts/HostCommands.h"
#include "hosts/HostStore.h"

namespace {

// Each character takes two bytes here, and the last one ends in 0x5C, the ASCII backslash. Code
// that treats bytes as characters would mangle it.
const Text kChinese = "\xd5\xaa\xd2\xaa\x81\x5c";  // 摘要乗

// The commands are handed the list but no path; they find the database in the folder that program
// sets up.
class HostCommandsTest : public ::testing::Test {
protected:
    ProgramFolder program;
    PlainListDisplay display;
    // The list keeps a pointer to the display, so the display is declared before it and destroyed
    // after it.
    HostListState list{&display};
    ScriptedDialogs dialogs;
};

// One ping result changes one cell, and only when it changes; new rows start without statuses.
TEST(HostListState, HoldsTheRowsAndTellsTheDisplayOfEachChange) {
    PlainListDisplay display;
    HostListState state(&display);
    state.showRows({{7, "127.0.0.1", "3389", "root", "x"}, {9, "::1", "", "", ""}});
    EXPECT_EQ(display.selected, 0);
    // The second call repeats the text and must stay silent, so changedRows below holds row 1
    // once.
    state.setStatus(1, "3ms");
    state.setStatus(1, "3ms");
    // The rows are 0 and 1, so -1 and 2 lie just outside on both sides and are ignored.
    for (int row : {-1, 2}) state.setStatus(row, "1ms");
    // The one refresh is from showRows; a status reports its row instead of redrawing the list.
    EXPECT_EQ(display.refreshes, 1);
    EXPECT_EQ(display.changedRows, std::vector<int>{1});

    // Each inner list needs one entry per column, as the loop below runs to kColumns. The fifth is
    // the status, which starts empty.
    const std::vector<std::vector<Text>> cells = {{"127.0.0.1", "3389", "root", "x", ""}, {"::1", "", "", "", "3ms"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < HostListState::kColumns; ++c) EXPECT_EQ(state.cellText(r, c), cells[r][c]);
    // A row or a column past the end gives empty text.
    EXPECT_EQ(state.cellText(2, 0), "");
    EXPECT_EQ(state.cellText(0, 5), "");

    display.selected = 5;  // a selection the rows do not have is none
    EXPECT_EQ(state.selectedRow(), -1);
    EXPECT_EQ(state.selected(), nullptr);
    display.selected = 1;
    EXPECT_EQ(state.selected()->id, 9);

    // Without rows there is nothing to select, so the selection goes to -1 and not to row 0.
    state.showRows({});
    EXPECT_EQ(display.selected, -1);
    EXPECT_EQ(state.rowCount(), 0);
}

// The IDs of the rows shown, in the order shown.
std::vector<std::int32_t> shownIds(const HostListState& list) {
    // rowShown counts in display order, after filter and sort, which can differ from the stored
    // order.
    std::vector<std::int32_t> ids;
    for (int r = 0; r < list.rowCount(); ++r) ids.push_back(list.rowShown(r).id);
    return ids;
}

TEST(HostListFilter, EachWordMatchesAShownField) {
    // The list's text is in a code page, not in the encoding of this source, so Chinese literals
    // are converted before they are joined or compared.
    const Text server = fromSource("服务器");
    // 1: ASCII in either case; 2: Chinese; 3: a trail byte that reads as 'a' (0x61) is no letter.
    const HostRows rows = {{1, "Alpha.Example", "3389", "Root", "db " + server},
                           {2, "10.0.0.2", "33", "admin", fromSource("测试") + server},
                           {3, "10.0.0.3", "", "", "\xb0\x61"}};
    struct Case {
        Text filter;
        std::vector<std::int32_t> shown;
    };
    // A word matches as part of a field: "33" finds both 3389 and 33. Several words may match in
    // different fields but must match in the same host, so "10.0 admin" finds host 2 and "alpha
    // admin" finds none. Host 2 contains both characters of "器测", but not in that order.
    const Case cases[] = {
        {"", {1, 2, 3}},
        {"ALPHA", {1}},
        {"example ROOT", {1}},
        {"  3389  ", {1}},
        {"33", {1, 2}},
        {"10.0 admin", {2}},
        {server, {1, 2}},
        {fromSource("测试") + " 33", {2}},
        {fromSource("器测"), {}},
        {"a", {1, 2}},
        {"nothing", {}},
        {"alpha admin", {}},
    };
    PlainListDisplay display;
    HostListState list(&display);
    // The same list runs through all the cases, so each filter has to replace the one before it
    // and bring hidden rows back.
    list.showRows(rows);
    for (const Case& c : cases) {
        list.setFilter(c.filter);
        EXPECT_EQ(shownIds(list), c.shown) << c.filter;
        EXPECT_EQ(list.totalCount(), 3);
        // The selection is missing exactly when no row is shown.
        EXPECT_EQ(display.selected == -1, c.shown.empty()) << c.filter;
    }
    // Hosts 2 and 3 have addresses starting with 10.0, hence 2 of 3. Without a filter the count
    // text is empty.
    list.setFilter("10.0");
    EXPECT_EQ(list.shownCount(), fromSource("显示 2 / 3 台主机"));
    list.setFilter("");
    EXPECT_EQ(list.shownCount(), "");

    // More than 999 rows are needed to see the thousands separator. The first 12 are named x, and
    // the filter "X" finds them despite its case.
    HostRows many(1204);
    for (int i = 0; i < 1204; ++i) many[i] = {i, i < 12 ? "x" : "y", "", "", ""};
    list.showRows(many);
    list.setFilter("X");
    EXPECT_EQ(list.shownCount(), fromSource("显示 12 / 1,204 台主机"));
}

TEST(HostListSort, EachColumnBothWaysEqualCellsInStoredOrder) {
    const Text port = fromSource("端口 ");
    // Hosts differing only in case and repeated ports and accounts give equal cells. The ports
    // also include an empty one and one that is no number.
    const HostRows rows = {{1, "b", "3389", "x", fromSource("测试")},
                           {2, "A", "33", "x", "a"},
                           {3, "c", "", "y", ""},
                           {4, "a", "3389", "", fromSource("啊")},
                           {5, "B", "x1", "x", "b"}};
    // These are set in stored order, so host 1 gets "12ms" and host 5 gets "5ms". Ascending, the
    // plain times come first by number (5 before 12, which a text comparison would reverse), then
    // the port result, then -1ms, then the empty one.
    const Text statuses[] = {"12ms", port + "3ms", "-1ms", "", "5ms"};
    struct Case {
        int column;
        std::vector<std::int32_t> ascending, descending;
    };
    // Descending is not ascending read backwards, because equal cells keep their stored order both
    // ways. In column 1, hosts 1 and 4 both have 3389, and 1 comes before 4 in each list. There
    // numbers come first, then the empty port, then "x1", while an empty account sorts before the
    // others.
    const Case cases[] = {
        {0, {2, 4, 1, 5, 3}, {3, 1, 5, 2, 4}},
        {1, {2, 1, 4, 3, 5}, {5, 3, 1, 4, 2}},
        {2, {4, 1, 2, 5, 3}, {3, 1, 2, 5, 4}},
        // ASCII first, then the characters in reading order (啊 before 测).
        {3, {3, 2, 5, 4, 1}, {1, 4, 5, 2, 3}},
        {HostListState::kStatusColumn, {5, 1, 2, 3, 4}, {4, 3, 2, 1, 5}},
    };
    for (const Case& c : cases) {
        // A fresh list for each column, because the sort is remembered: the first sortBy of a
        // column sorts ascending and a second one on the same column turns it round.
        PlainListDisplay display;
        HostListState list(&display);
        list.showRows(rows);
        // The list is not sorted yet, so row r is the host at rows[r].
        for (int r = 0; r < 5; ++r) list.setStatus(r, statuses[r]);
        list.sortBy(c.column);
        EXPECT_EQ(list.sortColumn(), c.column);
        EXPECT_FALSE(list.sortDescending());
        EXPECT_EQ(shownIds(list), c.ascending) << c.column;
        list.sortBy(c.column);
        EXPECT_TRUE(list.sortDescending());
        EXPECT_EQ(shownIds(list), c.descending) << c.column;
    }
}

TEST(HostListSort, SelectionFollowsTheHostAndResultsLandOnTheirHost) {
    PlainListDisplay display;
    HostListState list(&display);
    list.showRows({{1, "c", "", "", ""}, {2, "a", "", "", ""}, {3, "b", "", "", ""}});
    display.selected = 2;  // host 3
    // Host 3 moves from row 2 to row 1, and the selection has to move with it.
    list.sortBy(0);
    EXPECT_EQ(shownIds(list), (std::vector<std::int32_t>{2, 3, 1}));
    EXPECT_EQ(list.selected()->id, 3);

    // A result names a stored row: it reaches the cell shown for that host, and no row moves.
    display.changedRows.clear();
    // The statuses are all still empty, so the cells are equal and the hosts go back to stored
    // order. Stored row 0 is therefore shown at row 0.
    list.sortBy(HostListState::kStatusColumn);
    const int refreshes = display.refreshes;
    list.setStatus(0, "1ms");
    EXPECT_EQ(display.changedRows, std::vector<int>{0});
    EXPECT_EQ(list.cellText(0, HostListState::kStatusColumn), "1ms");
    EXPECT_EQ(display.refreshes, refreshes);

    // Hidden by the filter, a host's result is kept and shows once the filter is cleared.
    list.setFilter("a");
    display.changedRows.clear();
    // Stored row 2 is host 3, which is hidden, so there is no shown cell to report.
    list.setStatus(2, "7ms");
    EXPECT_TRUE(display.changedRows.empty());
    // The status sort is still on and now places host 1 (1ms), host 3 (7ms) and host 2 (empty).
    // The selection stays on host 2 although it moved to the last row.
    list.setFilter("");
    EXPECT_EQ(list.cellText(0, HostListState::kStatusColumn), "1ms");
    EXPECT_EQ(list.cellText(1, HostListState::kStatusColumn), "7ms");
    EXPECT_EQ(list.selected()->id, 2);

    // A refresh keeps the filter, the sort and the selected host; a host gone selects the first.
    list.sortBy(0);
    display.selected = 1;  // host 3
    list.showRows({{4, "d", "", "", ""}, {3, "b", "", "", ""}, {1, "c", "", "", ""}, {5, "a", "", "", ""}});
    EXPECT_EQ(shownIds(list), (std::vector<std::int32_t>{5, 3, 1, 4}));
    EXPECT_EQ(list.selected()->id, 3);
    list.setFilter("c");
    // The filter "c" had left host 1 as the selected one. It is gone from the new rows, so the
    // first row shown is taken, host 6.
    list.showRows({{4, "d", "", "", ""}, {6, "cc", "", "", ""}});
    EXPECT_EQ(shownIds(list), (std::vector<std::int32_t>{6}));
    EXPECT_EQ(list.selected()->id, 6);
}

TEST_F(HostCommandsTest, RefreshFillsInStoredOrderAndSelectsRowZero) {
    // The addresses are not in ascending order, so a list sorted by address would fail the ID
    // check. The second host is empty in each field and must still be listed.
    auto ids = program.makeDatabase(
        {{"127.0.0.3", "3389", "root", kChinese, "r"}, {"", "", "", "", ""}, {"127.0.0.1", "33", "u", "", ""}});
    EXPECT_EQ(refreshHostList(list), RefreshOutcome::Filled);
    EXPECT_EQ(idsOf(list), ids);
    EXPECT_EQ(list.selectedRow(), 0);
    EXPECT_EQ(list.rows()[0].host, "127.0.0.3");
    EXPECT_EQ(list.rows()[0].abstract, kChinese);
    EXPECT_EQ(list.rows()[1].host, "");
    EXPECT_EQ(statusesOf(list), std::vector<Text>(3));
}

TEST_F(HostCommandsTest, RefreshOutcomesLeaveTheFileAsItWas) {
    struct Case {
        const char* name;
        bool present;
        std::string content;
        RefreshOutcome outcome;
    };
    // A database that opens, but whose host table does not read whole.
    program.makeDatabase({{"a", "", "", "", ""}, {"b", "", "", "", ""}});
    // The damaged files are made beforehand and kept as bytes, so the loop can put them in place
    // like the other contents.
    ASSERT_TRUE(program.damageHostPage());
    const std::string hostPageZeroed = TempHome::readFile(program.database());
    std::filesystem::remove(program.database());
    program.makeDatabase({{"a", "", "", "", ""}, {"b", "", "", "", ""}});
    ASSERT_TRUE(program.damageHostPage(true));
    const std::string hostPageWhollyZeroed = TempHome::readFile(program.database());
    const Case cases[] = {{"no file", false, "", RefreshOutcome::NoDatabase},
                          {"0 bytes", true, "", RefreshOutcome::Refused},
                          {"damaged", true, std::string(4096, '\x5a'), RefreshOutcome::Refused},
                          {"host page zeroed", true, hostPageZeroed, RefreshOutcome::Refused},
                          {"host page wholly zeroed", true, hostPageWhollyZeroed, RefreshOutcome::Refused}};
    for (const Case& c : cases) {
        std::filesystem::remove(program.database());
        // The list is filled with one row first. Otherwise an empty list after the failed refresh
        // would prove nothing.
        program.makeDatabase({{"a", "", "", "", ""}});
        refreshHostList(list);
        ASSERT_EQ(list.rows().size(), 1u);
        std::filesystem::remove(program.database());
        if (c.present) TempHome::writeFile(program.database(), c.content);
        EXPECT_EQ(refreshHostList(list), c.outcome) << c.name;
        EXPECT_TRUE(list.rows().empty()) << c.name;
        EXPECT_EQ(list.selectedRow(), -1) << c.name;
        // With no file to begin with, the refresh must not create one.
        EXPECT_EQ(std::filesystem::exists(program.database()), c.present) << c.name;
        if (c.present) {
            // Comparing inside EXPECT_TRUE keeps a failure from printing the whole binary file.
            EXPECT_TRUE(TempHome::readFile(program.database()) == c.content) << c.name;
        }
    }
}

TEST_F(HostCommandsTest, DeleteRemovesOnlyTheSelectedIdAndRebuilds) {
    // Two hosts share an address, so a delete that went by address would remove too much.
    auto ids = program.makeDatabase(
        {{"127.0.0.1", "", "", "", ""}, {"127.0.0.1", "", "", "", ""}, {"127.0.0.2", "", "", "", ""}});
    refreshHostList(list);
    display.select(1);
    list.setStatus(2, "5ms");
    deleteHost(list, dialogs);
    // A single host is deleted without a question; only several call for one.
    EXPECT_TRUE(dialogs.shown.empty());
    const std::vector<std::int32_t> left = {ids[0], ids[2]};
    EXPECT_EQ(program.storedIds(), left);
    EXPECT_EQ(idsOf(list), left);
    EXPECT_EQ(list.selectedRow(), 0) << "the first row, not the neighbour of the deleted one";
    EXPECT_EQ(statusesOf(list), std::vector<Text>(2)) << "rebuilt: the status column starts empty";
}

// Several selected: one question naming the count, then all of them in one transaction, or none.
TEST_F(HostCommandsTest, DeleteOfSeveralAsksOnceAndRemovesAllOrNone) {
    auto ids = program.makeDatabase({{"a", "", "", "", ""},
                                     {"b", "", "", "", ""},
                                     {"c", "", "", "", ""},
                                     {"d", "", "", "", ""},
                                     {"e", "", "", "", ""}});
    refreshHostList(list);
    list.sortBy(0);
    list.sortBy(0);  // e d c b a
    display.selected = 0;
    display.several = {0, 2, 4};  // e, c, a
    // The selected IDs come in the order shown, here e, c, a, and not in stored order.
    EXPECT_EQ(list.selectedIds(), (std::vector<std::int32_t>{ids[4], ids[2], ids[0]}));

    // The answer is queued first because deleteHost asks while it runs.
    dialogs.answers.push_back({false, {}});
    deleteHost(list, dialogs);
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{fromSource("删除所选的 3 台主机？")});
    EXPECT_EQ(program.storedIds(), ids) << "cancelled: nothing removed";

    display.several = {0, 2, 4};
    dialogs.answers.push_back({true, {}});
    deleteHost(list, dialogs);
    EXPECT_EQ(program.storedIds(), (std::vector<std::int32_t>{ids[1], ids[3]}));
    // idsOf gives stored order, b then d, while the cell check below sees the descending sort with
    // d on top.
    EXPECT_EQ(idsOf(list), (std::vector<std::int32_t>{ids[1], ids[3]}));
    EXPECT_EQ(list.cellText(0, 0), "d") << "the sort stays";

    // One host already gone: the store removes none of them.
    EXPECT_EQ(HostStore().remove(std::vector<std::int32_t>{ids[1], ids[0]}), HostStore::Failure::NoSuchHost);
    EXPECT_EQ(program.storedIds(), (std::vector<std::int32_t>{ids[1], ids[3]}));
}

TEST_F(HostCommandsTest, DeleteWithoutSelectionOnlyTellsTheUser) {
    auto ids = program.makeDatabase({{"a", "", "", "", ""}, {"b", "", "", "", ""}});
    refreshHostList(list);
    // The status serves as a marker: a rebuilt list would have lost it.
    list.setStatus(0, "12ms");
    display.select(-1);
    const int refreshes = display.refreshes;
    const std::string before = TempHome::readFile(program.database());
    deleteHost(list, dialogs);
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{messages().pleaseSelectHost});
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(program.storedIds(), ids);
    EXPECT_TRUE(TempHome::readFile(program.database()) == before);
    EXPECT_EQ(display.refreshes, refreshes) << "not refreshed";
    EXPECT_EQ(statusesOf(list)[0], "12ms");

    // The refresh finds no database and empties the list, so nothing is selected. The count of 2
    // includes the message from above.
    std::filesystem::remove(program.database());  // an empty list: the same message
    refreshHostList(list);
    deleteHost(list, dialogs);
    EXPECT_EQ(dialogs.messages().size(), 2u);
}

TEST_F(HostCommandsTest, DeleteWhenTheDatabaseIsGoneEmptiesTheList) {
    program.makeDatabase({{"a", "", "", "", ""}});
    refreshHostList(list);
    std::filesystem::remove(program.database());
    // The refresh had selected row 0, so this gets past the selection check and meets the missing
    // file. It ends without a message and without creating a new file.
    deleteHost(list, dialogs);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(list.rows().empty());
    EXPECT_EQ(list.selectedRow(), -1);
    EXPECT_FALSE(std::filesystem::exists(program.database()));
}

// Another program keeps the database locked: each command reads it through the wait it was given,
// gives up, says so once, and leaves the list and the file as they were.
TEST_F(HostCommandsTest, ALockedDatabaseIsSaidToBeInUseAndChangesNothing) {
    auto ids = program.makeDatabase({{"a", "", "", "", ""}, {"b", "", "", "", ""}});
    refreshHostList(list);
    display.select(1);
    list.setStatus(0, "7ms");
    const int refreshes = display.refreshes;
    const std::string before = TempHome::readFile(program.database());
    HeldLock lock(program.database());
    // Without a held lock the delete below would succeed, so the test stops here if locking
    // failed.
    ASSERT_TRUE(lock.held());
    CountingWait busy;

    EXPECT_EQ(refreshHostList(list, &busy), RefreshOutcome::Busy);
    deleteHost(list, dialogs, &busy);
    EXPECT_EQ(dialogs.messages(), std::vector<Text>{messages().hostDatabaseBusy});
    // One run for the refresh and one for the delete.
    EXPECT_EQ(busy.runs, 2) << "no refresh after a delete that gave up";
    EXPECT_EQ(display.refreshes, refreshes);
    EXPECT_EQ(idsOf(list), ids);
    EXPECT_EQ(list.selectedRow(), 1);
    EXPECT_EQ(statusesOf(list)[0], "7ms");
    EXPECT_TRUE(TempHome::readFile(program.database()) == before);

    lock.release();
    // Now the delete goes through and is followed by a refresh. Each uses the wait once, which
    // takes the count from 2 to 4.
    deleteHost(list, dialogs, &busy);
    EXPECT_EQ(busy.runs, 4);
    EXPECT_EQ(idsOf(list), std::vector<std::int32_t>{ids[0]});
    EXPECT_EQ(dialogs.messages().size(), 1u);
}

TEST_F(HostCommandsTest, DeleteOfARowGoneMeanwhileDropsIt) {
    auto ids = program.makeDatabase({{"a", "", "", "", ""}, {"b", "", "", "", ""}});
    refreshHostList(list);
    // The list still shows and selects ids[0]. The delete finds no such host, and the user gets
    // what was asked for, so no message appears and the refresh drops the row.
    ASSERT_TRUE(program.deleteBehindOurBack(ids[0]));
    deleteHost(list, dialogs);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(idsOf(list), std::vector<std::int32_t>{ids[1]});
    EXPECT_EQ(program.storedIds(), std::vector<std::int32_t>{ids[1]});
}

}  // namespace
