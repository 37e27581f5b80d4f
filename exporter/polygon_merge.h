// Merging a collision mesh's coplanar triangles into convex polygons of up to 8 vertices.
//
// The result is defined by a simple procedure, which MergeCoplanarPolygons reproduces exactly
// but much faster: start with one polygon per triangle in face order; take the first polygon i
// (of fewer than 8 vertices) that can absorb another polygon j, trying j = 0, 1, ... in list
// order; merge the first such pair, drop j from the list and start again from the front, until
// no pair merges. Polygon i can absorb j when
//   - they are coplanar (CoplanarPolygons),
//   - they share an edge walked in opposite directions (the first such pair of edges, edge k of
//     i before edge m of j, in that order, for which the rest holds),
//   - the merged polygon has at most 8 vertices: i's vertices with j's other vertices inserted
//     after i's vertex k, in j's winding order,
//   - and the merged polygon makes no right turn about i's normal at any vertex.
// The turn test works on the polygon's own shape (edge vectors), so moving a mesh never
// changes how it merges.
//
// Contracts: every index must name a position; callers leave out triangles whose normal is not
// a finite unit vector (zero area). A merge whose polygon would have no finite normal is not
// made, so every polygon of the result has one.
#pragma once

#include "zoro/zoro_file.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct CollisionPolygon {
    static constexpr int kMaxVertices = zoro::kMaxPolygonVertices;
    int count = 0;
    std::array<std::int32_t, kMaxVertices> indices{};
    friend bool operator==(const CollisionPolygon&, const CollisionPolygon&) = default;
};

using CollisionTriangle = std::array<std::int32_t, 3>;

// Divides the vector by its length. False (and the vector unchanged) when that would not give
// a finite vector: zero length, or values too large to square.
bool Normalise(zoro::Vec3& vector);
// The unit normal of a polygon (FaceNormal, exporter/geometry.h, of its points in order);
// false, with `normal` unchanged, when it has none (no area).
bool PolygonNormal(std::span<const zoro::Vec3> positions, const CollisionPolygon& polygon,
                   zoro::Vec3& normal);

// Normals within 0.001 on every axis, and j's first vertex within 0.001 of i's plane.
bool CoplanarPolygons(std::span<const zoro::Vec3> positions, const CollisionPolygon& i,
                      const zoro::Vec3& normal_i, const CollisionPolygon& j,
                      const zoro::Vec3& normal_j);

// The polygon i becomes when it absorbs j (coplanarity aside), or nothing.
std::optional<CollisionPolygon> TryMergePolygons(std::span<const zoro::Vec3> positions,
                                                 const CollisionPolygon& i,
                                                 const zoro::Vec3& normal_i,
                                                 const CollisionPolygon& j);

// The merged polygons in list order. Runs in about linear time in the number of triangles.
std::vector<CollisionPolygon> MergeCoplanarPolygons(std::span<const zoro::Vec3> positions,
                                                    std::span<const CollisionTriangle> triangles);
