// CFunctionData: one function of one variable, as the editor holds it and the function
// file stores it, plus the coordinate helpers every other module shares.
//
// Coordinates: stored (the record's x and y), effective (a selected point's stored
// coordinates through the selection transform; unselected points unchanged) and world
// (effective coordinates through the function transform).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/function_point.h"
#include "core/point_sequence.h"

namespace tessaly {

struct CFunctionData {
    PointSequence points;                 // in non-decreasing order of effective x
    std::uint8_t spline_interpolation = 0;  // non-zero: natural cubic spline; 0: straight segments
    std::string x_axis_title = "X Axis";  // bytes as stored, no terminator
    std::string y_axis_title = "Y Axis";
    PlaneTransform function_transform;    // effective -> world
    PlaneTransform camera{0.0, 0.0, 1.0, 1.0};  // world centre and half-extent of the view
    PlaneTransform selection_transform;   // applied to selected points only

    // The point count; always the length of `points`.
    std::size_t count() const { return points.size(); }
    bool uses_spline() const { return spline_interpolation != 0; }

    double effective_x(const FunctionPoint& point) const {
        return point.is_selected() ? selection_transform.apply_x(point.x) : point.x;
    }
    double effective_y(const FunctionPoint& point) const {
        return point.is_selected() ? selection_transform.apply_y(point.y) : point.y;
    }
    double effective_x(std::size_t index) const { return effective_x(points[index]); }
    double effective_y(std::size_t index) const { return effective_y(points[index]); }

    friend bool operator==(const CFunctionData&, const CFunctionData&) = default;
};

}  // namespace tessaly
