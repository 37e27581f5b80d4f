// libFuzzer target for the collision export: bytes become a property block and a small mesh
// on a coarse lattice (so coplanar neighbours are common). Whatever they hold, the block is
// read or refused with the lexer's error, the fast merge gives exactly the literal merge's
// polygons, and the ZORO bytes read back through the strict reader with no NaN in them.
//
// Input: property text up to the first zero byte, then a vertex count byte, 3 bytes per
// vertex (each a lattice coordinate), then 3 bytes per triangle (vertex numbers).
#include "exporter/collision_block.h"
#include "exporter/collision_mesh.h"
#include "exporter/polygon_merge.h"
#include "reference_merge.h"

#include "common/error.h"
#include "zoro/zoro_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

bool Finite(const zoro::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (SetLogEnabled(false), true);
    (void)quiet;
    std::size_t at = 0;
    while (at < size && data[at] != 0) ++at;
    const std::string_view text(reinterpret_cast<const char*>(data), at);
    if (at < size) ++at;

    std::vector<zoro::Vec3> positions;
    const std::size_t vertex_count = at < size ? data[at++] % 24 : 0;
    for (std::size_t v = 0; v < vertex_count && at + 3 <= size; ++v, at += 3) {
        // Coordinates on a lattice of half units from -4 to 3.5, some moved far away.
        const float far = (data[at] & 0x80) ? 1000.0f : 0.0f;
        positions.push_back({far + 0.5f * ((data[at] & 15) - 8), 0.5f * ((data[at + 1] & 15) - 8),
                             0.5f * ((data[at + 2] & 15) - 8)});
    }
    std::vector<CollisionTriangle> triangles;
    for (; at + 3 <= size && triangles.size() < 64; at += 3) {
        // Numbers past the vertices test the range check.
        triangles.push_back({data[at] % 26 - 1, data[at + 1] % 26 - 1, data[at + 2] % 26 - 1});
    }

    SkippedTriangles skipped;
    zoro::ZoroFile file = BuildCollisionGeometry(positions, triangles, skipped);
    try {
        file.physical = ReadCollisionBlock(text, file.box);
    } catch (const ErrorException&) {
    }

    std::vector<CollisionTriangle> usable;
    for (std::size_t face = 0; face < triangles.size(); ++face) {
        if (std::find(skipped.bad_index.begin(), skipped.bad_index.end(), int(face)) == skipped.bad_index.end() &&
            std::find(skipped.no_area.begin(), skipped.no_area.end(), int(face)) == skipped.no_area.end()) {
            usable.push_back(triangles[face]);
        }
    }
    if (MergeCoplanarPolygons(positions, usable) != ReferenceMergeCoplanarPolygons(positions, usable)) std::abort();

    for (const zoro::Polygon& p : file.polygons) {
        if (!Finite(p.normal)) std::abort();
    }
    for (const zoro::Edge& e : file.edges) {
        if (!Finite(e.normal)) std::abort();
    }
    const std::vector<std::uint8_t> bytes = zoro::WriteZoro(file);
    const zoro::ReadResult read = zoro::ReadZoro(bytes);
    if (!read.file || !(*read.file == file)) std::abort();
    return 0;
}
