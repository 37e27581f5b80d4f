/*
 * Tests how collision triangles merge into coplanar polygons, and how BuildCollisionGeometry turns
 * them into polygons with normals plus an edge list. Small hand-built meshes pin down exact
 * results: a cube at several centres, a square, pairs that must not merge, a fan stopped by the
 * vertex cap, and degenerate or out-of-range triangles. A randomised comparison then checks that
 * MergeCoplanarPolygons yields exactly the polygons of ReferenceMergeCoplanarPolygons, in the same
 * order, over terrains, triangle soups, cubes and tilted meshes.
 */
#include "exporter/collision_mesh.h"
#include "exporter/polygon_merge.h"
#include "grid_mesh.h"
#include "reference_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using zoro::Vec3;

// Positions plus triangles that index into them, the input both merge functions take.
struct Mesh {
    std::vector<Vec3> positions;
    std::vector<CollisionTriangle> triangles;
};

// A cube of side 2 around `centre`, two triangles per face wound outwards.
Mesh Cube(Vec3 centre)
{
    Mesh mesh;
    // Bits 0, 1 and 2 of the corner number choose -1 or +1 on x, y and z, so corner 5 (binary 101)
    // is centre + (1, -1, 1).
    for (int corner = 0; corner < 8; ++corner) {
        mesh.positions.push_back({centre.x + (corner & 1 ? 1.f : -1.f),
                                  centre.y + (corner & 2 ? 1.f : -1.f),
                                  centre.z + (corner & 4 ? 1.f : -1.f)});
    }
    // Each row lists one face's corners in order around it; the winding is not assumed but checked
    // below.
    const int quads[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    for (const auto& q : quads) {
        CollisionPolygon probe{4, {q[0], q[1], q[2], q[3]}};
        Vec3 n;
        PolygonNormal(mesh.positions, probe, n);
        const Vec3& p = mesh.positions[q[0]];
        // The dot product of the probe normal with the vector from the centre to a face corner is
        // positive exactly when the normal points away from the cube.
        const bool outward = n.x * (p.x - centre.x) + n.y * (p.y - centre.y) + n.z * (p.z - centre.z) > 0;
        if (outward) {
            mesh.triangles.push_back({q[0], q[1], q[2]});
            mesh.triangles.push_back({q[0], q[2], q[3]});
        } else {
            // Reversing the corner order flips the normal, so every face ends up wound outwards
            // either way.
            mesh.triangles.push_back({q[0], q[3], q[2]});
            mesh.triangles.push_back({q[0], q[2], q[1]});
        }
    }
    return mesh;
}

TEST(PolygonMergeTest, CubeMergesIntoSixQuadsWithTwelveEdgesWhereverItIs)
{
    std::vector<CollisionPolygon> centred_polygons;
    // Moving the cube must change neither the polygon count nor the merged index lists; the first
    // centre's result is the reference for the other two.
    for (Vec3 centre : {Vec3{0, 0, 0}, Vec3{10, 10, 10}, Vec3{-250, 3, 1000}}) {
        SCOPED_TRACE(centre.x);
        const Mesh cube = Cube(centre);
        SkippedTriangles skipped;
        const zoro::ZoroFile file = BuildCollisionGeometry(cube.positions, cube.triangles, skipped);
        ASSERT_EQ(file.polygons.size(), 6u);
        for (const zoro::Polygon& polygon : file.polygons) {
            EXPECT_EQ(polygon.indices.size(), 4u);
            // An axis-aligned unit normal has absolute components that add up to 1.
            EXPECT_FLOAT_EQ(std::fabs(polygon.normal.x) + std::fabs(polygon.normal.y) +
                                std::fabs(polygon.normal.z), 1.0f);
        }
        ASSERT_EQ(file.edges.size(), 12u);
        for (const zoro::Edge& edge : file.edges) {
            // The normalised sum of two perpendicular face normals.
            const float sum = std::fabs(edge.normal.x) + std::fabs(edge.normal.y) + std::fabs(edge.normal.z);
            // For example (1, 1, 0)/√2, whose absolute components add up to 2/√2 = √2.
            EXPECT_NEAR(sum, std::sqrt(2.0f), 1e-6f);
        }
        const std::vector<CollisionPolygon> polygons = MergeCoplanarPolygons(cube.positions, cube.triangles);
        if (centred_polygons.empty()) centred_polygons = polygons;
        EXPECT_EQ(polygons, centred_polygons);
    }
}

TEST(PolygonMergeTest, UnitSquareBecomesOneQuadWithFourEdges)
{
    for (Vec3 offset : {Vec3{0, 0, 0}, Vec3{100, -40, 7}}) {
        SCOPED_TRACE(offset.x);
        std::vector<Vec3> positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        // The offset shifts all four corners, and the indices, normal and edges must come out the
        // same.
        for (Vec3& p : positions) p = {p.x + offset.x, p.y + offset.y, p.z + offset.z};
        const std::vector<CollisionTriangle> triangles = {{0, 1, 2}, {0, 2, 3}};
        SkippedTriangles skipped;
        const zoro::ZoroFile file = BuildCollisionGeometry(positions, triangles, skipped);
        ASSERT_EQ(file.polygons.size(), 1u);
        // The two triangles share the diagonal 0–2, walked in opposite directions, so they merge
        // into the square's outline in its original order.
        EXPECT_EQ(file.polygons[0].indices, (std::vector<std::int32_t>{0, 1, 2, 3}));
        EXPECT_EQ(file.polygons[0].normal, (Vec3{0, 0, 1}));
        const std::vector<zoro::Edge> expected = {
            {0, 1, {0, 0, 1}}, {1, 2, {0, 0, 1}}, {2, 3, {0, 0, 1}}, {3, 0, {0, 0, 1}}};
        // Each edge runs from one outline vertex to the next, closing with 3 to 0, and carries the
        // normal of its single polygon.
        EXPECT_EQ(file.edges, expected);
    }
}

TEST(PolygonMergeTest, PolygonsThatMustStayApart)
{
    // Points 0 to 3 form the unit square at z = 0, point 5 lies off that plane, and point 6 lies
    // beyond edge 1–2.
    const std::vector<Vec3> positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                         {0, -1, 0}, {0, 0, 1}, {2, -1, 0}};
    struct Case {
        const char* name;
        std::vector<CollisionTriangle> triangles;
    };
    // Each pair must come back as two polygons. A merge needs a common edge walked in opposite
    // directions, a single plane, and a convex result.
    const Case cases[] = {
        {"shared edge walked the same way", {{0, 1, 2}, {0, 1, 3}}},
        {"not coplanar", {{0, 1, 2}, {1, 0, 5}}},
        {"coplanar without a shared edge", {{0, 1, 2}, {0, 3, 4}}},
        {"merged shape would turn right", {{0, 1, 2}, {2, 1, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MergeCoplanarPolygons(positions, c.triangles).size(), 2u);
    }
}

// Faces around a hub in one plane merge until the polygon has 8 vertices.
TEST(PolygonMergeTest, PolygonsStopGrowingAtEightVertices)
{
    // Point 0 is the hub. Points 1 to 12 lie on the unit circle, and each triangle joins the hub
    // to two neighbours, all in the plane z = 0.
    std::vector<Vec3> positions = {{0, 0, 0}};
    std::vector<CollisionTriangle> triangles;
    const int spokes = 12;
    for (int s = 0; s < spokes; ++s) {
        const float angle = 6.2831853f * s / spokes;
        positions.push_back({std::cos(angle), std::sin(angle), 0});
        // The modulo makes the last triangle close back onto point 1.
        triangles.push_back({0, 1 + s, 1 + (s + 1) % spokes});
    }
    const std::vector<CollisionPolygon> polygons = MergeCoplanarPolygons(positions, triangles);
    ASSERT_GE(polygons.size(), 2u);
    for (const CollisionPolygon& p : polygons) EXPECT_LE(p.count, 8);
    // A polygon of n vertices comes from n - 2 triangles, so reaching the cap of 8 takes six fan
    // triangles; the rest stay in further polygons.
    EXPECT_EQ(polygons[0].count, 8);
    EXPECT_EQ(polygons, ReferenceMergeCoplanarPolygons(positions, triangles));
}

// More triangles than a fixed polygon list of 1,000 would hold: each polygon stands for its
// triangles (n - 2 of them), so none is lost.
TEST(PolygonMergeTest, LargeFlatMeshKeepsEveryTriangle)
{
    // A fixed seed gives the same grid on every run.
    std::mt19937 random(5);
    // The height callback returns 0 everywhere, so the whole grid lies in one plane and may merge
    // freely.
    const GridMesh grid = MakeGridMesh(40, 15, random, [](int, int) { return 0.0f; });
    const std::vector<CollisionPolygon> polygons = MergeCoplanarPolygons(grid.positions, grid.triangles);
    int represented = 0;
    // A convex polygon of n vertices covers n - 2 triangles, so a quad counts 2 and an octagon 6;
    // the total must equal the number of input triangles.
    for (const CollisionPolygon& p : polygons) represented += p.count - 2;
    EXPECT_EQ(represented, 1200);
    // At 400 polygons each would average three triangles, so fewer than that shows merging on a
    // large scale.
    EXPECT_LT(polygons.size(), 400u);
}

TEST(PolygonMergeTest, EdgeOfOpposedPolygonsKeepsItsFirstNormal)
{
    // Two faces back to back on the same edge: their normals cancel.
    const std::vector<zoro::Polygon> polygons = {{{0, 0, 1}, {0, 1, 2}}, {{0, 0, -1}, {1, 0, 3}}};
    const std::vector<zoro::Edge> edges = BuildEdgeList(polygons);
    // Three edges each, minus the one they share, gives 5.
    ASSERT_EQ(edges.size(), 5u);
    // Adding +z and −z gives zero, which cannot be normalised, so the edge takes the first
    // polygon's normal instead.
    EXPECT_EQ(edges[0], (zoro::Edge{0, 1, {0, 0, 1}}));
}

TEST(PolygonMergeTest, TrianglesWithoutAreaOrWithBadIndicesAreLeftOut)
{
    // Point 3 lies on the line through points 0 and 2.
    const std::vector<Vec3> positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 2, 0}};
    const std::vector<CollisionTriangle> triangles = {
        {0, 1, 2}, {0, 0, 1}, {0, 2, 3}, {0, 1, 4}, {-1, 0, 1}, {1, 2, 0}};
    SkippedTriangles skipped;
    const zoro::ZoroFile file = BuildCollisionGeometry(positions, triangles, skipped);
    // Skipped triangles are listed by their position in the input, with no-area and bad-index
    // cases kept apart.
    EXPECT_EQ(skipped.no_area, (std::vector<int>{1, 2}));
    EXPECT_EQ(skipped.bad_index, (std::vector<int>{3, 4}));
    // Triangles 0 and 5 are the same face walked the same way, so their shared edges run in the
    // same direction and the two stay separate polygons.
    ASSERT_EQ(file.polygons.size(), 2u);
    for (const zoro::Polygon& p : file.polygons) EXPECT_EQ(p.normal, (Vec3{0, 0, 1}));
    for (const zoro::Edge& e : file.edges) {
        // No edge may end up with NaN or infinite components because of the skipped triangles.
        EXPECT_TRUE(std::isfinite(e.normal.x) && std::isfinite(e.normal.y) && std::isfinite(e.normal.z));
    }
}

// [SECTION] The fast merge against the literal one

// A height field: a grid whose heights come from few levels, so it has flat regions and
// slopes.
Mesh RandomTerrain(std::mt19937& random, int width, int depth, int levels)
{
    // Heights are multiples of 0.5 drawn from levels values, so neighbouring cells often share a
    // height and form flat patches. The lambda holds the distribution and the generator by
    // reference.
    std::uniform_int_distribution<int> level(0, levels - 1);
    GridMesh grid = MakeGridMesh(width, depth, random, [&](int, int) { return 0.5f * level(random); });
    return {std::move(grid.positions), std::move(grid.triangles)};
}

// Random triangles over a small lattice: overlapping, folded and back-to-back faces.
Mesh RandomSoup(std::mt19937& random, int count)
{
    Mesh mesh;
    // An 18-point lattice, 3 by 3 by 2, at integer coordinates.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 2; ++k) mesh.positions.push_back({float(i), float(j), float(k)});
    std::uniform_int_distribution<int> vertex(0, static_cast<int>(mesh.positions.size()) - 1);
    // Corners are drawn independently, so a triangle may repeat a vertex; Usable drops those
    // later.
    for (int t = 0; t < count; ++t) mesh.triangles.push_back({vertex(random), vertex(random), vertex(random)});
    return mesh;
}

void Shuffle(std::mt19937& random, Mesh& mesh)
{
    // Shuffles the triangle order, then rotates each triangle's corners by 0 to 2 places, which
    // keeps its winding and normal.
    std::shuffle(mesh.triangles.begin(), mesh.triangles.end(), random);
    for (CollisionTriangle& t : mesh.triangles) std::rotate(t.begin(), t.begin() + random() % 3, t.end());
}

// Tilted and moved, so tolerances act on rounded values.
void Tilt(Mesh& mesh, Vec3 offset)
{
    for (Vec3& p : mesh.positions) {
        // A rotation about the x axis with cosine 0.8 and sine 0.6 (0.64 + 0.36 = 1). Followed by
        // the large offset, it leaves coordinates that are no longer exact binary values.
        const float y = 0.8f * p.y - 0.6f * p.z, z = 0.6f * p.y + 0.8f * p.z;
        p = {p.x + offset.x, y + offset.y, z + offset.z};
    }
}

std::vector<CollisionTriangle> Usable(const Mesh& mesh)
{
    std::vector<CollisionTriangle> usable;
    for (const CollisionTriangle& t : mesh.triangles) {
        Vec3 n;
        // Keeps only the triangles for which PolygonNormal succeeds, so both merges get the same
        // triangles, each with a usable normal.
        if (PolygonNormal(mesh.positions, {3, {t[0], t[1], t[2]}}, n)) usable.push_back(t);
    }
    return usable;
}

TEST(PolygonMergeTest, FastMergeGivesExactlyTheLiteralResult)
{
    std::mt19937 random(20261213);
    int merged_somewhere = 0;
    for (int round = 0; round < 400; ++round) {
        Mesh mesh;
        // The round number cycles through terrain, soup, a moved cube and a tilted terrain, and
        // the sizes also vary with the round.
        switch (round % 4) {
        case 0: mesh = RandomTerrain(random, 1 + round % 7, 1 + round % 5, 1 + round % 3); break;
        case 1: mesh = RandomSoup(random, 2 + round % 40); break;
        case 2: mesh = Cube({float(round), -3.5f, 0.25f}); break;
        default: mesh = RandomTerrain(random, 6, 6, 2); Tilt(mesh, {1000, -20, 3}); break;
        }
        // Rounds 4 to 7 of every eight are shuffled, so each mesh kind appears both in generation
        // order and shuffled.
        if (round % 8 >= 4) Shuffle(random, mesh);
        const std::vector<CollisionTriangle> triangles = Usable(mesh);
        const auto fast = MergeCoplanarPolygons(mesh.positions, triangles);
        const auto literal = ReferenceMergeCoplanarPolygons(mesh.positions, triangles);
        // Equality includes order, so the fast merge must pick the same pairs in the same sequence
        // as the literal scan.
        ASSERT_EQ(fast, literal) << "round " << round;
        // Counts the rounds in which at least one merge happened, that is, where fewer polygons
        // came out than triangles went in.
        merged_somewhere += fast.size() < triangles.size();
    }
    EXPECT_GT(merged_somewhere, 200);  // the meshes really exercise merging
}

}  // namespace
