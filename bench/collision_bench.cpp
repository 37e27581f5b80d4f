// A collision node of 10,000 triangles, a terrain-like grid with flat regions and slopes,
// made into its ZORO bytes: property block, bounding box, merge, normals, edges. The literal
// merge (the whole list scanned again after every merge) is the peer, on smaller grids of the
// same terrain: it grows with about the cube of the triangle count.
#include <benchmark/benchmark.h>

#include "exporter/collision_block.h"
#include "exporter/collision_mesh.h"
#include "exporter/polygon_merge.h"
#include "grid_mesh.h"
#include "reference_merge.h"
#include "zoro/zoro_file.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

// `cells_x` x `cells_z` cells of 2 triangles. Squares of 8 x 8 cells alternate between flat
// ground and rolling hills.
GridMesh MakeTerrain(int cells_x, int cells_z)
{
    std::mt19937 random(7);
    return MakeGridMesh(cells_x, cells_z, random, [](int x, int z) {
        const bool flat = ((x / 8) + (z / 8)) % 2 == 0;
        return flat ? 2.0f * ((x / 16) % 2) : 3.0f * std::sin(0.3f * x) * std::cos(0.2f * z);
    });
}

constexpr const char* kBlock = "[CollisionData] 1500.0 AUTO AUTO AUTO 0.3 AUTO AUTO AUTO";

void BM_CollisionFile(benchmark::State& state)
{
    const GridMesh terrain = MakeTerrain(50, static_cast<int>(state.range(0)) / 100);
    std::size_t polygons = 0;
    for (auto _ : state) {
        SkippedTriangles skipped;
        zoro::ZoroFile file = BuildCollisionGeometry(terrain.positions, terrain.triangles, skipped);
        file.physical = ReadCollisionBlock(kBlock, file.box);
        const std::vector<std::uint8_t> bytes = zoro::WriteZoro(file);
        benchmark::DoNotOptimize(bytes.data());
        polygons = file.polygons.size();
    }
    state.counters["triangles"] = static_cast<double>(terrain.triangles.size());
    state.counters["polygons"] = static_cast<double>(polygons);
}
BENCHMARK(BM_CollisionFile)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_FastMerge(benchmark::State& state)
{
    const GridMesh terrain = MakeTerrain(10, static_cast<int>(state.range(0)) / 20);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MergeCoplanarPolygons(terrain.positions, terrain.triangles).data());
    }
}
BENCHMARK(BM_FastMerge)->Arg(500)->Arg(1'000)->Arg(2'000)->Unit(benchmark::kMillisecond);

void BM_LiteralMerge(benchmark::State& state)
{
    const GridMesh terrain = MakeTerrain(10, static_cast<int>(state.range(0)) / 20);
    std::vector<CollisionPolygon> literal;
    for (auto _ : state) {
        literal = ReferenceMergeCoplanarPolygons(terrain.positions, terrain.triangles);
        benchmark::DoNotOptimize(literal.data());
    }
    if (literal != MergeCoplanarPolygons(terrain.positions, terrain.triangles)) {
        state.SkipWithError("the fast merge differs from the literal one");
    }
}
// It needs about 10 s for 2,000 triangles on a quiet machine, so it stops at 1,000.
BENCHMARK(BM_LiteralMerge)->Arg(500)->Arg(1'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
