// [SECTION] Float arithmetic shared by every decision
// [SECTION] FarthestPointSearch: deciding "strictly closer" without a pass over every point
// [SECTION] FitBoundingSphere
//
// Why the fast search gives the same bits: the fit only ever asks two things of the points,
// "what is FarthestDistance(c)" for the centre it keeps, and "is FarthestDistance(q) strictly
// below r" for a candidate q. The first is computed exactly as written, over every point, once
// per round. The second is a yes/no question, and it is answered with the very same float
// arithmetic, only over fewer points:
//  - "no" needs a single point p whose sqrt(d2(p, q)) >= r. Any point that says so is proof,
//    so the points that refused recent candidates are asked first (they usually refuse the next
//    one too) and the answer is final as soon as one of them refuses.
//  - "yes" needs every point to stay below r. Points far inside the sphere around c cannot be
//    the farthest from a q that lies within about s of c, whatever rounding does, so only the
//    "shell" of points near the surface is checked (the bound is worked out below, with margin).
// The centre moves at most 1,000 times, so the full passes cost at most 1,000 x V.

#include "exporter/bounding_sphere.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <vector>

// ---------------------------------------------------------------------------------------------
// [SECTION] Float arithmetic shared by every decision
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int kMaxRounds = 1000;

float SquaredDistance(const Float3& a, const Float3& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float dz = b.z - a.z;
    return dx * dx + dy * dy + dz * dz;
}

// c + amount * direction, component by component.
Float3 Offset(const Float3& c, float amount, const Float3& direction)
{
    return {c.x + amount * direction.x, c.y + amount * direction.y, c.z + amount * direction.z};
}

Float3 Negated(const Float3& v)
{
    return {-v.x, -v.y, -v.z};
}

bool IsFinite(const Float3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool HasNaN(const Float3& v)
{
    return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z);
}

// The smallest float x with sqrt(x) >= r, so that "sqrt(d2) >= r" reads "d2 >= x" for every
// d2 that is not NaN (sqrt is monotonic). r is a distance: 0, positive or infinite.
float SmallestSquareReaching(float r)
{
    if (!(r > 0.0f))
        return 0.0f;
    if (std::isinf(r))
        return INFINITY;
    float x = r * r;
    if (std::isinf(x))
        x = FLT_MAX;
    while (x > 0.0f && std::sqrt(std::nextafter(x, 0.0f)) >= r)
        x = std::nextafter(x, 0.0f);
    while (std::sqrt(x) < r) {
        if (x == FLT_MAX)
            return INFINITY;
        x = std::nextafter(x, INFINITY);
    }
    return x;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] FarthestPointSearch
// ---------------------------------------------------------------------------------------------

// The shell bound. Let c be the centre, e(p) the exact distance of p from c (computed in
// double, which is exact to 1e-16 here), R the largest e, and q a candidate with |q - c| <= s'.
// The farthest point f has exact distance X = |f - q| >= R - s' from q; a point p with
// e(p) < R - 2s' - m has |p - q| < X - m. The float d2 of a distance D lies within
// D^2 (1 +- 6u) (u = 2^-24) plus a few 2^-150 where results are subnormal, so p's float d2 stays
// strictly below f's as soon as X m - 12 u X^2 clears that: m = 1e-5 (R + s') + 1e-15 does,
// with room to spare, while nothing overflows ((R + s')^2 well below FLT_MAX, checked).
// |q - c| is measured for each candidate; one beyond s' is decided over every point.
constexpr double kShellMarginRelative = 1e-5;
constexpr double kShellMarginAbsolute = 1e-15;

// Candidates are tried in 12 kinds of direction: the six axis directions, then +B1, -B1, +B2,
// -B2, +B3, -B3 across the line to a point.
constexpr int kCandidateKinds = 12;

class FarthestPointSearch {
public:
    explicit FarthestPointSearch(std::span<const Float3> points)
    {
        usable_.reserve(points.size());
        for (const Float3& p : points)
            if (!HasNaN(p))  // its d2 is NaN from every centre: it never counts
                usable_.push_back(p);
        distances_.resize(usable_.size());
        if (!usable_.empty())
            kind_witnesses_.fill(usable_.front());
    }

    // Makes `centre` the point that candidates lie about `step` away from, and returns
    // FarthestDistance(centre).
    float Recentre(const Float3& centre, float step)
    {
        centre_ = centre;
        float largest = 0.0f;
        double reach = 0.0;
        for (std::size_t i = 0; i < usable_.size(); ++i) {
            const float d2 = SquaredDistance(centre, usable_[i]);
            if (d2 > largest)
                largest = d2;
            distances_[i] = ExactDistance(centre, usable_[i]);
            reach = std::max(reach, distances_[i]);
        }
        BuildShell(reach, step);
        return std::sqrt(largest);
    }

    // Whether FarthestDistance(candidate) < radius, as the plain pass over all points says.
    // `kind` (below kCandidateKinds) names the direction the candidate was tried in: the point
    // that refused the last candidate of a kind is asked first for the next one.
    // The first check (the kind's witness) settles nearly every candidate, so it is kept small
    // enough to be inlined into the loops over candidates; the rest is out of line.
    bool IsStrictlyCloser(const Float3& candidate, float radius, int kind)
    {
        if (radius != limit_radius_) {  // the radius changes once per round at most
            limit_radius_ = radius;
            limit_ = SmallestSquareReaching(radius);
        }
        if (!usable_.empty() && SquaredDistance(candidate, kind_witnesses_[kind]) >= limit_)
            return false;
        return IsStrictlyCloserPastWitness(candidate, kind);
    }

private:
    [[gnu::noinline]] bool IsStrictlyCloserPastWitness(const Float3& candidate, int kind)
    {
        const float limit = limit_;
        Float3& kind_witness = kind_witnesses_[kind];
        for (std::size_t i = 0; i < witness_count_; ++i) {
            if (SquaredDistance(candidate, witnesses_[i]) >= limit) {
                kind_witness = witnesses_[i];
                std::rotate(witnesses_.begin(), witnesses_.begin() + i, witnesses_.begin() + i + 1);
                return false;
            }
        }
        const bool near = use_shell_ && ExactDistance(centre_, candidate) <= shell_step_;
        for (const Float3& p : near ? std::span<const Float3>(shell_) : std::span<const Float3>(usable_)) {
            if (SquaredDistance(candidate, p) >= limit) {
                kind_witness = p;
                RememberWitness(p);
                return false;
            }
        }
        return true;
    }

    static double ExactDistance(const Float3& a, const Float3& b)
    {
        const double dx = double(b.x) - double(a.x);
        const double dy = double(b.y) - double(a.y);
        const double dz = double(b.z) - double(a.z);
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    void BuildShell(double reach, float step)
    {
        shell_.clear();
        use_shell_ = false;
        // How far a candidate c + step * d may land from c: |d| <= 1 up to rounding, plus the
        // rounding of each coordinate of the sum.
        const double s = step;
        const double magnitude = std::fabs(double(centre_.x)) + std::fabs(double(centre_.y)) +
                                 std::fabs(double(centre_.z));
        shell_step_ = s * (1.0 + 1e-5) + (magnitude + 3.0 * s) * std::ldexp(1.0, -22);
        const double margin = kShellMarginRelative * (reach + shell_step_) + kShellMarginAbsolute;
        const double inner = reach - 2.0 * shell_step_ - margin;
        const double outer = reach + shell_step_;
        if (!(inner > 0.0) || !(outer * outer < double(FLT_MAX) / 4.0))
            return;  // every point may count: decide over all of them
        for (std::size_t i = 0; i < usable_.size(); ++i)
            if (distances_[i] >= inner)
                shell_.push_back(usable_[i]);
        use_shell_ = true;
    }

    void RememberWitness(const Float3& p)
    {
        if (witness_count_ < witnesses_.size())
            ++witness_count_;
        std::copy_backward(witnesses_.begin(), witnesses_.begin() + witness_count_ - 1,
                           witnesses_.begin() + witness_count_);
        witnesses_[0] = p;
    }

    std::vector<Float3> usable_;
    std::vector<double> distances_;  // exact distances from centre_, per usable point
    std::vector<Float3> shell_;
    bool use_shell_ = false;
    Float3 centre_;
    double shell_step_ = 0.0;
    float limit_radius_ = NAN;  // the radius limit_ was worked out for
    float limit_ = 0.0f;
    // Per kind of candidate, the point that refused the last one (the first point at first:
    // a refusal by any of the points is proof).
    std::array<Float3, kCandidateKinds> kind_witnesses_{};
    // Points that refused recent candidates, most recent first.
    std::array<Float3, 16> witnesses_{};
    std::size_t witness_count_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] FitBoundingSphere
// ---------------------------------------------------------------------------------------------

float FarthestDistance(Float3 centre, std::span<const Float3> points)
{
    float largest = 0.0f;
    for (const Float3& p : points) {
        const float d2 = SquaredDistance(centre, p);
        if (d2 > largest)
            largest = d2;
    }
    return std::sqrt(largest);
}

namespace {

struct Box {
    Float3 min, max;
};

Box BoundingBox(std::span<const Float3> points)
{
    Box box{points[0], points[0]};
    for (const Float3& p : points.subspan(1)) {
        if (p.x < box.min.x) box.min.x = p.x;
        if (p.x > box.max.x) box.max.x = p.x;
        if (p.y < box.min.y) box.min.y = p.y;
        if (p.y > box.max.y) box.max.y = p.y;
        if (p.z < box.min.z) box.min.z = p.z;
        if (p.z > box.max.z) box.max.z = p.z;
    }
    return box;
}

constexpr Float3 kAxisDirections[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                       {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// Round a: the first axis candidate that is strictly closer, or nothing.
bool TryAxisMoves(FarthestPointSearch& search, Float3& centre, float step, float radius)
{
    for (int kind = 0; kind < 6; ++kind) {
        const Float3& direction = kAxisDirections[kind];
        if (search.IsStrictlyCloser(Offset(centre, step, direction), radius, kind)) {
            centre = Offset(centre, step * 0.5f, direction);
            return true;
        }
    }
    return false;
}

// Round b: directions across the line from the centre to each point in turn.
bool TryCrossMoves(FarthestPointSearch& search, std::span<const Float3> points, Float3& centre,
                   float step, float radius)
{
    for (const Float3& p : points) {
        const Float3 d{p.x - centre.x, p.y - centre.y, p.z - centre.z};
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (!(length > 0.0f))
            continue;
        const Float3 across[3] = {{0.0f, -d.z / length, d.y / length},
                                  {-d.z / length, 0.0f, d.x / length},
                                  {-d.y / length, d.x / length, 0.0f}};
        int kind = 6;
        for (const Float3& b : across) {
            for (const Float3& direction : {b, Negated(b)}) {
                if (search.IsStrictlyCloser(Offset(centre, step, direction), radius, kind++)) {
                    centre = Offset(centre, step * 0.5f, direction);
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace

BoundingSphere FitBoundingSphere(std::span<const Float3> points)
{
    if (points.empty())
        return {};
    const Box box = BoundingBox(points);
    const Float3 extent{box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
    Float3 centre = Offset(box.min, 0.5f, extent);
    // A centre that is not finite never moves: with a NaN in it every distance is NaN (so
    // nothing is ever closer), and an infinite one comes with an infinite step, which ends
    // the search before its first round.
    if (!IsFinite(centre))
        return {centre, FarthestDistance(centre, points)};

    float step = std::sqrt(extent.x * extent.x + extent.y * extent.y + extent.z * extent.z);
    const float threshold = step * 0.001f;
    FarthestPointSearch search(points);
    float radius = search.Recentre(centre, step);
    for (int round = 0; round < kMaxRounds && !(step <= threshold); ++round) {
        if (!TryAxisMoves(search, centre, step, radius) &&
            !TryCrossMoves(search, points, centre, step, radius))
            step *= 0.5f;
        radius = search.Recentre(centre, step);
    }
    return {centre, radius};
}
