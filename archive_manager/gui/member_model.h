// The list's rows as a table model over the session's MemberTable: no object per row, cells
// made when the view asks for them. The model follows the session through RowsObserver, so
// the view never reads rows while they are replaced.
#pragma once

#include "core/archive_session.h"

#include <QAbstractTableModel>

namespace kelvane2 {

class MemberModel final : public QAbstractTableModel, public RowsObserver {
    Q_OBJECT

public:
    explicit MemberModel(const ArchiveSession& session, QObject* parent = nullptr)
        : QAbstractTableModel(parent), session_(session) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void RowsAboutToChange() override { beginResetModel(); }
    void RowsChanged() override { endResetModel(); }

private:
    const ArchiveSession& session_;
};

}  // namespace kelvane2
