/*
 * PointsModel keeps one row per selected point, holding that point's index in the function.
 * show_document rebuilds that list inside a model reset, so it must be called again whenever the
 * selection or the document changes. data shows each point's effective x or y through the function
 * transform, formatted the way the transform bar formats numbers. setData never changes the
 * document: it parses the cell and emits edit_requested with the point index and axis, and the
 * listener makes the change.
 */
#include "gui/points_table.h"

#include <charconv>
#include <cmath>

#include "gui/function_document.h"

namespace tessaly {

void PointsModel::show_document(const FunctionDocument* document) {
    beginResetModel();
    document_ = document;
    rows_.clear();
    if (document) {
        std::size_t index = 0;
        document->function().points.for_each([&](const FunctionPoint& point) {
            // rows_ holds function indices. With points 1 and 4 selected, rows_ is {1, 4}, so row
            // 1 shows point 4 and its header reads "4".
            if (point.is_selected()) rows_.push_back(index);
            ++index;
        });
    }
    endResetModel();
}

int PointsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(std::min<std::size_t>(rows_.size(), INT32_MAX));
}

int PointsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant PointsModel::data(const QModelIndex& index, int role) const {
    if (!document_ || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    const CFunctionData& f = document_->function();
    const std::size_t k = point_index(index.row());
    // Returns nothing for a stored index that is no longer inside the function.
    if (k >= f.count()) return {};
    const double value = index.column() == 0 ? f.function_transform.apply_x(f.effective_x(k))
                                             : f.function_transform.apply_y(f.effective_y(k));
    return QString::fromStdString(format_bar_number(value));
}

QVariant PointsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return section == 0 ? QStringLiteral("X") : QStringLiteral("Y");
    return QString::number(point_index(section));
}

Qt::ItemFlags PointsModel::flags(const QModelIndex& index) const {
    // Every cell is editable; typed values reach the model through setData.
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool PointsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!document_ || !index.isValid() || role != Qt::EditRole) return false;
    const std::optional<double> number = parse_cell_number(value.toString());
    if (!number) return false;
    emit edit_requested(point_index(index.row()), index.column() == 0 ? Axis::X : Axis::Y, *number);
    // True means the value was parsed and handed on, not that the point has already moved.
    return true;
}

std::optional<double> parse_cell_number(const QString& text) {
    const std::string bytes = text.trimmed().toStdString();
    if (bytes.empty()) return std::nullopt;
    const char* first = bytes.data();
    // from_chars rejects a leading '+', so one is skipped here. " +2.5 " gives 2.5; "3x" fails
    // because ptr stops before the end; "inf" parses but is refused as not finite.
    if (*first == '+') ++first;
    double value = 0;
    auto result = std::from_chars(first, bytes.data() + bytes.size(), value);
    if (result.ec != std::errc() || result.ptr != bytes.data() + bytes.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace tessaly
