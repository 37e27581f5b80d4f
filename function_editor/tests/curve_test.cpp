/*
 * Tests the curve of a function: evaluate_linear, evaluate_spline after prepare_spline, and
 * CurveSampler, which must give the very doubles of those scans. Known values come from a hat and
 * a line. ReferenceSpline solves the full natural-spline system on its own and checks random
 * sorted sets. Further cases cover unsorted points, equal neighbouring xs, NaN xs, selected points
 * moved by the selection transform, and a zero diagonal. with_rule sets the spline flag and
 * prepares the second derivatives stored in the points, which spline evaluation reads, so it comes
 * before any evaluation.
 */
#include "core/curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>

#include "test_support.h"

namespace tessaly {
namespace {

using testing::make_function;
using testing::P;

// Takes the function by value and returns the changed copy; second derivatives are computed only
// for the spline rule.
CFunctionData with_rule(CFunctionData f, bool spline) {
    f.spline_interpolation = spline ? 1 : 0;
    if (spline) prepare_spline(f);
    return f;
}

// Picks the scan by the function's own flag. A missing value fails the test and is returned as
// NaN.
double curve_at(const CFunctionData& f, double x) {
    auto value = f.uses_spline() ? evaluate_spline(f, x) : evaluate_linear(f, x);
    EXPECT_TRUE(value.has_value());
    return value.value_or(NAN);
}

// An independent natural cubic spline: second derivatives from the full (n-2) x (n-2)
// system by Gaussian elimination with partial pivoting, values from the textbook form.
struct ReferenceSpline {
    // `m` holds the second derivatives, one per point, zero at both ends as the natural spline
    // requires.
    std::vector<double> x, y, m;

    ReferenceSpline(std::vector<double> xs, std::vector<double> ys) : x(std::move(xs)), y(std::move(ys)) {
        const std::size_t n = x.size(), k = n - 2;
        m.assign(n, 0.0);
        // With fewer than three points there is no interior unknown, every second derivative stays
        // zero, and the curve is straight.
        if (n < 3) return;
        // k rows of k unknowns plus a last column for the right-hand side.
        std::vector<std::vector<double>> a(k, std::vector<double>(k + 1, 0.0));
        for (std::size_t r = 0; r < k; ++r) {
            std::size_t i = r + 1;
            // Row for interior point i: h0 m[i-1] + 2(h0+h1) m[i] + h1 m[i+1] = 6 times the change
            // of slope. The end terms drop out because m is zero there. For the hat h0 = h1 = 1,
            // so 4 m[1] = 6 (-1 - 1) and m[1] = -3.
            double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
            if (r > 0) a[r][r - 1] = h0;
            a[r][r] = 2 * (h0 + h1);
            if (r + 1 < k) a[r][r + 1] = h1;
            a[r][k] = 6 * ((y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0);
        }
        for (std::size_t c = 0; c < k; ++c) {
            std::size_t pivot = c;
            for (std::size_t r = c + 1; r < k; ++r)
                if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
            // Partial pivoting swaps whole rows, the right-hand side included, so the solution
            // stays the same.
            std::swap(a[c], a[pivot]);
            for (std::size_t r = c + 1; r < k; ++r) {
                double factor = a[r][c] / a[c][c];
                for (std::size_t j = c; j <= k; ++j) a[r][j] -= factor * a[c][j];
            }
        }
        // Back substitution from the last row up, with `c` counting from k-1 down to 0. Row c
        // solves m[c+1], because m[0] is the fixed end.
        for (std::size_t c = k; c-- > 0;) {
            double sum = a[c][k];
            for (std::size_t j = c + 1; j < k; ++j) sum -= a[c][j] * m[j + 1];
            m[c + 1] = sum / a[c][c];
        }
    }

    double operator()(double at) const {
        const std::size_t n = x.size();
        // Left of the first point the curve goes straight on with the spline's slope at x[0]. For
        // the hat that slope is 1 - (0 - 3) / 6 = 1.5, so x = -1 gives -1.5.
        if (at <= x[0]) {
            double h = x[1] - x[0];
            return y[0] + (at - x[0]) * ((y[1] - y[0]) / h - h * (2 * m[0] + m[1]) / 6);
        }
        if (at > x[n - 1]) {
            // Right of the last point the curve continues with the end slope. For the hat that is
            // -1 + (-3) / 6 = -1.5, so x = 3 gives -1.5.
            double h = x[n - 1] - x[n - 2];
            return y[n - 1] + (at - x[n - 1]) * ((y[n - 1] - y[n - 2]) / h + h * (m[n - 2] + 2 * m[n - 1]) / 6);
        }
        std::size_t i = 0;  // the first interval whose right end reaches `at`, in file order
        while (x[i + 1] < at) ++i;
        // The textbook cubic, with a and b the distances to the interval's ends. For the hat at
        // 0.5: -3 * 0.125 / 6 + 0 + (1 + 0.5) * 0.5 = 0.6875.
        double h = x[i + 1] - x[i], a = x[i + 1] - at, b = at - x[i];
        return m[i] * a * a * a / (6 * h) + m[i + 1] * b * b * b / (6 * h) + (y[i] / h - m[i] * h / 6) * a +
               (y[i + 1] / h - m[i + 1] * h / 6) * b;
    }
};

TEST(Curve, KnownValues) {
    const CFunctionData hat = make_function({{0, 0}, {1, 1}, {2, 0}});
    const CFunctionData spline = with_rule(hat, true), linear = with_rule(hat, false);
    // The hat's second derivatives, 0, -3 and 0, come from the single equation 4 m = -12.
    EXPECT_EQ(spline.points[0].second_derivative, 0);
    EXPECT_EQ(spline.points[1].second_derivative, -3);
    EXPECT_EQ(spline.points[2].second_derivative, 0);
    // Through two points the spline is the straight line, so both rules agree also when
    // extrapolating, giving 6 at x = 3.
    const CFunctionData line = make_function({{0, 0}, {2, 4}});
    const CFunctionData line_spline = with_rule(line, true), line_linear = with_rule(line, false);
    struct Case {
        const CFunctionData& function;
        double x, expected;
    } cases[] = {
        {spline, 0.5, 0.6875}, {spline, -1, -1.5}, {spline, 3, -1.5}, {spline, 1, 1},  {spline, 0, 0},
        {linear, 0.5, 0.5},    {linear, -1, -1},   {linear, 3, -1},   {linear, 1, 1},  {linear, 2, 0},
        {line_spline, 1, 2},   {line_spline, 3, 6}, {line_linear, 1, 2}, {line_linear, 3, 6},
    };
    for (const Case& c : cases) {
        // Exact equality: these values are exactly representable, so the evaluations must hit them
        // to the last bit.
        EXPECT_EQ(curve_at(c.function, c.x), c.expected) << "x " << c.x << " spline " << c.function.uses_spline();
        auto sampler = CurveSampler::create(c.function);
        ASSERT_TRUE(sampler);
        EXPECT_EQ((*sampler)(c.x), c.expected);
    }
}

TEST(Curve, FewerThanTwoPointsHaveNoCurve) {
    // Both the empty function and a single point must survive prepare_spline. They give no value
    // from either scan and no sampler.
    for (CFunctionData f : {CFunctionData{}, make_function({{1, 2}})}) {
        prepare_spline(f);
        EXPECT_FALSE(evaluate_spline(f, 1));
        EXPECT_FALSE(evaluate_linear(f, 1));
        EXPECT_FALSE(CurveSampler::create(f));
    }
}

TEST(Curve, PassesThroughEffectivePositionsOfSelectedPoints) {
    CFunctionData f = make_function({{0, 0}, {1, 1, true}, {2, 0, true}, {4, 3}});
    // Selected points are moved by the selection transform: (1, 1) becomes (1 + 0.5, 1 * 0.5 + 2)
    // = (1.5, 2.5). The unselected (4, 3) stays where it is.
    f.selection_transform = {0.5, 2, 1, 0.5};  // effective (1.5, 2.5) and (2.5, 2)
    for (bool spline : {true, false}) {
        CFunctionData g = with_rule(f, spline);
        EXPECT_EQ(curve_at(g, 1.5), 2.5);
        EXPECT_EQ(curve_at(g, 2.5), 2);
        EXPECT_EQ(curve_at(g, 4), 3);
    }
}

TEST(Curve, AgreesWithAnIndependentNaturalSpline) {
    // A fixed seed, so every run checks the same 200 sets of 2 to 41 points with increasing xs.
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> step(0.05, 2.0), value(-50, 50), unit(0, 1);
    for (int set = 0; set < 200; ++set) {
        const std::size_t n = 2 + set % 40;
        std::vector<double> xs{value(random)}, ys;
        for (std::size_t i = 1; i < n; ++i) xs.push_back(xs.back() + step(random));
        CFunctionData f;
        double magnitude = 0;
        for (double x : xs) {
            ys.push_back(value(random));
            magnitude = std::max(magnitude, std::abs(ys.back()));
            f.points.push_back(FunctionPoint{x, ys.back()});
        }
        f = with_rule(f, true);
        const ReferenceSpline reference(xs, ys);
        auto sampler = CurveSampler::create(f);
        ASSERT_TRUE(sampler);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_NEAR(f.points[i].second_derivative, reference.m[i], 1e-9 * (1 + std::abs(reference.m[i])));
        for (int probe = 0; probe < 50; ++probe) {
            // Probes reach 3 beyond each end, so the straight extensions are checked too.
            double x = xs.front() - 3 + (xs.back() - xs.front() + 6) * unit(random);
            double expected = reference(x);
            // The tolerance scales with the largest |y|, as values near zero would make a relative
            // bound too tight.
            double tolerance = 1e-9 * std::max(std::abs(expected), magnitude);
            EXPECT_NEAR(curve_at(f, x), expected, tolerance) << "set " << set << " x " << x;
            EXPECT_NEAR((*sampler)(x), expected, tolerance);
        }
    }
}

// Bit equality, so +0 and -0 differ; any NaN matches any NaN.
bool same_double(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b)); }

// The sampler's search must find the very interval of the scan, so every value is the same
// double, also for unsorted points, equal xs and queries exactly at points.
TEST(Curve, SamplerGivesExactlyTheScanResults) {
    std::mt19937_64 random(5);
    std::uniform_int_distribution<int> small(-6, 6);
    std::uniform_real_distribution<double> real(-10, 10);
    enum Shape { Sorted, SortedWithEqualX, Unsorted, SelectedAndMoved, UnsortedWithNaN };
    for (int set = 0; set < 200; ++set) {
        const Shape shape = static_cast<Shape>(set % 5);
        const std::size_t n = 2 + static_cast<std::size_t>(set % 23);
        std::vector<FunctionPoint> points(n);
        for (auto& p : points) {
            // Small whole numbers make equal xs likely in the two shapes that need them.
            p.x = shape == SortedWithEqualX || shape == Unsorted ? small(random) : real(random);
            p.y = real(random);
        }
        // Half the time the NaN goes to the first point, otherwise to any point, which may again
        // be the first.
        if (shape == UnsortedWithNaN) points[random() % 2 == 0 ? 0 : random() % n].x = NAN;
        // Sorting is skipped for the NaN shape as well, since NaN breaks the ordering std::sort
        // needs.
        if (shape != Unsorted && shape != UnsortedWithNaN) std::sort(points.begin(), points.end(), [](auto& a, auto& b) { return a.x < b.x; });
        CFunctionData f;
        for (auto& p : points) {
            if (shape == SelectedAndMoved) p.selected = random() % 2;
            f.points.push_back(p);
        }
        if (shape == SelectedAndMoved) f.selection_transform = {0.25, -1, 0.5, 2};

        // Queries at the extremes, NaN and both infinities must also match the scan bit for bit.
        std::vector<double> queries{-1e300, 1e300, NAN, -INFINITY, INFINITY};
        for (std::size_t i = 0; i < n; ++i) {
            // Each effective x is queried exactly, one ulp either side and half a unit right, so
            // the choice of interval at each point is checked. A NaN x is replaced by 0.
            double x = std::isnan(f.effective_x(i)) ? 0.0 : f.effective_x(i);
            queries.insert(queries.end(), {x, std::nextafter(x, -INFINITY), std::nextafter(x, INFINITY), x + 0.5});
        }
        // Random queries reach past the ±10 range of the points.
        for (int i = 0; i < 40; ++i) queries.push_back(real(random) * 1.5);

        for (bool spline : {true, false}) {
            CFunctionData g = with_rule(f, spline);
            auto sampler = CurveSampler::create(g);
            ASSERT_TRUE(sampler);
            std::vector<double> sampled(queries.size());
            sampler->sample(queries, sampled);
            for (std::size_t q = 0; q < queries.size(); ++q)
                ASSERT_TRUE(same_double(sampled[q], curve_at(g, queries[q])))
                    << "set " << set << " spline " << spline << " x " << queries[q] << ": " << sampled[q]
                    << " vs " << curve_at(g, queries[q]);
        }
    }
}

// A vertical step (two points with one x) splits the spline into natural pieces; the curve
// stays finite, passes through both points and extends flat beyond a step at either end.
TEST(Curve, EqualNeighbouringXStaysFiniteAndThroughThePoints) {
    // Steps at x = 0 (the first two points), x = 2 (in the middle) and x = 4 (the last two).
    const CFunctionData f = make_function({{0, 0}, {0, 2}, {1, 1}, {2, 5}, {2, -1}, {3, 0}, {4, 2}, {4, 3}});
    for (bool spline : {true, false}) {
        SCOPED_TRACE(spline);
        CFunctionData g = with_rule(f, spline);
        g.points.for_each([](const FunctionPoint& p) { EXPECT_TRUE(std::isfinite(p.second_derivative)); });
        for (double x = -2; x <= 6; x += 1.0 / 64) EXPECT_TRUE(std::isfinite(curve_at(g, x))) << x;
        // Exactly at x = 2 the curve takes the earlier of the two points; one ulp to the right it
        // already follows the later one.
        EXPECT_EQ(curve_at(g, 2), 5) << "at the step: the first of the two points";
        EXPECT_NEAR(curve_at(g, std::nextafter(2.0, 3.0)), -1, 1e-9) << "just right of the step: the second";
        EXPECT_EQ(curve_at(g, 0), 0);
        // Beyond an end step the curve stays at the outermost point's y instead of extending a
        // slope.
        EXPECT_EQ(curve_at(g, -5), 0) << "flat beyond a step at the left end";
        EXPECT_EQ(curve_at(g, 9), 3) << "flat beyond a step at the right end";
        EXPECT_EQ(curve_at(g, 1), 1);
        EXPECT_EQ(curve_at(g, 3), 0);
    }
    // Each piece between steps is the natural spline of its own points.
    CFunctionData g = with_rule(f, true);
    const ReferenceSpline middle({0, 1, 2}, {2, 1, 5});
    // Point 1, at (0, 2), starts the middle piece, so its second derivative is the natural zero.
    EXPECT_EQ(g.points[1].second_derivative, 0);
    EXPECT_NEAR(g.points[2].second_derivative, middle.m[1], 1e-12);
    EXPECT_NEAR(curve_at(g, 0.3), middle(0.3), 1e-12);
    const ReferenceSpline right({2, 3, 4}, {-1, 0, 2});
    EXPECT_NEAR(curve_at(g, 3.7), right(3.7), 1e-12);
}

// Out-of-order points (kept in file order) get the plain natural spline wherever no two
// neighbours share an x: the values here are those of the full system, not of pieces.
TEST(Curve, UnsortedPointsKeepTheNaturalSpline) {
    const CFunctionData f = with_rule(make_function({{0, 0}, {2, 1}, {1, 3}, {3, 0}, {2.5, 2}}), true);
    // The reference works in file order, so it gives the full system's answer for these unsorted
    // points.
    const ReferenceSpline reference({0, 2, 1, 3, 2.5}, {0, 1, 3, 0, 2});
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(f.points[i].second_derivative, reference.m[i], 1e-12) << "point " << i;
    auto sampler = CurveSampler::create(f);
    ASSERT_TRUE(sampler);
    struct Case {
        double x, expected;
    } cases[] = {{0.5, -1.15625}, {1.5, -1.21875}, {2.2, 0.72}, {2.7, 1.65}};
    for (const Case& c : cases) {
        EXPECT_NEAR(reference(c.x), c.expected, 1e-12) << c.x;
        EXPECT_NEAR(curve_at(f, c.x), c.expected, 1e-12) << c.x;
        // The sampler must give the same double as the scan also when the points are out of order.
        EXPECT_EQ((*sampler)(c.x), curve_at(f, c.x)) << c.x;
    }
}

// Out of order, a diagonal of the elimination can be exactly zero (here 2 x (0 - 0) at the
// second point): that point ends the pieces on both sides, and the curve stays finite and
// passes through every point.
TEST(Curve, ZeroDiagonalEndsAPieceInsteadOfDividing) {
    // Point 1, at (2, 1), has neighbours at x 0 on both sides: h0 = 2 and h1 = -2, so its diagonal
    // 2 (h0 + h1) is 0.
    const CFunctionData f = with_rule(make_function({{0, 0}, {2, 1}, {0, 3}, {3, 0}, {4, 1}}), true);
    EXPECT_EQ(f.points[1].second_derivative, 0);
    // The right piece runs from point 1 to point 4, so the reference's indices are one lower than
    // the points'.
    const ReferenceSpline right({2, 0, 3, 4}, {1, 3, 0, 1});
    for (std::size_t i = 2; i < 4; ++i)
        EXPECT_NEAR(f.points[i].second_derivative, right.m[i - 1], 1e-12) << "point " << i;
    for (double x = -2; x <= 6; x += 1.0 / 64) EXPECT_TRUE(std::isfinite(curve_at(f, x))) << x;
    // The curve passes through the zero-diagonal point and the last point exactly.
    EXPECT_EQ(curve_at(f, 2), 1);
    EXPECT_EQ(curve_at(f, 4), 1);
}

}  // namespace
}  // namespace tessaly
