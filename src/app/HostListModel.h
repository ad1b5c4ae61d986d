// The host list's model: the rows the core listed last, and the status column the ping sweep
// writes. Owned and used by the GUI thread only. Texts stay CP936 and are decoded only when a view
// asks for a cell, so a long list costs what its rows hold and nothing per cell.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "hosts/HostRecord.h"

class HostListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 5;

    explicit HostListModel(QObject* parent = nullptr);

    // Replaces every row; every status starts empty.
    void setRows(HostRows rows);
    const HostRows& rows() const { return rows_; }
    // Changes one cell; a row that does not exist is left alone.
    void setStatus(int row, const Text& status);
    // Columns 0 to 3 from the row, column 4 its status; the empty text outside the list.
    Text cellText(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    HostRows rows_;
    std::vector<Text> statuses_;
};
