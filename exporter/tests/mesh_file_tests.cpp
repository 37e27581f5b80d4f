/*
 * Checks the mesh file writer and its geometry checks byte for byte. Each test builds a
 * MeshGeometry from the cube fixture or from small arrays, writes it through WriteFlatMesh or
 * WriteIndexedMesh into a VectorSink, and compares the result with an ExpectedBytes built field by
 * field in little-endian order. The flat layout repeats, for every face, a normal, three position
 * indices and per-corner colour, coordinate and normal. The indexed layout instead welds equal
 * corners into a vertex list followed by 32-bit indices. MeshGeometryProblem is checked through
 * the messages it returns, and WeldCorners against the vertex limit.
 */
#include "exporter/mesh_file.h"

#include "exporter/tests/mesh_test_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <sys/mman.h>

namespace {

// Writes the flat layout with the sphere FitBoundingSphere fits around the positions, which is the
// same sphere the expected headers hold.
std::vector<std::uint8_t> Flat(const MeshGeometry& mesh)
{
    VectorSink out;
    WriteFlatMesh(mesh, FitBoundingSphere(mesh.positions), out);
    return out.bytes();
}

// Welds corners first, because the indexed writer takes the welded vertices and indices; every
// mesh passed here is expected to weld within the vertex limit.
std::vector<std::uint8_t> Indexed(const MeshGeometry& mesh)
{
    VectorSink out;
    const std::optional<WeldedCorners> corners = WeldCorners(mesh);
    EXPECT_TRUE(corners.has_value());
    WriteIndexedMesh(mesh, FitBoundingSphere(mesh.positions), *corners, out);
    return out.bytes();
}

}  // namespace

TEST(MeshFile, FlatCubeByteForByte)
{
    const CubeMesh cube;
    ExpectedBytes expected;
    // The first word holds the face count, 12, in its low 24 bits, with the layout tag 0x01 for
    // flat above them; the position count, 8, follows.
    expected.U32(12 + 0x01000000).U32(8);
    // The sphere fitted to the unit cube is centred at its middle, with radius sqrt(0.75), about
    // 0.866, the distance to each corner.
    expected.F32s({0.5f, 0.5f, 0.5f}).F32(std::sqrt(0.75f));
    for (const Float3& p : cube.positions)
        expected.F32s({p.x, p.y, p.z});
    // Each face takes 132 bytes: a 12-byte face normal, three 4-byte position indices, three
    // 16-byte colours, three 8-byte texture coordinates and three 12-byte corner normals.
    for (std::size_t face = 0; face < 12; ++face) {
        const Float3& n = cube.face_normals[face];
        expected.F32s({n.x, n.y, n.z});
        for (const std::int32_t i : cube.faces[face].corner)
            expected.U32(static_cast<std::uint32_t>(i));
        for (int corner = 0; corner < 3; ++corner)
            expected.F32s({0.25f, 0.5f, 0.75f, 1.0f});
        for (const std::int32_t t : cube.uv_faces[face].corner)
            expected.F32s({cube.uvs[t].x, cube.uvs[t].y});
        for (const std::int32_t i : cube.faces[face].corner)
            expected.F32s({cube.normals[i].x, cube.normals[i].y, cube.normals[i].z});
    }
    const std::vector<std::uint8_t> bytes = Flat(cube.Geometry());
    // 24 header bytes, plus 8 positions of 12 bytes, plus 12 faces of 132 bytes, make 1704.
    EXPECT_EQ(bytes.size(), 1704u);
    EXPECT_EQ(bytes, expected.bytes());
}

// Without colours every corner is white; without mapping the coordinates are zero, in both
// layouts.
TEST(MeshFile, MissingColoursAndMappingInBothLayouts)
{
    const CubeMesh cube;
    MeshGeometry bare = cube.Geometry();
    bare.colours = {};
    bare.colour_faces = {};
    bare.texture_coordinates = {};
    bare.texture_faces = {};

    // Dropping colours and mapping leaves the flat size unchanged, because every corner still gets
    // a colour and a coordinate.
    const std::vector<std::uint8_t> flat = Flat(bare);
    ASSERT_EQ(flat.size(), 1704u);
    // Skips the 24-byte header and the 96 bytes of positions; the further 24 bytes below pass over
    // the face normal and its three indices to reach the colours.
    const std::size_t first_face = 24 + 8 * 12;
    ExpectedBytes corners;
    for (int corner = 0; corner < 3; ++corner)
        corners.F32s({1, 1, 1, 1});
    for (int corner = 0; corner < 3; ++corner)
        corners.F32s({0, 0});
    EXPECT_EQ(std::vector<std::uint8_t>(flat.begin() + first_face + 24, flat.begin() + first_face + 24 + 72),
              corners.bytes());

    // The corner vertex is only the position then: the cube welds to its 8 corners.
    const std::vector<std::uint8_t> indexed = Indexed(bare);
    // The indexed file is 24 header bytes, 8 vertices of 36 bytes (position, colour and
    // coordinate, with no normal) and 36 indices of 4 bytes.
    ASSERT_EQ(indexed.size(), 24u + 8 * 36 + 36 * 4);
    ExpectedBytes first_vertex;
    first_vertex.F32s({0, 0, 0}).F32s({1, 1, 1, 1}).F32s({0, 0});
    // Bytes 24 to 60 are the first vertex, which is cube position 0, the first corner of face 0.
    EXPECT_EQ(std::vector<std::uint8_t>(indexed.begin() + 24, indexed.begin() + 60), first_vertex.bytes());
}

// Corners weld by their exact bytes, in order of first use: an equal texture coordinate stored
// twice still welds, the same position with another coordinate does not.
TEST(MeshFile, IndexedByteForByte)
{
    const std::vector<Float3> positions{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 1}};
    const std::vector<IndexTriple> faces{{{0, 1, 2}}, {{0, 2, 3}}, {{3, 2, 1}}};
    const std::vector<Float2> uvs{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {0.5f, 0.5f}};
    // Coordinate 4 repeats the bytes of coordinate 0, while coordinate 5 is new, so the welding
    // below meets both cases.
    const std::vector<IndexTriple> uv_faces{{{0, 1, 2}}, {{4, 2, 3}}, {{5, 2, 1}}};
    const std::vector<Float4> colours{{0.1f, 0.2f, 0.3f, 1.0f}, {0.4f, 0.5f, 0.6f, 1.0f}};
    const std::vector<IndexTriple> colour_faces{{{0, 0, 1}}, {{0, 1, 1}}, {{1, 1, 0}}};
    const MeshGeometry mesh{.positions = positions,
                            .faces = faces,
                            .texture_coordinates = uvs,
                            .texture_faces = uv_faces,
                            .colours = colours,
                            .colour_faces = colour_faces};

    const BoundingSphere sphere = FitBoundingSphere(positions);
    ExpectedBytes expected;
    // Tag 0x02 marks the indexed layout, and 3 is the face count.
    expected.U32(3 + 0x02000000).F32s({sphere.centre.x, sphere.centre.y, sphere.centre.z}).F32(sphere.radius);
    // Nine corners weld to five vertices: face 1's first corner uses coordinate 4, equal to
    // coordinate 0, so it reuses vertex 0; face 2's first corner, position 3 with coordinate 5,
    // becomes vertex 4.
    expected.U32(5);
    expected.F32s({0, 0, 0, 0.1f, 0.2f, 0.3f, 1, 0, 0});
    expected.F32s({2, 0, 0, 0.1f, 0.2f, 0.3f, 1, 1, 0});
    expected.F32s({2, 2, 0, 0.4f, 0.5f, 0.6f, 1, 1, 1});
    expected.F32s({0, 2, 1, 0.4f, 0.5f, 0.6f, 1, 0, 1});
    expected.F32s({0, 2, 1, 0.4f, 0.5f, 0.6f, 1, 0.5f, 0.5f});
    // Traced: face 0 adds vertices 0, 1, 2; face 1 gives 0, 2, 3; face 2 adds 4, then reuses 2,
    // and reuses 1 because position 1 with coordinate 1 and colour 0 already exists.
    for (const std::uint32_t index : {0u, 1u, 2u, 0u, 2u, 3u, 4u, 2u, 1u})
        expected.U32(index);
    EXPECT_EQ(Indexed(mesh), expected.bytes());
}

TEST(MeshFile, GeometryProblems)
{
    const CubeMesh cube;
    // Index 8 is one past the cube's eight positions.
    const std::vector<IndexTriple> bad_position{{{0, 8, 1}}};
    const std::vector<IndexTriple> negative{{{0, -1, 1}}};
    const std::vector<IndexTriple> short_list(11);
    struct Case {
        std::string name;
        MeshGeometry mesh;
        MeshLayout layout;
        std::string problem;  // empty: none
    };
    std::vector<Case> cases;
    // Each case starts from a fresh cube and applies one change, the lambdas chaining assignments
    // with the comma operator. Spans cut to one face keep the face, texture, normal and colour
    // triple counts equal, so only the intended problem remains.
    auto with = [&](std::string name, MeshLayout layout, std::string problem, auto change) {
        MeshGeometry mesh = cube.Geometry();
        change(mesh);
        cases.push_back({std::move(name), mesh, layout, std::move(problem)});
    };
    with("the cube", MeshLayout::kFlat, "", [](MeshGeometry&) {});
    // The flat layout checks normal triples too, so normal_faces is cut along with the faces.
    with("a position past the end", MeshLayout::kFlat, "face 0 uses position 8, but there are 8",
         [&](MeshGeometry& m) { m.faces = std::span(bad_position).first(1), m.normal_faces = m.faces,
                                 m.texture_faces = m.texture_faces.first(1), m.colour_faces = m.colour_faces.first(1); });
    with("a negative texture index", MeshLayout::kIndexed, "face 0 uses texture coordinate -1, but there are 4",
         [&](MeshGeometry& m) { m.faces = m.faces.first(1), m.texture_faces = negative, m.colour_faces = m.colour_faces.first(1); });
    with("a colour triple missing", MeshLayout::kIndexed, "it has 12 faces but 11 triples of colour",
         [&](MeshGeometry& m) { m.colour_faces = m.colour_faces.first(11); });
    with("normals missing in the flat layout", MeshLayout::kFlat, "it has 12 faces but 0 triples of normal",
         [&](MeshGeometry& m) { m.normal_faces = {}; });
    // The indexed layout stores no normals, so their absence is not a problem there.
    with("normals missing in the indexed layout", MeshLayout::kIndexed, "",
         [&](MeshGeometry& m) { m.normals = {}, m.normal_faces = {}; });
    // Without texture coordinates the texture triple count is not compared with the face count, so
    // 11 triples against 12 faces pass.
    with("texture triples ignored without coordinates", MeshLayout::kFlat, "",
         [&](MeshGeometry& m) { m.texture_coordinates = {}, m.texture_faces = short_list; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> problem = MeshGeometryProblem(c.mesh, c.layout);
        // An empty expected problem means the geometry is accepted.
        EXPECT_EQ(problem.value_or(""), c.problem);
    }
}

// A face count beyond the header's 24 bits is refused before a single face is looked at, so
// the faces can be untouched (unbacked) memory here.
TEST(MeshFile, FaceCountBeyondTheHeader)
{
    // One face more than kMaxMeshFaces, which the expected message shows is 16777215, the largest
    // 24-bit count.
    const std::size_t count = std::size_t{kMaxMeshFaces} + 1;
    const std::size_t size = count * sizeof(IndexTriple);
    // Read-only anonymous pages with MAP_NORESERVE give the face array an address range without
    // committing memory for it.
    void* memory = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    const Float3 point{};
    // A single position keeps the geometry otherwise minimal; only the face count matters.
    MeshGeometry mesh{.positions = std::span(&point, 1),
                      .faces = std::span(static_cast<const IndexTriple*>(memory), count)};
    EXPECT_EQ(MeshGeometryProblem(mesh, MeshLayout::kIndexed).value_or(""),
              "its 16777216 faces do not fit the mesh header, which counts at most 16777215");
    ::munmap(memory, size);
}

TEST(MeshFile, IndexedVertexLimit)
{
    // Both counts are checked against kMaxIndexedVertices rather than a fixed answer: the first
    // clamps the last corner onto an earlier index, the second leaves every corner distinct.
    for (const std::size_t distinct : {std::size_t{20000}, std::size_t{20001}}) {
        SCOPED_TRACE(distinct);
        std::vector<Float3> positions(20001);
        for (std::size_t i = 0; i < positions.size(); ++i)
            positions[i] = {float(i), 0, 0};
        // 6667 faces give 20001 corners, indices 0 through 20000, each clamped to distinct - 1;
        // for 20000, the last corner repeats index 19999.
        std::vector<IndexTriple> faces(6667);
        for (std::size_t f = 0; f < faces.size(); ++f)
            for (int c = 0; c < 3; ++c)
                faces[f].corner[c] = static_cast<std::int32_t>(std::min(3 * f + c, distinct - 1));
        const MeshGeometry mesh{.positions = positions, .faces = faces};
        const std::optional<WeldedCorners> welded = WeldCorners(mesh);
        // Welding returns nullopt once the distinct vertices exceed the limit.
        EXPECT_EQ(welded.has_value(), distinct <= kMaxIndexedVertices);
        if (welded) {
            // Each corner here is a position only, so the vertex count equals the number of
            // distinct indices.
            EXPECT_EQ(welded->vertex_count, distinct);
        }
    }
}
