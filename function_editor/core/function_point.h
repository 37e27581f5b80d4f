// FunctionPoint and PlaneTransform: the plain records of a function.
#pragma once

#include <cstdint>

namespace tessaly {

// One point of a function: a 32-byte record, identical in memory and in the function file.
// `second_derivative` is the natural-spline coefficient last computed by prepare_spline().
// `selected` is kept as stored: non-zero means selected; editing writes 0 or 1.
struct FunctionPoint {
    double x = 0.0;
    double y = 0.0;
    double second_derivative = 0.0;
    std::uint8_t selected = 0;
    std::uint8_t padding[7] = {};

    bool is_selected() const { return selected != 0; }
    friend bool operator==(const FunctionPoint& a, const FunctionPoint& b) {
        return a.x == b.x && a.y == b.y && a.second_derivative == b.second_derivative &&
               a.selected == b.selected;
    }
};
static_assert(sizeof(FunctionPoint) == 32, "FunctionPoint is the 32-byte file record");

// Translate then scale: maps (x, y) to (scale_x * x + translate_x, scale_y * y + translate_y).
// The camera reuses the four numbers: translate is the world centre of the view and scale
// the half-extent of the view in world units.
struct PlaneTransform {
    double translate_x = 0.0;
    double translate_y = 0.0;
    double scale_x = 1.0;
    double scale_y = 1.0;

    double apply_x(double x) const { return scale_x * x + translate_x; }
    double apply_y(double y) const { return scale_y * y + translate_y; }
    double invert_x(double x) const { return (x - translate_x) / scale_x; }
    double invert_y(double y) const { return (y - translate_y) / scale_y; }

    static PlaneTransform identity() { return {}; }
    friend bool operator==(const PlaneTransform&, const PlaneTransform&) = default;
};

}  // namespace tessaly
