// Mesh export benchmark: the mesh files of a 1,000,000-triangle export, in the flat layout (a
// Car export) and the indexed layout (a Level export), against compressing those files as
// storing them into the archive does, in the same run.
//
// The scene is 100 terrain tiles of 100 x 50 quads (10,000 triangles and 5,151 points each)
// with texture coordinates, vertex colours and normals, as the scene walk hands them over.
// "Mesh export" times the 100 MeshExport calls: bounding sphere, face normals, welding the
// corners of Level meshes, registering materials and the texture, writing the file, and
// the bounding spheres (fitted on a thread beside the calls) put in place. "Compress"
// times compressing the finished file (CompressBytes, as storing it does). Making the
// geometry is not timed. Prints the best of RUNS runs of each.
//
// Then the bounding sphere alone: FitBoundingSphere on 65,536 points against the fit written
// out plainly (every candidate measured over every point) on 4,096 points, and on the same
// 4,096 points for the library, with a check that both give the same bits.
//
// Usage: mesh_bench [RUNS]   (default 3)
#include "exporter/export_log.h"
#include "exporter/export_output.h"
#include "exporter/mesh_export.h"
#include "exporter/tests/plain_sphere_fit.h"

#include "archive/compressed_file.h"
#include "common/posix_io.h"
#include "imaging/tga.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kTiles = 100;
constexpr int kQuadsAcross = 100;
constexpr int kQuadsDown = 50;

struct Tile {
    std::vector<Float3> positions;
    std::vector<IndexTriple> faces;
    std::vector<Float2> uvs;
    std::vector<Float4> colours;
    std::vector<Float3> normals;

    MeshInput Input(const std::string& texture) const
    {
        MeshInput input;
        input.geometry = {.positions = positions,
                          .faces = faces,
                          .texture_coordinates = uvs,
                          .texture_faces = faces,
                          .colours = colours,
                          .colour_faces = faces,
                          .normals = normals,
                          .normal_faces = faces};
        input.material.texture_name = texture;
        return input;
    }
};

float Height(float x, float y)
{
    return 3.0f * std::sin(x * 0.05f) * std::cos(y * 0.07f) + 0.5f * std::sin(x * 0.31f + y * 0.17f);
}

Tile MakeTile(int number)
{
    Tile tile;
    const float left = float(number % 10) * kQuadsAcross;
    const float top = float(number / 10) * kQuadsDown;
    for (int j = 0; j <= kQuadsDown; ++j) {
        for (int i = 0; i <= kQuadsAcross; ++i) {
            const float x = left + float(i), y = top + float(j);
            tile.positions.push_back({x, y, Height(x, y)});
            tile.uvs.push_back({float(i) / kQuadsAcross, 1.0f - float(j) / kQuadsDown});
            const float shade = 0.5f + 0.5f * std::sin(x * 0.02f + y * 0.03f);
            tile.colours.push_back({shade, 0.8f, 1.0f - shade, 1.0f});
            const float dx = Height(x + 0.5f, y) - Height(x - 0.5f, y);
            const float dy = Height(x, y + 0.5f) - Height(x, y - 0.5f);
            const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
            tile.normals.push_back({-dx / length, -dy / length, 1.0f / length});
        }
    }
    const int row = kQuadsAcross + 1;
    for (int j = 0; j < kQuadsDown; ++j) {
        for (int i = 0; i < kQuadsAcross; ++i) {
            const int a = j * row + i, b = a + 1, c = a + row, d = c + 1;
            tile.faces.push_back({{a, b, d}});
            tile.faces.push_back({{a, d, c}});
        }
    }
    return tile;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Figures {
    double export_seconds = 1e30;
    double compress_seconds = 1e30;
    std::size_t file_bytes = 0;
    std::size_t compressed_bytes = 0;
};

// One export of every tile; false when it did not work.
bool RunOnce(std::int32_t export_type, const std::vector<Tile>& tiles, const std::filesystem::path& folder,
             Figures& best)
{
    ExportModel model;
    model.options.export_type = export_type;
    if (!PrepareExport(model, (folder / "bench.pak").string()))
        return false;
    const std::string texture = (folder / "ground.tga").string();
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        RegisterNode(model, "Tile" + std::to_string(i));
        MeshExport(model, tiles[i].Input(texture));
    }
    CompleteMeshFile(model);  // the spheres still being fitted beside the calls
    const double exported = Seconds(start);

    const std::optional<std::vector<std::uint8_t>> file = ReadFileBytes(WorkingPath(model, MeshFileName(model)));
    const bool ok = file && !model.failed;
    AbandonExport(model);
    if (!ok)
        return false;
    const auto compress_start = std::chrono::steady_clock::now();
    const std::optional<std::vector<std::uint8_t>> compressed = CompressBytes(*file);
    const double compressed_seconds = Seconds(compress_start);

    best.export_seconds = std::min(best.export_seconds, exported);
    best.compress_seconds = std::min(best.compress_seconds, compressed_seconds);
    best.file_bytes = file->size();
    best.compressed_bytes = compressed ? compressed->size() : file->size();
    return true;
}

// Points scattered through a box, and the seconds one fit takes (best of `runs`).
std::vector<Float3> ScatteredPoints(std::size_t count)
{
    std::mt19937 random(42);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    std::vector<Float3> points(count);
    for (Float3& p : points)
        p = {coordinate(random) * 2.0f, coordinate(random), coordinate(random) * 0.5f};
    return points;
}

template <typename Fit>
double TimeFit(const std::vector<Float3>& points, int runs, Fit fit, BoundingSphere& sphere)
{
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        sphere = fit(points);
        best = std::min(best, Seconds(start));
    }
    return best;
}

bool SameBits(const BoundingSphere& a, const BoundingSphere& b)
{
    return std::memcmp(&a.centre, &b.centre, sizeof a.centre) == 0 &&
           std::memcmp(&a.radius, &b.radius, sizeof a.radius) == 0;
}

int SphereFits(int runs)
{
    const auto library = [](const std::vector<Float3>& p) { return FitBoundingSphere(p); };
    const std::vector<Float3> many = ScatteredPoints(65536);
    const std::vector<Float3> some = ScatteredPoints(4096);
    BoundingSphere fast_many, fast_some, plain_some;
    const double many_seconds = TimeFit(many, runs, library, fast_many);
    const double some_seconds = TimeFit(some, runs, library, fast_some);
    const double plain_seconds = TimeFit(some, 1, PlainSphereFit, plain_some);
    std::printf("\nbounding sphere%24s %12s\n", "points", "time");
    std::printf("%-30s %9d %10.4f s\n", "FitBoundingSphere", 65536, many_seconds);
    std::printf("%-30s %9d %10.4f s\n", "FitBoundingSphere", 4096, some_seconds);
    std::printf("%-30s %9d %10.4f s (one run)\n", "plain fit", 4096, plain_seconds);
    if (!SameBits(fast_some, plain_some)) {
        std::fprintf(stderr, "mesh_bench: the two fits of 4,096 points differ\n");
        return 1;
    }
    std::printf("both fits of 4,096 points give the same bits\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::string pattern = (std::filesystem::temp_directory_path() / "mesh-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mesh_bench: cannot make a temporary folder");
        return 1;
    }
    const std::filesystem::path folder = pattern;
    ::setenv("VELMAR_LOG_DIR", (folder / "logs").c_str(), 1);

    Image ground = MakeImage(ImageKind::TrueColour, 64, 64);
    for (std::size_t i = 0; i < ground.pixels.size(); ++i)
        ground.pixels[i] = i % 4 == 3 ? kOpaqueAlpha : static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> tga = tga_construct(ground);
    if (std::FILE* out = std::fopen((folder / "ground.tga").c_str(), "wb")) {
        std::fwrite(tga.data(), 1, tga.size(), out);
        std::fclose(out);
    }

    std::vector<Tile> tiles;
    for (int i = 0; i < kTiles; ++i)
        tiles.push_back(MakeTile(i));
    std::size_t triangles = 0;
    for (const Tile& tile : tiles)
        triangles += tile.faces.size();

    std::printf("%zu triangles in %d meshes of %zu points; best of %d runs\n", triangles, kTiles,
                tiles[0].positions.size(), runs);
    std::printf("%-22s %12s %14s %12s %14s %8s\n", "layout", "mesh export", "file (bytes)", "compress",
                "compressed", "ratio");
    int status = 0;
    for (const auto& [name, type] : {std::pair{"flat (Car)", kExportCar}, std::pair{"indexed (Level)", kExportLevel}}) {
        Figures best;
        for (int run = 0; run < runs; ++run) {
            if (!RunOnce(type, tiles, folder, best)) {
                std::fprintf(stderr, "mesh_bench: the %s export failed; see %s\n", name, ExportLogPath().c_str());
                status = 1;
                break;
            }
        }
        if (status == 0)
            std::printf("%-22s %10.3f s %14zu %10.3f s %14zu %8.2f\n", name, best.export_seconds, best.file_bytes,
                        best.compress_seconds, best.compressed_bytes, best.export_seconds / best.compress_seconds);
    }
    std::printf("ratio: mesh export time / compression time (below 1: the export costs less)\n");
    if (SphereFits(runs) != 0)
        status = 1;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
