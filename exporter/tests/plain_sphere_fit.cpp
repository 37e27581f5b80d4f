// The sphere fit written out plainly from its description: every candidate measured over
// every point, O(V^2) per round. Kept apart from the library so the two are written
// independently; the tests and the benchmark hold it against FitBoundingSphere.
#include "exporter/tests/plain_sphere_fit.h"

#include <cmath>

namespace {

// Compares squared distances and takes one square root at the end. best starts at 0, so an empty
// list gives radius 0.
float PlainFarthest(Float3 c, const std::vector<Float3>& points)
{
    float best = 0.0f;
    for (const Float3& p : points) {
        const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (d2 > best)
            best = d2;
    }
    return std::sqrt(best);
}

Float3 Along(Float3 c, float amount, Float3 d)
{
    return {c.x + amount * d.x, c.y + amount * d.y, c.z + amount * d.z};
}

}  // namespace

// Starts at the centre of the bounding box, with step s equal to the box diagonal. Each round
// first tries the six axis moves and then, for each point, the six directions at right angles to
// the line from the centre to that point. A move is taken when the farthest point, measured from
// the centre plus a full step, is nearer than r; the centre then moves half a step. A round with
// no move halves s. It stops at 1000 rounds, or once s reaches 0.1% of the diagonal, which takes
// 10 halvings because 2^-10 = 1/1024. points must not be empty, because points[0] is read.
BoundingSphere PlainSphereFit(const std::vector<Float3>& points)
{
    Float3 lo = points[0], hi = points[0];
    for (const Float3& p : points) {
        if (p.x < lo.x) lo.x = p.x;
        if (p.x > hi.x) hi.x = p.x;
        if (p.y < lo.y) lo.y = p.y;
        if (p.y > hi.y) hi.y = p.y;
        if (p.z < lo.z) lo.z = p.z;
        if (p.z > hi.z) hi.z = p.z;
    }
    const Float3 size{hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
    Float3 c{lo.x + size.x * 0.5f, lo.y + size.y * 0.5f, lo.z + size.z * 0.5f};
    float r = PlainFarthest(c, points);
    float s = std::sqrt(size.x * size.x + size.y * size.y + size.z * size.z);
    const float t = s * 0.001f;
    for (int round = 0; round < 1000; ++round) {
        if (s <= t)
            break;
        bool moved = false;
        const Float3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (const Float3& d : axes) {
            if (PlainFarthest(Along(c, s, d), points) < r) {
                c = Along(c, s * 0.5f, d);
                moved = true;
                break;
            }
        }
        for (std::size_t i = 0; !moved && i < points.size(); ++i) {
            const Float3 d{points[i].x - c.x, points[i].y - c.y, points[i].z - c.z};
            const float L = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // Skips a point at the centre (length 0) or a NaN length, because neither has a
            // direction to divide by.
            if (!(L > 0.0f))
                continue;
            // Each of b1, b2 and b3 has a zero dot product with d, for example b1·d = (-d.z·d.y +
            // d.y·d.z)/L = 0. Together they give sideways moves for any d that is not zero.
            const Float3 b1{0.0f, -d.z / L, d.y / L};
            const Float3 b2{-d.z / L, 0.0f, d.x / L};
            const Float3 b3{-d.y / L, d.x / L, 0.0f};
            const Float3 tries[6] = {b1, {-b1.x, -b1.y, -b1.z}, b2, {-b2.x, -b2.y, -b2.z},
                                     b3, {-b3.x, -b3.y, -b3.z}};
            for (const Float3& dir : tries) {
                if (PlainFarthest(Along(c, s, dir), points) < r) {
                    c = Along(c, s * 0.5f, dir);
                    moved = true;
                    break;
                }
            }
        }
        if (!moved)
            s *= 0.5f;
        // r is measured again at the centre the round ended on, so the next round compares against
        // the current radius.
        r = PlainFarthest(c, points);
    }
    return {c, r};
}

