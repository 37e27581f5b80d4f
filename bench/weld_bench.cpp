// The host's welding and the walk's normals on a 1,000,000-triangle mesh given as 3,000,000
// unrolled corners (every triangle with its own three copies of its points, as FBX and OBJ
// scenes arrive), against copying the same corners, the least any pass over them costs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "exporter/node_geometry.h"
#include "host/vertex_welder.h"

namespace {

// Six corners per quad over 500 x 1000 quads gives 3,000,000 corners, the size the generator below
// reserves.
constexpr int kSide = 500;  // 500 x 1000 quads: 1,000,000 triangles

// Built once, on the first call, in a function-local static, so making the corners is never inside
// a timed loop; the weld and copy benchmarks share the same vector.
const std::vector<std::array<float, 3>>& Corners() {
    static const std::vector<std::array<float, 3>> corners = [] {
        std::vector<std::array<float, 3>> out;
        out.reserve(std::size_t(kSide) * 2 * kSide * 6);
        const auto point = [](int x, int y) {
            return std::array<float, 3>{x * 0.1f, y * 0.1f, std::sin(x * 0.3f + y * 0.2f)};
        };
        for (int y = 0; y < 2 * kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}})
                    out.push_back(point(x + dx, y + dy));
        return out;
    }();
    return corners;
}

void Weld3MillionCorners(benchmark::State& state) {
    const auto& corners = Corners();
    for (auto _ : state) {
        // A fresh welder each iteration, so every run welds from empty. Its argument is the corner
        // count divided by three, 1,000,000 here.
        VertexWelder<3> welder(corners.size() / 3);
        std::vector<std::uint32_t> indices(corners.size());
        for (std::size_t i = 0; i < corners.size(); ++i) indices[i] = welder.Add(corners[i]);
        benchmark::DoNotOptimize(indices.data());
        // Reports how many points the welder kept from the 3,000,000 corners.
        state.counters["points"] = double(welder.values().size());
    }
}
BENCHMARK(Weld3MillionCorners)->Unit(benchmark::kMillisecond);

// The floor for the weld: one plain copy of the same 3,000,000 corners.
void Copy3MillionCorners(benchmark::State& state) {
    const auto& corners = Corners();
    for (auto _ : state) {
        std::vector<std::array<float, 3>> copy(corners);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(Copy3MillionCorners)->Unit(benchmark::kMillisecond);

void NormalsOfAMillionTriangles(benchmark::State& state) {
    std::vector<Float3> positions;
    std::vector<IndexTriple> faces;
    // The same grid, indexed this time: 501 points per row, and the same diagonal split as the
    // unrolled corners.
    const int row = kSide + 1;
    for (int y = 0; y <= 2 * kSide; ++y)
        for (int x = 0; x <= kSide; ++x) positions.push_back({x * 0.1f, y * 0.1f, std::sin(x * 0.3f + y * 0.2f)});
    for (int y = 0; y < 2 * kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int a = y * row + x;
            faces.push_back(IndexTriple{{a, a + 1, a + row + 1}});
            faces.push_back(IndexTriple{{a, a + row + 1, a + row}});
        }
    // Only PointNormals is timed; the positions and faces above are built once, before the loop.
    for (auto _ : state) benchmark::DoNotOptimize(PointNormals(positions, faces).data());
}
BENCHMARK(NormalsOfAMillionTriangles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
