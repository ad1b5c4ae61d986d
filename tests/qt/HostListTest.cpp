// The host list's widget, headless: what only the view and its model can show. The list's logic
// (refresh, delete) is tested without a window in tests/core/hosts.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "qt/HostList.h"

namespace {

HostRows threeRows() {
    return {{11, "127.0.0.3", "3389", "root", "\xd5\xaa\xd2\xaa\x81\x5c"},  // 摘要乗
            {12, "", "", "", ""},
            {13, "127.0.0.1", "33", "u", ""}};
}

}  // namespace

class HostListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        state_ = std::make_unique<HostListState>();
        list_ = std::make_unique<HostList>(*state_);
        list_->resize(420, 200);
        list_->show();
    }
    void cleanup() {
        list_.reset();
        state_.reset();
    }

    void showsFiveColumnsDecodedAndSelectsRowZero() {
        QAbstractItemModelTester tester(&list_->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        list_->showRows(threeRows());
        const char* captions[] = {"主机地址", "端口", "登录帐户", "摘要", "网络状态"};
        const int widths[] = {100, 50, 100, 100, 60};
        QCOMPARE(list_->model().columnCount(), 5);
        for (int c = 0; c < 5; ++c) {
            QCOMPARE(list_->model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                     QString::fromUtf8(captions[c]));
            QCOMPARE(list_->columnWidth(c), widths[c]);
        }
        QCOMPARE(list_->model().rowCount(), 3);
        QCOMPARE(list_->model().index(0, 3).data().toString(), QString::fromUtf8("摘要乗"));
        QCOMPARE(list_->model().index(2, 1).data().toString(), QStringLiteral("33"));
        QCOMPARE(list_->model().index(1, 4).data().toString(), QString());
        QCOMPARE(list_->selectedRow(), 0);
        QCOMPARE(list_->currentIndex().row(), 0);
        QCOMPARE(list_->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(list_->selectionMode(), QAbstractItemView::ExtendedSelection);

        list_->showRows({});
        QCOMPARE(list_->selectedRow(), -1);
    }

    void userSelectionIsReadAndNewRowsGoBackToRowZero() {
        list_->showRows(threeRows());
        QVERIFY(QTest::qWaitForWindowExposed(list_.get()));
        const QRect rect = list_->visualRect(list_->model().index(2, 1));
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(list_->selectedRow(), 2);
        QCOMPARE(list_->selected()->id, 13);
        list_->showRows(threeRows());
        QCOMPARE(list_->selectedRow(), 0);
        list_->clearSelection();
        QCOMPARE(list_->selectedRow(), -1);
        QCOMPARE(list_->selected(), nullptr);
    }

    // A ping result changes one cell and tells the view about that cell only; the same text again,
    // or a row that is not there, changes nothing at all.
    void aStatusChangesOneCell() {
        list_->showRows(threeRows());
        QSignalSpy changed(&list_->model(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&list_->model(), &QAbstractItemModel::modelReset);
        list_->setStatus(1, "7ms");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][0].toModelIndex(), list_->model().index(1, 4));
        QCOMPARE(changed[0][1].toModelIndex(), list_->model().index(1, 4));
        QCOMPARE(list_->model().index(1, 4).data().toString(), QStringLiteral("7ms"));
        list_->setStatus(1, "7ms");
        for (int row : {-1, 3, 1000}) list_->setStatus(row, "1ms");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(list_->selectedRow(), 0);
        list_->showRows(threeRows());
        QCOMPARE(list_->model().index(1, 4).data().toString(), QString());
    }

private:
    std::unique_ptr<HostListState> state_;
    std::unique_ptr<HostList> list_;
};

QTEST_MAIN(HostListTest)
#include "HostListTest.moc"
