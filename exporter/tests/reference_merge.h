// The merge of coplanar polygons done the slow, literal way: after every merge the whole list
// is scanned again from the front, polygon against polygon. The fast merge must give exactly
// the same polygons in the same order.
#pragma once

#include "exporter/polygon_merge.h"

#include <span>
#include <vector>

std::vector<CollisionPolygon> ReferenceMergeCoplanarPolygons(
    std::span<const zoro::Vec3> positions, std::span<const CollisionTriangle> triangles);
