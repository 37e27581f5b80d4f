// Grid meshes for the collision tests and the benchmark: terrain-like height fields.
#pragma once

#include "exporter/polygon_merge.h"

#include <functional>
#include <random>
#include <vector>

struct GridMesh {
    std::vector<zoro::Vec3> positions;
    std::vector<CollisionTriangle> triangles;
};

// `cells_x` x `cells_z` unit cells of two triangles each, facing +y, with the point at (x, z)
// raised to height(x, z). Each cell is cut along a diagonal that `random` chooses.
GridMesh MakeGridMesh(int cells_x, int cells_z, std::mt19937& random,
                      const std::function<float(int x, int z)>& height);
