// The transform bar's values: the four numbers it shows for the current Target, the
// conversion of typed text, and what a typed value does to the function.
//
// Typed text is read as the C library reads a number (leading blanks, an optional sign,
// decimal or exponent form, "inf"/"nan"; text that is not a number gives 0), always with '.'
// as the decimal point whatever the user's locale. Values are shown as "%f" would show them.
//
// Refused values (the function keeps its old value and the call returns false): any value
// that is not finite, and any scale (or camera half-extent) that is 0 or negative. A zero
// scale would make every later conversion to local coordinates divide by zero; a negative
// one would reverse the order of the points, which every other operation relies on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/editor_settings.h"
#include "core/function_data.h"

namespace tessaly {

enum class TransformField { ScaleX, ScaleY, TranslateX, TranslateY };
enum class Axis { X, Y };

// Function: its transform; Camera: half-extent and centre; Selection: its transform.
struct TransformBarValues {
    double scale_x, scale_y, translate_x, translate_y;
};
TransformBarValues transform_bar_values(const CFunctionData& function, Target target);

double parse_bar_number(std::string_view text);
std::string format_bar_number(double value);

// Applies a typed value to the field of the current Target; false when refused.
bool apply_transform_value(CFunctionData& function, Target target, TransformField field, double value);

void set_axis_title(CFunctionData& function, Axis axis, std::string_view title);

struct WorldPoint {
    double x, y;
};
// The world position of the first selected point, or nothing when no point is selected.
std::optional<WorldPoint> sample_location(const CFunctionData& function);
// Moves the first selected point so its world X (or Y) becomes `value`, kept between its
// neighbours in x. False when no point is selected or the result would not be finite.
bool apply_sample_location(CFunctionData& function, Axis axis, double value);
// The same for the selected point at `index` (the points table): its world X or Y becomes
// `value`, its x kept between its neighbours. False when that point is not selected or the
// result would not be finite.
bool apply_point_location(CFunctionData& function, std::size_t index, Axis axis, double value);

}  // namespace tessaly
