/*
 * Turns a collision node's points and triangles into a ZORO file's geometry.
 * BuildCollisionGeometry drops unusable triangles and records their face numbers in `skipped`. It
 * passes the rest to MergeCoplanarPolygons. WithNormals gives each merged polygon its normal and
 * its index list, and BuildEdgeList derives the shared edges from those polygons. Polygon indices
 * point straight into the unchanged position list, so nothing is renumbered.
 */
#include "exporter/collision_mesh.h"

#include "exporter/collision_block.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

using zoro::Vec3;

std::vector<zoro::Polygon> WithNormals(std::span<const Vec3> positions,
                                       std::span<const CollisionPolygon> polygons)
{
    std::vector<zoro::Polygon> result;
    result.reserve(polygons.size());
    for (const CollisionPolygon& polygon : polygons) {
        zoro::Polygon out;
        PolygonNormal(positions, polygon, out.normal);  // every merged polygon has one
        // Only the first `count` indices of the polygon are in use; the rest of its index storage
        // is not copied.
        out.indices.assign(polygon.indices.begin(), polygon.indices.begin() + polygon.count);
        result.push_back(std::move(out));
    }
    return result;
}

std::vector<zoro::Edge> BuildEdgeList(std::span<const zoro::Polygon> polygons)
{
    std::vector<zoro::Edge> edges;
    std::unordered_map<std::uint64_t, std::size_t> index_of;  // lower, higher vertex -> edge
    for (const zoro::Polygon& polygon : polygons) {
        const std::size_t n = polygon.indices.size();
        for (std::size_t k = 0; k < n; ++k) {
            const std::int32_t a = polygon.indices[k];
            const std::int32_t b = polygon.indices[(k + 1) % n];
            // Ordering the pair gives both walking directions one key: the edge walked as (7, 3)
            // or as (3, 7) becomes (3 << 32) | 7.
            const auto low = static_cast<std::uint32_t>(std::min(a, b));
            const auto high = static_cast<std::uint32_t>(std::max(a, b));
            const auto [found, added] =
                index_of.try_emplace((std::uint64_t{low} << 32) | high, edges.size());
            // try_emplace stored edges.size() as the index, which is exactly where this new edge
            // lands, so the map and the vector stay in step.
            if (added) {
                edges.push_back({a, b, polygon.normal});
                continue;
            }
            Vec3& normal = edges[found->second].normal;
            Vec3 sum{normal.x + polygon.normal.x, normal.y + polygon.normal.y,
                     normal.z + polygon.normal.z};
            // The running normal is summed, not averaged, so a later polygon weighs as much as all
            // earlier ones together: (1,0,0) then (0,1,0) gives (0.707,0.707,0); adding (0,0,1)
            // then gives (0.5,0.5,0.707).
            if (Normalise(sum)) normal = sum;
        }
    }
    return edges;
}

zoro::ZoroFile BuildCollisionGeometry(std::span<const Vec3> positions,
                                      std::span<const CollisionTriangle> triangles,
                                      SkippedTriangles& skipped)
{
    std::vector<CollisionTriangle> usable;
    usable.reserve(triangles.size());
    // A signed 64-bit count lets the int32 indices, negative ones included, be compared without a
    // signed/unsigned mix.
    const auto vertex_count = static_cast<std::int64_t>(positions.size());
    for (std::size_t face = 0; face < triangles.size(); ++face) {
        const CollisionTriangle& t = triangles[face];
        bool in_range = true;
        for (std::int32_t index : t) in_range = in_range && index >= 0 && index < vertex_count;
        if (!in_range) {
            skipped.bad_index.push_back(static_cast<int>(face));
            continue;
        }
        CollisionPolygon polygon{3, {t[0], t[1], t[2]}};
        Vec3 normal;
        // Here the normal only serves as an area test; merged polygons get their normals again in
        // WithNormals.
        if (!PolygonNormal(positions, polygon, normal)) {
            skipped.no_area.push_back(static_cast<int>(face));
            continue;
        }
        usable.push_back(t);
    }

    zoro::ZoroFile file;
    // The box and the vertex list cover every position, including points used only by skipped
    // triangles or by none.
    file.box = CollisionBoundingBox(positions);
    file.vertices.assign(positions.begin(), positions.end());
    file.polygons = WithNormals(positions, MergeCoplanarPolygons(positions, usable));
    file.edges = BuildEdgeList(file.polygons);
    return file;
}
