// HostList and DeleteHost on the real widget, headless, over databases our engine writes.
#include <QApplication>
#include <QHeaderView>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "HostsFixture.h"
#include "hosts/DeleteHost.h"
#include "hosts/HostList.h"
#include "platform/QtDialogs.h"

namespace {

const Text kSelectHost = "\xc7\xeb\xd1\xa1\xd4\xf1\xd4\xb6\xb3\xcc\xd6\xf7\xbb\xfa";
const Text kChinese = "\xd5\xaa\xd2\xaa\x81\x5c";  // 摘要乗

std::vector<std::int32_t> listedIds(const HostList& list) {
    std::vector<std::int32_t> ids;
    for (int r = 0; r < list.rowCount(); ++r) ids.push_back(list.rowId(r));
    return ids;
}

}  // namespace

class HostListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        program_ = std::make_unique<ProgramFolder>();
        list_ = std::make_unique<HostList>();
        list_->resize(420, 200);
        list_->show();
    }
    void cleanup() {
        list_.reset();
        program_.reset();
    }

    void refreshFillsInStoredOrder() {
        auto ids = program_->makeDatabase({{"127.0.0.3", "3389", "root", kChinese, "r"},
                                           {"", "", "", "", ""},
                                           {"127.0.0.1", "33", "u", "", ""}});
        QCOMPARE(list_->refresh(), HostList::RefreshOutcome::Filled);
        QCOMPARE(listedIds(*list_), ids);
        QCOMPARE(list_->selectedRow(), 0);
        QCOMPARE(list_->cellText(0, 0), Text("127.0.0.3"));
        QCOMPARE(list_->cellText(0, 3), kChinese);
        QCOMPARE(list_->cellText(1, 0), Text());
        for (int r = 0; r < 3; ++r) QCOMPARE(list_->cellText(r, 4), Text());

        // The widget shows the same.
        const char* captions[] = {"主机地址", "端口", "登录帐户", "摘要", "网络状态"};
        const int widths[] = {100, 50, 100, 100, 60};
        QCOMPARE(list_->columnCount(), 5);
        for (int c = 0; c < 5; ++c) {
            QCOMPARE(list_->headerItem()->text(c), QString::fromUtf8(captions[c]));
            QCOMPARE(list_->columnWidth(c), widths[c]);
        }
        QCOMPARE(list_->topLevelItemCount(), 3);
        for (int r = 0; r < 3; ++r) QCOMPARE(list_->topLevelItem(r)->data(0, Qt::UserRole).toInt(), ids[r]);
        QCOMPARE(list_->topLevelItem(0)->text(3), QString::fromUtf8("摘要乗"));
        QCOMPARE(list_->currentItem(), list_->topLevelItem(0));
        QVERIFY(list_->topLevelItem(0)->isSelected());
        QCOMPARE(list_->selectionBehavior(), QAbstractItemView::SelectRows);
    }

    void userSelectionIsReadAndRefreshGoesBackToRowZero() {
        program_->makeDatabase({{"a", "", "", "", ""}, {"b", "", "", "", ""}, {"c", "", "", "", ""}});
        list_->refresh();
        QVERIFY(QTest::qWaitForWindowExposed(list_.get()));
        QRect rect = list_->visualItemRect(list_->topLevelItem(2));
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(list_->selectedRow(), 2);
        list_->refresh();
        QCOMPARE(list_->selectedRow(), 0);
        QVERIFY(list_->topLevelItem(0)->isSelected());
        list_->clearSelection();
        QCOMPARE(list_->selectedRow(), -1);
    }

    void refreshOutcomes_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("outcome");
        QTest::newRow("no file") << false << QByteArray() << int(HostList::RefreshOutcome::NoDatabase);
        QTest::newRow("0 bytes") << true << QByteArray() << int(HostList::RefreshOutcome::Refused);
        QTest::newRow("damaged") << true << QByteArray(4096, '\x5a') << int(HostList::RefreshOutcome::Refused);
    }
    void refreshOutcomes() {
        QFETCH(bool, present);
        QFETCH(QByteArray, content);
        QFETCH(int, outcome);
        program_->makeDatabase({{"a", "", "", "", ""}});
        list_->refresh();
        QCOMPARE(list_->rowCount(), 1);
        std::filesystem::remove(program_->database());
        if (present) TempHome::writeFile(program_->database(), content.toStdString());
        QCOMPARE(int(list_->refresh()), outcome);
        QCOMPARE(list_->rowCount(), 0);
        QCOMPARE(list_->selectedRow(), -1);
        QCOMPARE(list_->topLevelItemCount(), 0);
        QCOMPARE(std::filesystem::exists(program_->database()), present);
        if (present) QCOMPARE(TempHome::readFile(program_->database()), content.toStdString());
    }

    void rowsThatDoNotExistReadEmptyAndTakeNothing() {
        program_->makeDatabase({{"a", "1", "", "", ""}});
        list_->refresh();
        const std::pair<int, int> cells[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 5}, {100, 4}};
        for (auto [row, column] : cells) {
            list_->setCellText(row, column, "x");
            QCOMPARE(list_->cellText(row, column), Text());
        }
        list_->setRowId(3, 77);
        QCOMPARE(list_->rowId(3), 0);
        list_->select(1);
        QCOMPARE(list_->selectedRow(), 0);
        QCOMPARE(list_->cellText(0, 1), Text("1"));
        QCOMPARE(list_->rowCount(), 1);
    }

    void deleteRemovesOnlyTheSelectedId() {
        auto ids = program_->makeDatabase(
            {{"127.0.0.1", "", "", "", ""}, {"127.0.0.1", "", "", "", ""}, {"127.0.0.2", "", "", "", ""}});
        list_->refresh();
        list_->select(1);
        list_->setCellText(2, 4, "5");
        platform::ScriptedDialogs dialogs;
        DeleteHost(*list_, dialogs);
        QVERIFY(dialogs.shown.empty());
        const std::vector<std::int32_t> left = {ids[0], ids[2]};
        QCOMPARE(program_->storedIds(), left);
        QCOMPARE(listedIds(*list_), left);
        QCOMPARE(list_->selectedRow(), 0);
        QCOMPARE(list_->cellText(1, 4), Text());  // rebuilt: the ping column starts empty
        QCOMPARE(list_->topLevelItemCount(), 2);
    }

    void deleteWithoutSelectionOnlyTellsTheUser() {
        auto ids = program_->makeDatabase({{"a", "", "", "", ""}, {"b", "", "", "", ""}});
        list_->refresh();
        list_->setCellText(0, 4, "12");
        list_->clearSelection();  // as a user's ctrl+click would
        QCOMPARE(list_->selectedRow(), -1);
        platform::ScriptedDialogs dialogs;
        DeleteHost(*list_, dialogs);
        QCOMPARE(dialogs.messages(), std::vector<Text>{kSelectHost});
        QCOMPARE(dialogs.shown.size(), size_t(1));
        QCOMPARE(program_->storedIds(), ids);
        QCOMPARE(list_->cellText(0, 4), Text("12"));  // not refreshed
        QCOMPARE(list_->selectedRow(), -1);

        QFile::remove(QString::fromStdString(program_->database()));  // an empty list: same message
        list_->refresh();
        DeleteHost(*list_, dialogs);
        QCOMPARE(dialogs.messages().size(), size_t(2));
    }

    void deleteWhenTheDatabaseIsGoneEmptiesTheList() {
        program_->makeDatabase({{"a", "", "", "", ""}});
        list_->refresh();
        std::filesystem::remove(program_->database());
        platform::ScriptedDialogs dialogs;
        DeleteHost(*list_, dialogs);
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(list_->rowCount(), 0);
        QCOMPARE(list_->selectedRow(), -1);
        QVERIFY(!std::filesystem::exists(program_->database()));
    }

    void deleteOfARowGoneMeanwhileDropsIt() {
        auto ids = program_->makeDatabase({{"a", "", "", "", ""}, {"b", "", "", "", ""}});
        list_->refresh();
        QVERIFY(program_->deleteBehindOurBack(ids[0]));
        platform::ScriptedDialogs dialogs;
        DeleteHost(*list_, dialogs);
        QVERIFY(dialogs.shown.empty());
        QCOMPARE(listedIds(*list_), std::vector<std::int32_t>{ids[1]});
        QCOMPARE(program_->storedIds(), std::vector<std::int32_t>{ids[1]});
    }

    // A worker reads and writes by index, as the ping sweep does, while the GUI thread rebuilds
    // the list from two databases of different lengths. Each cell must be whole: one of the values
    // that row and column can hold, or empty once the row is gone.
    void workerBesideRebuilds() {
        const std::string other = program_->folder() + "2";
        std::filesystem::create_directories(other + "/data");
        std::vector<HostRow> longRows, shortRows;
        for (int i = 0; i < 12; ++i)
            longRows.push_back({"long-" + std::to_string(i), std::to_string(i), "", "", ""});
        for (int i = 0; i < 3; ++i)
            shortRows.push_back({"short-" + std::to_string(i), std::to_string(i), "", "", ""});
        program_->makeDatabase(longRows);
        std::filesystem::copy_file(program_->database(), other + "/data/data.mdb");
        std::filesystem::remove(program_->database());
        program_->makeDatabase(shortRows);
        const Text folders[] = {platform::fromUtf8(program_->folder()), platform::fromUtf8(other)};

        std::atomic<bool> stop = false;
        std::atomic<int> bad = 0, sweeps = 0;
        std::thread worker([&] {
            while (!stop) {
                const int n = list_->rowCount();
                for (int r = 0; r <= n; ++r) {
                    const Text host = list_->cellText(r, 0);
                    const Text port = list_->cellText(r, 1);
                    const std::string index = std::to_string(r);
                    if (!host.empty() && host != "long-" + index && host != "short-" + index) ++bad;
                    if (!port.empty() && port != index) ++bad;
                    list_->setCellText(r, 4, "ms" + index);
                    const Text status = list_->cellText(r, 4);
                    if (!status.empty() && status != "ms" + index) ++bad;
                }
                ++sweeps;
            }
        });
        for (int i = 0; i < 300; ++i) {
            appPaths().programFolder = folders[i % 2];
            list_->refresh();
            if (i % 10 == 0) QCoreApplication::processEvents();
        }
        QTRY_VERIFY_WITH_TIMEOUT(sweeps > 3, 60000);
        stop = true;
        worker.join();
        QCOMPARE(bad.load(), 0);

        // The widget catches up with what the worker wrote last.
        QTRY_VERIFY_WITH_TIMEOUT(list_->topLevelItemCount() == list_->rowCount(), 60000);
        for (int r = 0; r < list_->rowCount(); ++r)
            QTRY_COMPARE_WITH_TIMEOUT(list_->topLevelItem(r)->text(4),
                                      platform::toQString(list_->cellText(r, 4)), 60000);
    }

    void workerWritesAfterTheListIsGone() {
        // Posted updates for a destroyed widget are dropped, never run.
        program_->makeDatabase({{"a", "", "", "", ""}});
        list_->refresh();
        std::thread([&] { list_->setCellText(0, 4, "1"); }).join();
        list_.reset();
        QCoreApplication::processEvents();
    }

private:
    std::unique_ptr<ProgramFolder> program_;
    std::unique_ptr<HostList> list_;
};

QTEST_MAIN(HostListTest)
#include "HostListTest.moc"
