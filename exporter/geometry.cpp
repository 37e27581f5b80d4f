/*
 * Computes a polygon's unit normal by summing Newell's cross terms over each edge, wrapping the
 * last corner to the first, then dividing by the sum's length; a zero-length sum yields the zero
 * vector.
 */
#include "exporter/geometry.h"

#include <cmath>

Float3 FaceNormal(std::span<const Float3> points)
{
    Float3 n;
    const std::size_t count = points.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Float3& a = points[i];
        const Float3& b = points[(i + 1) % count];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length == 0.0f)
        return {};
    return {n.x / length, n.y / length, n.z / length};
}
