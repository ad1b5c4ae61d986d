// HostListState as a Qt table model: captions, cells and changes as the core holds them. Texts are
// decoded only when a view asks for a cell, so a long list costs nothing per cell. GUI thread only.
#pragma once

#include <QAbstractTableModel>

#include "hosts/HostListState.h"

class HostListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit HostListModel(const HostListState& state, QObject* parent = nullptr)
        : QAbstractTableModel(parent), state_(state) {}

    // The state's rows were all replaced; one status cell changed.
    void rowsReplaced();
    void statusChanged(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const HostListState& state_;
};
