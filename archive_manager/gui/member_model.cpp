/*
 * Answers the view's questions straight from the session's table: counts, cell text and alignment
 * are computed on each call from the visible rows, and headers from the column specs. A sort or
 * filter is bracketed by RowsAboutToBeReordered and RowsReordered, which must come in that order:
 * the first records the row id behind each persistent index while the old order still holds, the
 * second maps those ids to their new visible rows.
 */
#include "gui/member_model.h"

namespace kelvane2 {

int MemberModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(session_.table().visible_count());
}

int MemberModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant MemberModel::data(const QModelIndex& index, int role) const {
    // A row at or past visible_count yields an empty value instead of reading past the table.
    if (!index.isValid() || std::size_t(index.row()) >= session_.table().visible_count()) return {};
    if (role == Qt::DisplayRole) {
        const std::string text = CellText(session_.table().VisibleRow(std::size_t(index.row())), index.column());
        return QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(
            (Columns()[std::size_t(index.column())].right_aligned ? Qt::AlignRight : Qt::AlignLeft) |
            Qt::AlignVCenter));
    return {};
}

QVariant MemberModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    const ColumnSpec& column = Columns()[std::size_t(section)];
    if (role == Qt::DisplayRole) return QString::fromLatin1(column.label);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            Qt::Alignment((column.right_aligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags MemberModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void MemberModel::RowsAboutToBeReordered() {
    emit layoutAboutToBeChanged();
    // The ids must be read now, while VisibleRowId still maps through the old order; afterwards
    // the same row numbers name other members.
    persistent_ = persistentIndexList();
    persistent_rows_.clear();
    for (const QModelIndex& index : persistent_)
        persistent_rows_.push_back(session_.table().VisibleRowId(std::size_t(index.row())));
}

void MemberModel::RowsReordered() {
    const MemberTable& table = session_.table();
    // position maps a row id to its new visible row, -1 for hidden rows; e.g. if ids 7 and 2 stay
    // visible in that order, position[7] is 0, position[2] is 1, every other entry -1.
    std::vector<int> position(table.size(), -1);
    for (std::size_t i = 0; i < table.visible_count(); ++i) position[table.VisibleRowId(i)] = int(i);
    QModelIndexList moved;
    for (std::size_t k = 0; k < std::size_t(persistent_.size()); ++k) {
        const int row = position[persistent_rows_[k]];
        // An index whose row is now hidden becomes invalid, so the selection drops it; the rest
        // keep their column and follow their row.
        moved.append(row < 0 ? QModelIndex() : index(row, persistent_[qsizetype(k)].column()));
    }
    changePersistentIndexList(persistent_, moved);
    persistent_.clear();
    persistent_rows_.clear();
    emit layoutChanged();
}

}  // namespace kelvane2
