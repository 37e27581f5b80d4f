#include "core/curve.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace tessaly {
namespace {

using Node = CurveNode;

// The formulas of both rules, shared by the scan and the sampler so both give the same
// doubles. Each takes the interval (a, b) with a.x < x <= b.x, or an end with its neighbour.
double spline_inside(const Node& a, const Node& b, double x) {
    double h = b.x - a.x;
    double t = (x - a.x) / h;
    auto f = [](double s) { return s * s * s - s; };
    return t * b.y + (1 - t) * a.y + h * h * (f(t) * b.p + f(1 - t) * a.p) / 6;
}

double spline_left(const Node& first, const Node& second, double x) {
    double h = second.x - first.x;
    double slope = h == 0 ? 0.0 : (second.y - first.y) / h - h * second.p / 6;
    return first.y + (x - first.x) * slope;
}

double spline_right(const Node& before_last, const Node& last, double x) {
    double h = last.x - before_last.x;
    double slope = h == 0 ? 0.0 : (last.y - before_last.y) / h + h * before_last.p / 6;
    return last.y + (x - last.x) * slope;
}

double linear_inside(const Node& a, const Node& b, double x) {
    return a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x);
}

double linear_left(const Node& first, const Node& second, double x) {
    if (second.x == first.x) return first.y;
    return first.y + (x - first.x) * (second.y - first.y) / (second.x - first.x);
}

double linear_right(const Node& before_last, const Node& last, double x) {
    if (last.x == before_last.x) return last.y;
    return last.y + (x - last.x) * (last.y - before_last.y) / (last.x - before_last.x);
}

Node effective_node(const CFunctionData& function, const FunctionPoint& point) {
    return {function.effective_x(point), function.effective_y(point), point.second_derivative};
}

// Back substitution over the interior of the piece start..end, whose end conditions are
// p[start] = p[end] = 0.
void back_substitute(std::size_t start, std::size_t end, std::vector<double>& p, const std::vector<double>& d,
                     const std::vector<double>& u, const std::vector<double>& w) {
    p[start] = 0;
    p[end] = 0;
    for (std::size_t i = end - 1; i > start; --i) p[i] = (w[i] - u[i] * p[i + 1]) / d[i];
}

// The natural spline over points first..last (inclusive), no two neighbours sharing an x, so
// every u is nonzero. The steps are those of the tridiagonal elimination, computed per index
// in the same order and with the same expressions, so the doubles are identical. Only a
// diagonal that is exactly zero (possible when the points are out of order) would be
// divided by: that point becomes a natural end of the pieces on both sides of it.
void solve_piece(std::span<const Node> nodes, std::size_t first, std::size_t last, std::vector<double>& p,
                 std::vector<double>& d, std::vector<double>& u, std::vector<double>& w) {
    for (std::size_t i = first; i < last; ++i) u[i] = nodes[i + 1].x - nodes[i].x;
    std::size_t start = first;
    for (std::size_t i = first + 1; i < last; ++i) {
        d[i] = 2 * (nodes[i + 1].x - nodes[i - 1].x);
        w[i] = 6 * ((nodes[i + 1].y - nodes[i].y) / u[i] - (nodes[i].y - nodes[i - 1].y) / u[i - 1]);
        if (i >= start + 2) {
            w[i] = w[i] - w[i - 1] * u[i - 1] / d[i - 1];
            d[i] = d[i] - u[i - 1] * u[i - 1] / d[i - 1];
        }
        if (d[i] == 0) {
            back_substitute(start, i, p, d, u, w);
            start = i;
        }
    }
    back_substitute(start, last, p, d, u, w);
}

template <typename Inside, typename Left, typename Right>
std::optional<double> scan_evaluate(const CFunctionData& function, double x, Inside inside, Left left,
                                    Right right) {
    const std::size_t n = function.count();
    if (n < 2) return std::nullopt;
    const PointSequence& points = function.points;
    Node first = effective_node(function, points[0]);
    if (first.x >= x) return left(first, effective_node(function, points[1]), x);
    Node last = effective_node(function, points[n - 1]);
    if (last.x < x) return right(effective_node(function, points[n - 2]), last, x);
    // The plain scan from the start; the end test above guarantees it stops by n - 1.
    std::size_t i = 0;
    while (function.effective_x(i + 1) < x) ++i;
    return inside(effective_node(function, points[i]), effective_node(function, points[i + 1]), x);
}

// Sets the second derivative of every node; the nodes are the effective points in order.
// The work arrays stay allocated for the next call on this thread: a redraw of a big function
// then does not pay for fresh pages every time.
void solve_spline(std::vector<Node>& nodes) {
    const std::size_t n = nodes.size();
    thread_local std::vector<double> p, d, u, w;
    p.assign(n, 0.0);
    // Every entry of d, u and w that the pieces read is written by them first.
    d.resize(n);
    u.resize(n);
    w.resize(n);
    // Split at every vertical step (neighbours with exactly equal x): each piece is a natural
    // spline of its own.
    std::size_t piece_start = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (nodes[i + 1].x != nodes[i].x) continue;
        if (i > piece_start) solve_piece(nodes, piece_start, i, p, d, u, w);
        piece_start = i + 1;
    }
    if (n - 1 > piece_start) solve_piece(nodes, piece_start, n - 1, p, d, u, w);
    for (std::size_t i = 0; i < n; ++i) nodes[i].p = p[i];
}

}  // namespace

void prepare_spline(CFunctionData& function) {
    const std::size_t n = function.count();
    if (n < 2) return;
    std::vector<Node> nodes;
    nodes.reserve(n);
    function.points.for_each([&](const FunctionPoint& point) { nodes.push_back(effective_node(function, point)); });
    solve_spline(nodes);
    std::size_t index = 0;
    function.points.update_each([&](FunctionPoint& point) { point.second_derivative = nodes[index++].p; });
}

std::optional<double> evaluate_spline(const CFunctionData& function, double x) {
    return scan_evaluate(function, x, spline_inside, spline_left, spline_right);
}

std::optional<double> evaluate_linear(const CFunctionData& function, double x) {
    return scan_evaluate(function, x, linear_inside, linear_left, linear_right);
}

std::optional<CurveSampler> CurveSampler::create(const CFunctionData& function) {
    std::optional<CurveSampler> sampler(CurveSampler{});
    if (!sampler->refill(function, false)) return std::nullopt;
    return sampler;
}

std::optional<CurveSampler> CurveSampler::create_prepared(const CFunctionData& function) {
    std::optional<CurveSampler> sampler(CurveSampler{});
    if (!sampler->refill(function, true)) return std::nullopt;
    return sampler;
}

bool CurveSampler::refill(const CFunctionData& function, bool prepare) {
    const std::size_t n = function.count();
    nodes_.clear();
    reach_.clear();
    if (n < 2) return false;
    spline_ = function.uses_spline();
    nodes_.reserve(n);
    reach_.reserve(n);
    // Point 0 takes no part in the search (the scan starts by looking at point 1).
    double reach = -std::numeric_limits<double>::infinity();
    function.points.for_each([&](const FunctionPoint& point) {
        Node node = effective_node(function, point);
        if (!nodes_.empty())
            reach = std::max(reach, std::isnan(node.x) ? std::numeric_limits<double>::infinity() : node.x);
        reach_.push_back(reach);
        nodes_.push_back(node);
    });
    if (prepare && spline_) solve_spline(nodes_);
    return true;
}

std::size_t CurveSampler::interval(double x) const {
    if (std::isnan(x)) return 0;  // the scan stops at once: no comparison with NaN holds
    auto stop = std::lower_bound(reach_.begin() + 1, reach_.end(), x);
    assert(stop != reach_.end());
    return static_cast<std::size_t>(stop - reach_.begin()) - 1;
}

double CurveSampler::operator()(double x) const {
    const std::size_t n = nodes_.size();
    const Node& first = nodes_[0];
    const Node& second = nodes_[1];
    const Node& before_last = nodes_[n - 2];
    const Node& last = nodes_[n - 1];
    if (first.x >= x) return spline_ ? spline_left(first, second, x) : linear_left(first, second, x);
    if (last.x < x) return spline_ ? spline_right(before_last, last, x) : linear_right(before_last, last, x);
    std::size_t i = interval(x);
    const Node& a = nodes_[i];
    const Node& b = nodes_[i + 1];
    return spline_ ? spline_inside(a, b, x) : linear_inside(a, b, x);
}

void CurveSampler::sample(std::span<const double> xs, std::span<double> ys) const {
    assert(xs.size() == ys.size());
    for (std::size_t k = 0; k < xs.size(); ++k) ys[k] = (*this)(xs[k]);
}

}  // namespace tessaly
