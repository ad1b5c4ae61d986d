// The five-column host list. The rows live in a mutex-guarded model that every operation reads and
// writes, from any thread; the widget is a view of it, brought up to date on the GUI thread (at
// once there, by a queued call from elsewhere). No operation waits for the GUI thread.
#pragma once

#include <QTreeWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Text.h"

// Shown once by the start-up when its refresh finds a database the engine refuses.
inline const Text kCannotOpenHostDatabase = "\xce\xde\xb7\xa8\xb4\xf2\xbf\xaa\xd6\xf7\xbb\xfa\xca\xfd\xbe\xdd\xbf\xe2";

class HostList : public QTreeWidget {
    Q_OBJECT
public:
    // Filled also for an empty table; Refused: a file is there but the engine will not open it.
    enum class RefreshOutcome { Filled, NoDatabase, Refused };
    static constexpr int kColumns = 5;

    explicit HostList(QWidget* parent = nullptr);
    ~HostList() override;

    // Rebuilds from the database at appPaths() and selects row 0. GUI thread only. Another thread
    // sees the old rows or the new ones, never a half-built list.
    RefreshOutcome refresh();

    int selectedRow() const;  // -1 when none
    int rowCount() const;
    std::int32_t rowId(int row) const;  // 0 for a row that does not exist
    Text cellText(int row, int column) const;
    void setCellText(int row, int column, const Text& text);
    void clear();
    int appendRow();
    void setRowId(int row, std::int32_t id);
    void select(int row);

private:
    struct Row {
        std::int32_t id = 0;
        std::array<Text, kColumns> cells;
    };
    void changed();    // the model moved on: bring the widget along
    void syncWidget(); // GUI thread: make the widget show the model
    void onWidgetSelection();

    mutable std::mutex mutex_;
    std::vector<Row> rows_;
    int selected_ = -1;
    std::thread::id guiThread_;
    bool syncing_ = false;              // GUI thread: our own changes to the widget
    std::atomic<bool> syncPosted_{false};
    int syncToken_ = 0;                 // a hand-off address for ThreadSanitizer
};
