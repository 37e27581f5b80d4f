// Curve evaluation: the natural cubic spline or the straight segments through a function's
// points, in effective coordinates (the caller applies the function transform).
//
// Interval rule shared by both: for x_0 < x <= x_{n-1}, the interval i is one less than the
// first j >= 1 with x_j >= x, exactly what a scan from the start finds, also when the
// points are out of order. At a point's own x the interval to its left is used, so the
// curve passes exactly through every point. Outside the first and last point both rules
// continue in a straight line (the outermost segment's slope, or the spline's slope at the
// outermost point).
//
// Equal neighbouring x: such an interval is a vertical step. The spline is split there into
// independent natural pieces (second derivative 0 at both sides of the step), so nothing
// divides by the zero width. Where the outermost interval has zero width, the curve
// continues flat beyond it. Points out of order (x decreasing somewhere) are not split: the
// natural spline's elimination runs over them unchanged. Only when one of its diagonals
// comes out exactly zero, which out-of-order points can cause, does that point become a
// natural end (second derivative 0) of the pieces on both of its sides. Everywhere else
// the results are those of the plain natural spline, bit for bit.
//
// Fewer than 2 points: there is no curve; evaluation returns std::nullopt.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/function_data.h"

namespace tessaly {

// An effective point with its second derivative, as the evaluation sees it.
struct CurveNode {
    double x, y, p;
};

// Sets the second derivative of every point; nothing when there are fewer than 2.
void prepare_spline(CFunctionData& function);

// One value by scanning from the start: O(n) per call. The spline rule uses the second
// derivatives stored in the points, so prepare_spline() must have run.
std::optional<double> evaluate_spline(const CFunctionData& function, double x);
std::optional<double> evaluate_linear(const CFunctionData& function, double x);

// Many values of one function: O(n) to build, O(log n) per value, and every value is the
// same double that evaluate_spline()/evaluate_linear() gives. The drawing samples one
// value per pixel column with it. The rule follows the function's spline flag; build it
// after prepare_spline() for the spline rule. It copies what it needs, so the function
// may change or go away afterwards.
class CurveSampler {
public:
    static std::optional<CurveSampler> create(const CFunctionData& function);
    // The same, but for the spline rule it computes the second derivatives itself, exactly as
    // prepare_spline() would, and leaves the function untouched: what a redraw needs.
    static std::optional<CurveSampler> create_prepared(const CFunctionData& function);
    // Makes this sampler that of `function` again (as create_prepared() with `prepare`, else as
    // create()), keeping its storage; false, and no curve, with fewer than 2 points.
    bool refill(const CFunctionData& function, bool prepare);

    double operator()(double x) const;
    // ys[k] = value at xs[k]; both spans have the same length.
    void sample(std::span<const double> xs, std::span<double> ys) const;
    bool uses_spline() const { return spline_; }

private:
    CurveSampler() = default;
    std::size_t interval(double x) const;

    std::vector<CurveNode> nodes_;
    // reach_[j]: the largest x among points 1..j (NaN counting as +infinity), so the first
    // j with reach_[j] >= x is the first j whose point stops the scan.
    std::vector<double> reach_;
    bool spline_ = false;
};

}  // namespace tessaly
