/*
 * Builds a height field as a row-major grid of (cells_x + 1) by (cells_z + 1) points, then two
 * triangles per cell. The low bit of each draw from random picks which diagonal splits the cell.
 */
#include "grid_mesh.h"

GridMesh MakeGridMesh(int cells_x, int cells_z, std::mt19937& random,
                      const std::function<float(int x, int z)>& height)
{
    GridMesh mesh;
    for (int z = 0; z <= cells_z; ++z) {
        for (int x = 0; x <= cells_x; ++x) {
            mesh.positions.push_back({static_cast<float>(x), height(x, z), static_cast<float>(z)});
        }
    }
    // Index of point (x, z) in the row-major grid. With cells_x = 2 a row holds 3 points, so (1,
    // 1) is 4.
    auto at = [&](int x, int z) { return z * (cells_x + 1) + x; };
    for (int z = 0; z < cells_z; ++z) {
        for (int x = 0; x < cells_x; ++x) {
            const int a = at(x, z), b = at(x + 1, z), c = at(x + 1, z + 1), d = at(x, z + 1);
            // One branch splits the cell along a-c and the other along b-d, so the draws decide
            // how the terrain is triangulated.
            if (random() & 1) {
                mesh.triangles.push_back({a, d, c});
                mesh.triangles.push_back({a, c, b});
            } else {
                mesh.triangles.push_back({a, d, b});
                mesh.triangles.push_back({b, d, c});
            }
        }
    }
    return mesh;
}
