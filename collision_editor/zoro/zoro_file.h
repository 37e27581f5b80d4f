// ZORO collision files: the collision shape and physical constants of one object.
//
// A ZORO file has no signature and no version; it is eleven sections in a fixed order, all
// little-endian, with no padding (f32 = IEEE float, i32 = signed 32-bit integer):
//
//   physical block      32 bytes   8 x f32: mass, inertial length X Y Z, coefficient of
//                                  restitution, centre of mass X Y Z
//   bounding box        24 bytes   6 x f32: centre X Y Z, half extents X Y Z
//   sphere count S       4 bytes   i32
//   spheres          S x 16 bytes  opaque records (the exporter writes S = 0)
//   vertex count V       4 bytes   i32
//   vertices         V x 12 bytes  3 x f32 each
//   polygon count P      4 bytes   i32
//   polygons          variable     per polygon: unit normal 3 x f32, i32 n (3..8), n x i32 index
//   edge count E         4 bytes   i32
//   edge vertex pairs E x 8 bytes  2 x i32 each
//   edge normals     E x 12 bytes  3 x f32 each, in the same order as the pairs
//
// Everything here works on bytes in memory; callers do their own file input and output.
// Readers never read past the span they are given, whatever its content, and never allocate
// more than the bytes that remain could describe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zoro {

inline constexpr std::size_t kPhysicalBlockSize = 32;
inline constexpr std::size_t kBoundingBoxSize = 24;
inline constexpr std::size_t kSphereRecordSize = 16;
inline constexpr int kMinPolygonVertices = 3;
inline constexpr int kMaxPolygonVertices = 8;

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

// The only section the collision property editor changes.
struct PhysicalBlock {
    float mass = 0;
    Vec3 inertial_length;  // width, height and depth of the object
    float restitution = 0;  // bounciness
    Vec3 center_of_mass;
    friend bool operator==(const PhysicalBlock&, const PhysicalBlock&) = default;
};

struct BoundingBox {
    Vec3 center;
    Vec3 half_extents;  // half the box size on each axis
    friend bool operator==(const BoundingBox&, const BoundingBox&) = default;
};

// No program of this toolchain writes or interprets sphere records; they are kept as raw
// bytes so that a file read and written again keeps them exactly.
using SphereRecord = std::array<std::uint8_t, kSphereRecordSize>;

struct Polygon {
    Vec3 normal;
    std::vector<std::int32_t> indices;  // 3..8 vertex indices, in winding order
    friend bool operator==(const Polygon&, const Polygon&) = default;
};

struct Edge {
    std::int32_t a = 0, b = 0;  // vertex indices; an undirected edge is listed once
    Vec3 normal;
    friend bool operator==(const Edge&, const Edge&) = default;
};

struct ZoroFile {
    PhysicalBlock physical;
    BoundingBox box;
    std::vector<SphereRecord> spheres;
    std::vector<Vec3> vertices;
    std::vector<Polygon> polygons;
    std::vector<Edge> edges;
    friend bool operator==(const ZoroFile&, const ZoroFile&) = default;
};

// Exact file length of `file` once written.
std::size_t EncodedSize(const ZoroFile& file);

// Writes the eleven sections in order. Every polygon must have 3 to 8 indices (a caller bug
// otherwise: asserted, and never silently cut).
std::vector<std::uint8_t> WriteZoro(const ZoroFile& file);

// The 32 bytes of the physical block, for rewriting it in place.
std::array<std::uint8_t, kPhysicalBlockSize> EncodePhysicalBlock(const PhysicalBlock& block);

// Decodes the physical block from the first 32 bytes; nullopt when fewer are given.
std::optional<PhysicalBlock> DecodePhysicalBlock(std::span<const std::uint8_t> bytes);

struct ReadResult {
    std::optional<ZoroFile> file;  // set exactly when `error` is empty
    std::string error;             // one sentence naming the section and byte offset
};

// Strict reader: every count must be non-negative and fit in the bytes that remain, every
// polygon has 3 to 8 vertices, every index names an existing vertex, and nothing follows the
// edge normals.
ReadResult ReadZoro(std::span<const std::uint8_t> bytes);

// What the collision property editor shows: the physical block, the bounding box and the four
// counts, read in file order while skipping the bodies. A value is set only when it and the
// section it counts lie wholly inside the bytes; the scan stops at the first damage and
// `damage` says what and where. Bytes after the edge normals are ignored.
struct ZoroSummary {
    std::optional<PhysicalBlock> physical;
    std::optional<BoundingBox> box;
    std::optional<std::int32_t> sphere_count;
    std::optional<std::int32_t> vertex_count;
    std::optional<std::int32_t> polygon_count;
    std::optional<std::int32_t> edge_count;
    std::string damage;  // empty when the file is whole
    bool IsWhole() const { return damage.empty(); }
};

ZoroSummary ScanZoro(std::span<const std::uint8_t> bytes);

}  // namespace zoro
