// The points table: a dockable list of the selected points' world x and y. Typing into a cell
// moves that point (kept between its neighbours in x, as the sample location does); each edit
// is one undo step, made by the frame through edit_requested(). The table follows the active
// document and refreshes after every change while it is shown.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <cstddef>
#include <vector>

#include "core/transform_bar.h"

namespace tessaly {

class FunctionDocument;

class PointsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    // Shows the selected points of `document` (none without one).
    void show_document(const FunctionDocument* document);
    // The index in the function of the point on `row`.
    std::size_t point_index(int row) const { return rows_.at(static_cast<std::size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // A typed value for the point at `point_index`; the frame applies it.
    void edit_requested(std::size_t point_index, tessaly::Axis axis, double value);

private:
    const FunctionDocument* document_ = nullptr;
    std::vector<std::size_t> rows_;
};

// Reads a whole cell as one finite number with '.' as the decimal point (blanks around it
// allowed); nothing for anything else.
std::optional<double> parse_cell_number(const QString& text);

}  // namespace tessaly
