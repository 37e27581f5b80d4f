// The geometry sections of a ZORO file from a collision node's triangles: bounding box,
// vertices, merged polygons with their unit normals, and the shared-edge list.
//
// Edges: the polygons' edges in polygon order, each undirected edge listed once, as (a, b) in
// the direction its first polygon walks it. Its normal starts as that polygon's normal; each
// further polygon that walks it adds its own normal and the sum is normalised again. When a
// sum has no length (two polygons facing opposite ways) the edge keeps the normal it had.
//
// Input problems never reach the file: a triangle with an index outside the positions or
// without area (its normal is not a finite unit vector) is left out and counted in `skipped`.
#pragma once

#include "exporter/polygon_merge.h"
#include "zoro/zoro_file.h"

#include <span>
#include <vector>

struct SkippedTriangles {
    std::vector<int> bad_index;  // face numbers, in face order
    std::vector<int> no_area;
};

// Every section but the physical block and the spheres.
zoro::ZoroFile BuildCollisionGeometry(std::span<const zoro::Vec3> positions,
                                      std::span<const CollisionTriangle> triangles,
                                      SkippedTriangles& skipped);

// The polygons as the file stores them (normal and indices), in the same order.
std::vector<zoro::Polygon> WithNormals(std::span<const zoro::Vec3> positions,
                                       std::span<const CollisionPolygon> polygons);

// The shared-edge list of `polygons`, in the order described above.
std::vector<zoro::Edge> BuildEdgeList(std::span<const zoro::Polygon> polygons);
