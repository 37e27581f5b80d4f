/*
 * Implements the editing operations on a CFunctionData: selection changes, insertion and deletion,
 * folding transforms into stored points, camera fitting, and drag-driven translate and scale.
 * Translate and scale rebuild the live transform from a snapshot taken at the drag's start, so
 * each event applies the drag's total movement. For the selection target they first clamp the x
 * movement so that selected points stop at their unselected neighbours. for_each_selected_edge
 * supplies those neighbours, and keep_selection_order then undoes crossings left by rounding.
 * Operations that change selection flags bake the selection transform first.
 */
#include "core/operations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace tessaly {
namespace {

// The float nearest to `value` that is not above it (towards -infinity when inexact).
float float_at_most(double value) {
    if (std::isnan(value)) return static_cast<float>(value);
    if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::max();
    // Below the most negative finite float no finite float lies at or under the value, so minus
    // infinity is returned; above the largest float, that float is returned.
    if (value < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    float rounded = static_cast<float>(value);
    // The cast rounds to nearest and can land above the value; one step down fixes that. E.g. 0.1
    // casts to a float just above 0.1, so the next float down is returned.
    if (static_cast<double>(rounded) > value) rounded = std::nextafter(rounded, -std::numeric_limits<float>::infinity());
    return rounded;
}

float float_at_least(double value) { return -float_at_most(-value); }

// The conversion to the nearest float, written out beyond the float range so that it never
// overflows: past FLT_MAX + half an ulp the nearest is infinity, below that FLT_MAX.
float nearest_float(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    constexpr double kHalfway = kMax + 0x1p103;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    if (value >= kHalfway) return kInfinity;
    if (value <= -kHalfway) return -kInfinity;
    if (value > kMax) return std::numeric_limits<float>::max();
    if (value < -kMax) return -std::numeric_limits<float>::max();
    return static_cast<float>(value);
}

// Lower and upper limits of a clamp, each optional.
struct Limits {
    std::optional<double> lower, upper;

    // Keeps the tightest bound: the largest lower and the smallest upper offered.
    void offer_lower(double candidate) {
        if (!lower || candidate > *lower) lower = candidate;
    }
    void offer_upper(double candidate) {
        if (!upper || candidate < *upper) upper = candidate;
    }
    double apply(double value) const {
        // Each bound is moved to a float on its own side of the exact limit, so rounding cannot
        // carry the result past it. The lower bound is applied last and wins if the two cross.
        if (upper && value > static_cast<double>(float_at_most(*upper))) value = float_at_most(*upper);
        if (lower && value < static_cast<double>(float_at_least(*lower))) value = float_at_least(*lower);
        return value;
    }
};

// Calls visit(effective x of a selected point, its left neighbour's effective x when that one
// is not selected, its right neighbour's likewise), in order, in one pass over the points.
template <typename Visit>
void for_each_selected_edge(const CFunctionData& function, Visit visit) {
    // Runs one point behind the traversal: a point is visited when its successor arrives, which
    // supplies the right neighbour. The final call with nullptr visits the last point, which has
    // none.
    const FunctionPoint* previous = nullptr;
    const FunctionPoint* current = nullptr;
    auto visit_current = [&](const FunctionPoint* next) {
        if (!current || !current->is_selected()) return;
        std::optional<double> left, right;
        if (previous && !previous->is_selected()) left = function.effective_x(*previous);
        if (next && !next->is_selected()) right = function.effective_x(*next);
        // Called for every selected point, even one with no unselected neighbour, where both
        // optionals are empty.
        visit(function.effective_x(*current), left, right);
    };
    function.points.for_each([&](const FunctionPoint& point) {
        visit_current(&point);
        previous = current;
        current = &point;
    });
    visit_current(nullptr);
}

void set_all_selected(CFunctionData& function, std::uint8_t selected) {
    // Baking first keeps every point where it appears; otherwise a newly selected point would pick
    // up the selection transform and a deselected one would drop it.
    bake_selection(function);
    function.points.update_each([&](FunctionPoint& point) { point.selected = selected; });
}

}  // namespace

void bake_selection(CFunctionData& function) {
    const PlaneTransform s = function.selection_transform;
    function.points.update_each([&](FunctionPoint& point) {
        if (!point.is_selected()) return;
        point.x = s.apply_x(point.x);
        point.y = s.apply_y(point.y);
    });
    function.selection_transform = PlaneTransform::identity();
}

bool accepts_new_point(const CFunctionData& function, double local_x) {
    const std::size_t n = function.count();
    if (n == 0) return true;
    std::size_t nearest;
    // Finds the point nearest in effective x: the first if local_x is at or before it, the last if
    // local_x is beyond it, otherwise the closer of the bracketing pair, with ties going left.
    if (function.effective_x(0) >= local_x) {
        nearest = 0;
    } else if (n == 1 || function.effective_x(n - 1) < local_x) {
        nearest = n - 1;
    } else {
        // Bounded by the last pair: with an x that is NaN neither test above need hold, and
        // then no point need stand at or right of local_x.
        std::size_t i = 0;
        while (i + 2 < n && function.effective_x(i + 1) < local_x) ++i;
        bool right_is_nearer = std::abs(local_x - function.effective_x(i)) > std::abs(local_x - function.effective_x(i + 1));
        nearest = right_is_nearer ? i + 1 : i;
    }
    // The point is refused only if local_x, rounded to a float, equals the nearest point's
    // effective x exactly; with a point at 1.0, 1.0 + 1e-12 rounds to 1.0f and is refused.
    double rounded = nearest_float(local_x);
    return std::abs(rounded - function.effective_x(nearest)) != 0;
}

void insert_point(CFunctionData& function, double local_x, double local_y) {
    FunctionPoint point;
    point.x = local_x;
    point.y = local_y;
    std::size_t index = 0;
    std::size_t before = function.count();
    function.points.for_each([&](const FunctionPoint& existing) {
        // While `before` still equals the count, no place has been found, so the first point at or
        // right of local_x decides; if there is none, the new point goes at the end.
        if (before == function.count() && function.effective_x(existing) >= local_x) before = index;
        ++index;
    });
    function.points.insert(before, point);
}

void select_in_rectangle(CFunctionData& function, const WorldRect& rect, SelectionMode mode) {
    bake_selection(function);
    const PlaneTransform& f = function.function_transform;
    // After baking, stored coordinates equal effective ones, so the rectangle is mapped back
    // through the function transform and compared with stored x and y.
    const double xlo = f.invert_x(rect.x0), xhi = f.invert_x(rect.x1);
    const double ylo = f.invert_y(rect.y0), yhi = f.invert_y(rect.y1);
    function.points.update_each([&](FunctionPoint& point) {
        bool inside = xlo <= point.x && point.x <= xhi && ylo <= point.y && point.y <= yhi;
        bool selected = point.is_selected();
        switch (mode) {
            case SelectionMode::Add: selected = selected || inside; break;
            case SelectionMode::Subtract: selected = selected && !inside; break;
            // E.g. a selected point inside the rectangle stays selected under Add, is cleared
            // under Subtract and flips under Invert.
            case SelectionMode::Invert: selected = selected != inside; break;
        }
        point.selected = selected ? 1 : 0;
    });
}

void clear_selection(CFunctionData& function) { set_all_selected(function, 0); }

void select_all(CFunctionData& function) { set_all_selected(function, 1); }

void delete_selection(CFunctionData& function) {
    function.points.erase_if([](const FunctionPoint& point) { return point.is_selected(); });
    // Every selected point is gone, so resetting the selection transform moves no remaining point.
    function.selection_transform = PlaneTransform::identity();
}

void freeze_transforms(CFunctionData& function) {
    const PlaneTransform s = function.selection_transform;
    const PlaneTransform f = function.function_transform;
    function.points.update_each([&](FunctionPoint& point) {
        if (point.is_selected()) {
            point.x = s.apply_x(point.x);
            point.y = s.apply_y(point.y);
        }
        // The same order as stored, effective, world: with both transforms reset, the stored
        // coordinates become the former world ones.
        point.x = f.apply_x(point.x);
        point.y = f.apply_y(point.y);
    });
    function.selection_transform = PlaneTransform::identity();
    function.function_transform = PlaneTransform::identity();
}

void fit_camera(CFunctionData& function, Target target) {
    if (function.count() < 2) return;
    const bool only_selected = target == Target::Selection;
    const PlaneTransform& f = function.function_transform;
    std::size_t used = 0;
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    function.points.for_each([&](const FunctionPoint& point) {
        if (only_selected && !point.is_selected()) return;
        double wx = f.apply_x(function.effective_x(point));
        double wy = f.apply_y(function.effective_y(point));
        if (used++ == 0) {
            min_x = max_x = wx;
            min_y = max_y = wy;
            return;
        }
        min_x = std::min(min_x, wx);
        max_x = std::max(max_x, wx);
        min_y = std::min(min_y, wy);
        max_y = std::max(max_y, wy);
    });
    // The camera is left alone unless both axes have a non-zero span; points all at one x would
    // give a zero half-extent.
    if (used < 2 || max_x - min_x == 0 || max_y - min_y == 0) return;
    // The half-extent is two thirds of the span: x from 0 to 3 gives centre 1.5, half-extent 2,
    // and a view from -0.5 to 3.5.
    function.camera.scale_x = std::abs((max_x - min_x) * 0.6666666666666666);
    function.camera.scale_y = std::abs((max_y - min_y) * 0.6666666666666666);
    function.camera.translate_x = (max_x + min_x) * 0.5;
    function.camera.translate_y = (max_y + min_y) * 0.5;
}

void toggle_spline(CFunctionData& function) { function.spline_interpolation = function.uses_spline() ? 0 : 1; }

namespace {

// For each selected point with an unselected neighbour, in index order: whether it stands at
// or inside its left and its right neighbour.
struct EdgeOrder {
    bool left = false;
    bool right = false;
};

std::vector<EdgeOrder> edge_orders(const CFunctionData& function) {
    std::vector<EdgeOrder> orders;
    for_each_selected_edge(function, [&](double s, std::optional<double> left, std::optional<double> right) {
        // left holds when the left neighbour is at or left of s; right holds when s is at or left
        // of the right neighbour.
        orders.push_back({left && *left <= s, right && s <= *right});
    });
    return orders;
}

}  // namespace

void keep_selection_order(CFunctionData& function, const CFunctionData& before) {
    const std::vector<EdgeOrder> kept = edge_orders(before);
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    for (int step = 0; step < 16; ++step) {
        bool past_left = false, past_right = false;
        double overshoot = 0;  // the farthest any selected point went past
        std::size_t k = 0;
        for_each_selected_edge(function, [&](double s, std::optional<double> left, std::optional<double> right) {
            // k counts selected points, so kept[k] comes from the k-th selected point of `before`.
            if (k < kept.size()) {
                if (kept[k].left && left && s < *left) {
                    past_left = true;
                    overshoot = std::max(overshoot, *left - s);
                }
                if (kept[k].right && right && s > *right) {
                    past_right = true;
                    overshoot = std::max(overshoot, s - *right);
                }
            }
            ++k;
        });
        // One side past means the selection slid over a neighbour. Both sides past means no shift
        // of translate_x fixes both, so nothing changes. At most 16 corrections are made.
        if (past_left == past_right) return;  // in order, or held from both sides
        // Back by the overshoot, which can be far more than a unit of the translation: the
        // clamp's bound lost a point's x that is tiny beside the translation it was added to
        // (x 1e-17 moved by -1 counts as -1). Where that changes nothing, by one unit.
        double& tx = function.selection_transform.translate_x;
        const double back = past_right ? tx - overshoot : tx + overshoot;
        tx = back != tx ? back : std::nextafter(tx, past_right ? -kInfinity : kInfinity);
    }
}

double clamp_selection_translation(const CFunctionData& function, double dx) {
    Limits limits;
    for_each_selected_edge(function, [&](double s, std::optional<double> left, std::optional<double> right) {
        // Example: left neighbour 1, selected point 3, right neighbour 4 gives dx in [-2, 1].
        if (left) limits.offer_lower(*left - s);
        if (right) limits.offer_upper(*right - s);
    });
    return limits.apply(dx);
}

double clamp_selection_scale(const CFunctionData& function, double factor, double centre) {
    Limits limits;
    const double c = centre;
    for_each_selected_edge(function, [&](double s, std::optional<double> left, std::optional<double> right) {
        if (left) {
            // r is the factor that puts the selected point exactly on its neighbour. Example:
            // centre 0, s 2, left 1 gives r 0.5; s is right of the centre, so 0.5 is the lower
            // limit.
            double r = (*left - c) / (s - c);
            if (r > 0) {
                if (s <= c)
                    limits.offer_upper(r);
                else
                    limits.offer_lower(r);
            }
        }
        if (right) {
            // Example: centre 0, s 2, right 4 gives r 2 as the upper limit, so with both
            // neighbours the factor stays in [0.5, 2].
            double r = (*right - c) / (s - c);
            if (r > 0) {
                if (*right <= c)
                    limits.offer_lower(r);
                else
                    limits.offer_upper(r);
            }
        }
    });
    return limits.apply(factor);
}

void translate(CFunctionData& live, const CFunctionData& snapshot, Target target, double world_dx,
               double world_dy) {
    switch (target) {
        case Target::Function:
            live.function_transform.translate_x = snapshot.function_transform.translate_x + world_dx;
            live.function_transform.translate_y = snapshot.function_transform.translate_y + world_dy;
            break;
        case Target::Camera:
            live.camera.translate_x = snapshot.camera.translate_x + world_dx;
            live.camera.translate_y = snapshot.camera.translate_y + world_dy;
            break;
        case Target::Selection: {
            // World movement becomes local by dividing by the function scale: scale_x 2 and
            // world_dx 4 give 2.
            const double local_dx = world_dx / live.function_transform.scale_x;
            const double local_dy = world_dy / live.function_transform.scale_y;
            live.selection_transform.translate_x = snapshot.selection_transform.translate_x;
            live.selection_transform.translate_y = snapshot.selection_transform.translate_y;
            const double dx = clamp_selection_translation(live, local_dx);
            live.selection_transform.translate_x = snapshot.selection_transform.translate_x + dx;
            // Only x is clamped; y moves freely.
            live.selection_transform.translate_y = snapshot.selection_transform.translate_y + local_dy;
            keep_selection_order(live, snapshot);
            break;
        }
    }
}

void scale(CFunctionData& live, const CFunctionData& snapshot, Target target, double factor_x,
           double factor_y, double centre_x, double centre_y) {
    auto scale_about = [](PlaneTransform& out, const PlaneTransform& from, double fx, double fy, double cx,
                          double cy) {
        out.scale_x = fx * from.scale_x;
        // Scales about (cx, cy) after the old transform: x goes to fx * (sx * x + tx) + cx * (1 -
        // fx). From identity with fx 2 and cx 1, 1 stays at 1 and 0 goes to -1.
        out.translate_x = fx * from.translate_x + cx * (1 - fx);
        out.scale_y = fy * from.scale_y;
        out.translate_y = fy * from.translate_y + cy * (1 - fy);
    };
    switch (target) {
        case Target::Function:
            scale_about(live.function_transform, snapshot.function_transform, factor_x, factor_y, centre_x, centre_y);
            break;
        case Target::Camera:
            scale_about(live.camera, snapshot.camera, factor_x, factor_y, centre_x, centre_y);
            break;
        case Target::Selection: {
            // The world centre is mapped back to effective coordinates, the space the selection
            // transform outputs.
            const double local_cx = live.function_transform.invert_x(centre_x);
            const double local_cy = live.function_transform.invert_y(centre_y);
            live.selection_transform = snapshot.selection_transform;
            // Only the x factor is clamped, with the selection transform reset to the snapshot so
            // the limits come from the drag's start.
            const double fx = clamp_selection_scale(live, factor_x, local_cx);
            scale_about(live.selection_transform, snapshot.selection_transform, fx, factor_y, local_cx, local_cy);
            keep_selection_order(live, snapshot);
            break;
        }
    }
}

}  // namespace tessaly
