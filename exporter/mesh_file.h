// The mesh file (".mshs"): the byte layouts of one mesh, written from plain arrays.
//
//   MeshGeometry cube{.positions = points, .faces = triangles, ...};
//   if (std::optional<std::string> problem = MeshGeometryProblem(cube, MeshLayout::kFlat))
//       ...refuse the mesh, saying *problem...
//   VectorSink bytes;
//   WriteFlatMesh(cube, FitBoundingSphere(cube.positions), bytes);
//
// All meshes of an export go into one file, back to back, each complete from its header on.
// Everything is little-endian with no padding. The first word of a mesh packs the layout and
// the face count: F + layout * 0x01000000, so the count has 24 bits.
//
// Flat layout (1; Car and Dingable exports):
//   u32 header, u32 V, f32 x 3 sphere centre, f32 sphere radius, V x 3 f32 positions, then per
//   face a 132-byte record: f32 x 3 face normal (FaceNormal of its three positions, zero for a
//   face of no area), u32 x 3 position indices, per corner 4 f32 colour (blue, green, red,
//   alpha; 1, 1, 1, 1 without colours), per corner 2 f32 texture coordinates (zero without
//   mapping), per corner 3 f32 normal.
// Indexed layout (2; Level exports):
//   u32 header, f32 x 3 sphere centre, f32 sphere radius, u32 D, D corner vertices of 36 bytes
//   in order of first use, then per face 3 u32 vertex indices. A corner vertex is the corner's
//   position (3 f32), colour (4 f32, as above) and texture coordinates (2 f32, (0, 0) without
//   mapping); corners with byte-identical vertices share one. The game holds at most 20,000
//   vertices per indexed mesh.
#pragma once

#include "exporter/bounding_sphere.h"
#include "exporter/geometry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class MeshLayout : std::uint32_t {
    kFlat = 1,
    kIndexed = 2,
};

inline constexpr std::uint32_t kMaxMeshFaces = 0x00FFFFFF;  // the header's 24-bit count
inline constexpr std::uint32_t kMaxIndexedVertices = 20000;
inline constexpr std::size_t kFlatFaceRecordSize = 132;
inline constexpr std::size_t kCornerVertexSize = 36;

// One mesh as the scene walk copies it out of the host: arrays owned by the caller. A list
// without entries is absent: no texture coordinates means no mapping, no colours means white.
struct MeshGeometry {
    std::span<const Float3> positions = {};
    std::span<const IndexTriple> faces = {};  // position triples, one per triangle
    std::span<const Float2> texture_coordinates = {};  // u and 1 - v
    std::span<const IndexTriple> texture_faces = {};   // one per face when there are coordinates
    std::span<const Float4> colours = {};              // blue, green, red, alpha
    std::span<const IndexTriple> colour_faces = {};    // one per face when there are colours
    std::span<const Float3> normals = {};              // one unit normal per position
    std::span<const IndexTriple> normal_faces = {};    // one per face; the flat layout needs them
};

// Why the geometry cannot be written in `layout`, as a phrase for a message ("face 3 uses
// position 9, but there are 8"), or nothing when it can: too many faces for the header, a list
// of face triples that does not have one triple per face, or an index outside its list.
// The indexed layout's vertex limit is found by WeldCorners.
std::optional<std::string> MeshGeometryProblem(const MeshGeometry& mesh, MeshLayout layout);

// Where mesh bytes go.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Append(std::span<const std::uint8_t> bytes) = 0;
};

class VectorSink : public ByteSink {
public:
    void Append(std::span<const std::uint8_t> bytes) override
    {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// The corner vertices of an indexed mesh: D distinct 36-byte records and one index per corner.
struct WeldedCorners {
    std::vector<std::uint8_t> vertices;  // vertex_count records back to back
    std::uint32_t vertex_count = 0;
    std::vector<std::uint32_t> indices;  // 3 per face
};

// Welds the corners of a mesh that has no MeshGeometryProblem. Nothing when the corners make
// more than kMaxIndexedVertices distinct vertices. Each corner is looked up once.
std::optional<WeldedCorners> WeldCorners(const MeshGeometry& mesh);

// The corner vertex of corner `corner` (0..2) of face `face`.
std::array<std::uint8_t, kCornerVertexSize> CornerVertex(const MeshGeometry& mesh, std::size_t face,
                                                         int corner);

// Where a mesh's bounding sphere (centre, then radius: 16 bytes) lies from the start of the
// mesh, and those bytes, so a sphere fitted later can be put in place (exporter/sphere_queue.h).
inline constexpr std::size_t kSphereSize = 16;
std::size_t SphereOffset(MeshLayout layout);
std::array<std::uint8_t, kSphereSize> SphereBytes(const BoundingSphere& sphere);

// Write one mesh in its layout. The geometry must have no MeshGeometryProblem for it.
void WriteFlatMesh(const MeshGeometry& mesh, const BoundingSphere& sphere, ByteSink& out);
void WriteIndexedMesh(const MeshGeometry& mesh, const BoundingSphere& sphere,
                      const WeldedCorners& corners, ByteSink& out);
