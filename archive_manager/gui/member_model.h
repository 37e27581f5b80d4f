// The list's rows as a table model over the session's MemberTable: no object per row, cells
// made when the view asks for them. The model follows the session through RowsObserver, so
// the view never reads rows while they are replaced.
#pragma once

#include "core/archive_session.h"

#include <QAbstractTableModel>

#include <vector>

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
    // A sort or filter: the selection and the current row follow their rows.
    void RowsAboutToBeReordered() override;
    void RowsReordered() override;

private:
    const ArchiveSession& session_;
    QModelIndexList persistent_;
    std::vector<std::uint32_t> persistent_rows_;  // the row id behind each persistent index
};

}  // namespace kelvane2
