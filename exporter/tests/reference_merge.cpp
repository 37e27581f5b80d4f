/*
 * Merges coplanar triangles into polygons by brute force. Each triangle starts as a 3-vertex
 * polygon, and after any merge the scan restarts from the front of the list.
 */
#include "reference_merge.h"

#include <algorithm>

std::vector<CollisionPolygon> ReferenceMergeCoplanarPolygons(
    std::span<const zoro::Vec3> positions, std::span<const CollisionTriangle> triangles)
{
    std::vector<CollisionPolygon> list;
    for (const CollisionTriangle& t : triangles) list.push_back({3, {t[0], t[1], t[2]}});

    std::size_t i = 0;
    while (i < list.size()) {
        zoro::Vec3 normal_i;
        PolygonNormal(positions, list[i], normal_i);
        bool merged = false;
        if (list[i].count < CollisionPolygon::kMaxVertices) {
            for (std::size_t j = 0; j < list.size() && !merged; ++j) {
                if (j == i) continue;
                zoro::Vec3 normal_j;
                PolygonNormal(positions, list[j], normal_j);
                if (!CoplanarPolygons(positions, list[i], normal_i, list[j], normal_j)) continue;
                if (auto polygon = TryMergePolygons(positions, list[i], normal_i, list[j])) {
                    // The merged polygon keeps i's place. Erasing j then shifts every later entry,
                    // which the restart makes harmless.
                    list[i] = *polygon;
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
            }
        }
        // Each merge removes one entry, so restarts are bounded; the loop ends after a full pass
        // with no merge.
        i = merged ? 0 : i + 1;
    }
    return list;
}
