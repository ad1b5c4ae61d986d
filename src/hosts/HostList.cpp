#include "hosts/HostList.h"

#include <QHeaderView>
#include <QMetaObject>

#include "hosts/HostStore.h"
#include "platform/QtDialogs.h"
#include "platform/ThreadHandoff.h"

namespace {

const char* const kCaptions[HostList::kColumns] = {
    "\xd6\xf7\xbb\xfa\xb5\xd8\xd6\xb7",  // host address
    "\xb6\xcb\xbf\xda",                  // port
    "\xb5\xc7\xc2\xbc\xd5\xca\xbb\xa7",  // login account
    "\xd5\xaa\xd2\xaa",                  // summary
    "\xcd\xf8\xc2\xe7\xd7\xb4\xcc\xac",  // network status
};
const int kWidths[HostList::kColumns] = {100, 50, 100, 100, 60};

}  // namespace

HostList::HostList(QWidget* parent) : QTreeWidget(parent), guiThread_(std::this_thread::get_id()) {
    setColumnCount(kColumns);
    QStringList captions;
    for (const char* caption : kCaptions) captions << platform::toQString(caption);
    setHeaderLabels(captions);
    for (int c = 0; c < kColumns; ++c) setColumnWidth(c, kWidths[c]);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &HostList::onWidgetSelection);
}

HostList::~HostList() = default;

HostList::RefreshOutcome HostList::refresh() {
    // The store runs sequence A; the rows are gathered first and put in place in one step.
    std::vector<Row> rows;
    RefreshOutcome outcome = RefreshOutcome::Filled;
    HostStore store;
    if (store.connect(HostStore::databasePath(), Text())) {
        store.bind();
        store.openTable("RD", 2);
        const int n = store.recordCount();
        for (int i = 0; i < n; ++i) {
            Row& row = rows.emplace_back();
            row.id = store.readInteger("ID");
            row.cells[0] = store.readText("Host");
            row.cells[1] = store.readText("Port");
            row.cells[2] = store.readText("Account");
            row.cells[3] = store.readText("Abstract");
            store.moveNext();
        }
        store.closeRecordSet();
        store.disconnect();
    } else {
        outcome = store.lastConnectFailure() == HostStore::ConnectFailure::Refused ? RefreshOutcome::Refused
                                                                                   : RefreshOutcome::NoDatabase;
    }
    {
        std::lock_guard lock(mutex_);
        rows_ = std::move(rows);
        selected_ = rows_.empty() ? -1 : 0;
    }
    changed();
    return outcome;
}

int HostList::selectedRow() const {
    std::lock_guard lock(mutex_);
    return selected_;
}

int HostList::rowCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size());
}

std::int32_t HostList::rowId(int row) const {
    std::lock_guard lock(mutex_);
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[row].id : 0;
}

Text HostList::cellText(int row, int column) const {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= kColumns) return {};
    return rows_[row].cells[column];
}

void HostList::setCellText(int row, int column, const Text& text) {
    {
        std::lock_guard lock(mutex_);
        if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= kColumns) return;
        if (rows_[row].cells[column] == text) return;
        rows_[row].cells[column] = text;
    }
    changed();
}

void HostList::clear() {
    {
        std::lock_guard lock(mutex_);
        rows_.clear();
        selected_ = -1;
    }
    changed();
}

int HostList::appendRow() {
    int index;
    {
        std::lock_guard lock(mutex_);
        rows_.emplace_back();
        index = static_cast<int>(rows_.size()) - 1;
    }
    changed();
    return index;
}

void HostList::setRowId(int row, std::int32_t id) {
    {
        std::lock_guard lock(mutex_);
        if (row < 0 || row >= static_cast<int>(rows_.size())) return;
        rows_[row].id = id;
    }
    changed();
}

void HostList::select(int row) {
    {
        std::lock_guard lock(mutex_);
        if (row < 0 || row >= static_cast<int>(rows_.size())) return;
        selected_ = row;
    }
    changed();
}

void HostList::changed() {
    if (std::this_thread::get_id() == guiThread_) {
        syncWidget();
        return;
    }
    // One pending call is enough: it reads the model as it is when it runs.
    if (syncPosted_.exchange(true)) return;
    HANDOFF_RELEASE(&syncToken_);
    QMetaObject::invokeMethod(
        this,
        [this] {
            HANDOFF_ACQUIRE(&syncToken_);
            syncPosted_ = false;
            syncWidget();
        },
        Qt::QueuedConnection);
}

void HostList::syncWidget() {
    std::vector<Row> rows;
    int selected;
    {
        std::lock_guard lock(mutex_);
        rows = rows_;
        selected = selected_;
    }
    syncing_ = true;
    const int count = static_cast<int>(rows.size());
    while (topLevelItemCount() > count) delete takeTopLevelItem(topLevelItemCount() - 1);
    while (topLevelItemCount() < count) addTopLevelItem(new QTreeWidgetItem);
    for (int r = 0; r < count; ++r) {
        QTreeWidgetItem* item = topLevelItem(r);
        for (int c = 0; c < kColumns; ++c) {
            QString text = platform::toQString(rows[r].cells[c]);
            if (item->text(c) != text) item->setText(c, text);
        }
        if (item->data(0, Qt::UserRole) != QVariant(rows[r].id)) item->setData(0, Qt::UserRole, rows[r].id);
    }
    QTreeWidgetItem* wanted = selected >= 0 && selected < count ? topLevelItem(selected) : nullptr;
    if (wanted) {
        if (currentItem() != wanted || !wanted->isSelected()) {
            setCurrentItem(wanted);
            wanted->setSelected(true);
        }
    } else if (!selectedItems().isEmpty() || currentItem()) {
        clearSelection();
        setCurrentItem(nullptr);
    }
    syncing_ = false;
}

void HostList::onWidgetSelection() {
    if (syncing_) return;
    QList<QTreeWidgetItem*> items = selectedItems();
    int row = items.isEmpty() ? -1 : indexOfTopLevelItem(items.front());
    std::lock_guard lock(mutex_);
    if (row < static_cast<int>(rows_.size())) selected_ = row;
}
