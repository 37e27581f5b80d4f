/*
 * Reads and writes the transform bar's fields for the current Target and the selected point's
 * location fields. Bar text is parsed and formatted in the "C" locale, so '.' is the decimal point
 * everywhere. Function and camera fields are set directly; selection fields in x are clamped and
 * then corrected by keep_selection_order, and location fields move one selected point through the
 * inverse function and selection transforms.
 */
#include "core/transform_bar.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>

#include "core/operations.h"

namespace tessaly {
namespace {

locale_t c_locale() {
    // Created once; strtod_l with it reads '.' as the decimal point whatever the user's locale is.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Zero, negative and non-finite scales are refused.
bool valid_scale(double value) { return std::isfinite(value) && value > 0; }

PlaneTransform& target_transform(CFunctionData& function, Target target) {
    switch (target) {
        case Target::Function: return function.function_transform;
        case Target::Camera: return function.camera;
        // Selection leaves the switch, so it and any other value give the selection transform.
        case Target::Selection: break;
    }
    return function.selection_transform;
}

bool apply_to_selection(CFunctionData& function, TransformField field, double value) {
    // keep_selection_order needs the state before the change; the copy shares the point blocks, so
    // it is cheap.
    const CFunctionData before = function;
    PlaneTransform& s = function.selection_transform;
    switch (field) {
        case TransformField::ScaleX: {
            // Scale about the selection's own origin (sTx stays), clamped like a drag.
            double factor = clamp_selection_scale(function, value / s.scale_x, s.translate_x);
            double scale_x = factor * s.scale_x;
            // A clamped factor of zero is refused here, before anything in the function was
            // changed.
            if (!valid_scale(scale_x)) return false;
            s.scale_x = scale_x;
            keep_selection_order(function, before);
            return true;
        }
        // Only x order matters between points, so y fields are set without a clamp.
        case TransformField::ScaleY: s.scale_y = value; return true;
        case TransformField::TranslateX:
            // The requested move is the difference to the current translation: from 1 to 5 asks dx
            // 4; if the clamp allows 2.5 the translation becomes 3.5.
            s.translate_x += clamp_selection_translation(function, value - s.translate_x);
            keep_selection_order(function, before);
            return true;
        case TransformField::TranslateY: s.translate_y = value; return true;
    }
    return false;
}

}  // namespace

TransformBarValues transform_bar_values(const CFunctionData& function, Target target) {
    const PlaneTransform& t = target == Target::Function ? function.function_transform
                              : target == Target::Camera ? function.camera
                                                         : function.selection_transform;
    return {t.scale_x, t.scale_y, t.translate_x, t.translate_y};
}

double parse_bar_number(std::string_view text) {
    // A string_view need not end in a null character, so it is copied first; text without a number
    // reads as 0.
    std::string terminated(text);
    return strtod_l(terminated.c_str(), nullptr, c_locale());
}

std::string format_bar_number(double value) {
    char buffer[400];
    // Fixed notation with 6 decimals; 400 characters hold the widest double, over 300 integer
    // digits.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

bool apply_transform_value(CFunctionData& function, Target target, TransformField field, double value) {
    // Non-finite values are refused for every field, and scales must also be positive.
    if (!std::isfinite(value)) return false;
    const bool is_scale = field == TransformField::ScaleX || field == TransformField::ScaleY;
    if (is_scale && !valid_scale(value)) return false;
    if (target == Target::Selection) return apply_to_selection(function, field, value);
    PlaneTransform& t = target_transform(function, target);
    switch (field) {
        case TransformField::ScaleX: t.scale_x = value; break;
        case TransformField::ScaleY: t.scale_y = value; break;
        case TransformField::TranslateX: t.translate_x = value; break;
        case TransformField::TranslateY: t.translate_y = value; break;
    }
    return true;
}

void set_axis_title(CFunctionData& function, Axis axis, std::string_view title) {
    (axis == Axis::X ? function.x_axis_title : function.y_axis_title) = std::string(title);
}

std::optional<WorldPoint> sample_location(const CFunctionData& function) {
    std::optional<WorldPoint> found;
    function.points.for_each([&](const FunctionPoint& point) {
        // Only the first selected point in order gives the location; none gives an empty result.
        if (found || !point.is_selected()) return;
        found = WorldPoint{function.function_transform.apply_x(function.effective_x(point)),
                           function.function_transform.apply_y(function.effective_y(point))};
    });
    return found;
}

bool apply_sample_location(CFunctionData& function, Axis axis, double value) {
    if (!sample_location(function)) return false;
    std::size_t k = 0;
    while (!function.points[k].is_selected()) ++k;
    return apply_point_location(function, k, axis, value);
}

bool apply_point_location(CFunctionData& function, std::size_t k, Axis axis, double value) {
    if (k >= function.count() || !function.points[k].is_selected() || !std::isfinite(value)) return false;
    const PlaneTransform& f = function.function_transform;
    WorldPoint world{f.apply_x(function.effective_x(k)), f.apply_y(function.effective_y(k))};
    (axis == Axis::X ? world.x : world.y) = value;
    double x = f.invert_x(world.x);
    double y = f.invert_y(world.y);
    // The new local x is kept between the neighbours: it may reach the previous point's x or the
    // next point's x but not pass either.
    if (k > 0 && function.effective_x(k - 1) >= x) x = function.effective_x(k - 1);
    if (k + 1 < function.count() && function.effective_x(k + 1) < x) x = function.effective_x(k + 1);
    const PlaneTransform& s = function.selection_transform;
    // Stored values go through the inverse selection transform so that the effective position
    // lands on x and y; a non-finite result leaves the point unchanged.
    double stored_x = s.invert_x(x), stored_y = s.invert_y(y);
    if (!std::isfinite(stored_x) || !std::isfinite(stored_y)) return false;
    function.points.writable(k).x = stored_x;
    function.points.writable(k).y = stored_y;
    return true;
}

}  // namespace tessaly
