/*
 * Converts ZORO collision files between byte spans and ZoroFile. Writing goes through ByteWriter,
 * which appends fields little-endian into a vector reserved to EncodedSize. Reading takes two
 * passes with ByteReader. First, Scanner checks each count and section length in file order, fills
 * a ZoroSummary and stops at the first damage. Only when it finds none does DecodeBodies build the
 * ZoroFile, checking vertex indices and trailing bytes. ByteReader asserts rather than checks
 * bounds, so DecodeBodies depends on the scan having passed the same bytes first.
 */
#include "zoro/zoro_file.h"

#include <bit>
#include <cassert>
#include <cstring>
#include <string_view>

namespace zoro {
namespace {

// EncodedSize and the scanner compute offsets from these sizes, so they must match what ByteWriter
// emits and ByteReader consumes.
constexpr std::size_t kCountSize = 4;
constexpr std::size_t kVertexSize = 12;
constexpr std::size_t kPolygonHeaderSize = 16;  // normal and vertex count
constexpr std::size_t kIndexSize = 4;
constexpr std::size_t kEdgePairSize = 8;
constexpr std::size_t kEdgeNormalSize = 12;

// ---------------------------------------------------------------------------------------
// Writing

class ByteWriter {
public:
    // The capacity comes from EncodedSize, so reserving it up front means the appends never
    // reallocate.
    explicit ByteWriter(std::size_t capacity) { bytes_.reserve(capacity); }

    // Shifting out the low byte first gives little-endian output on any host.
    void U32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(std::uint8_t(value >> shift));
    }
    void I32(std::int32_t value) { U32(std::uint32_t(value)); }
    // bit_cast writes the float's exact 32-bit pattern, including negative zero and NaN payloads.
    void F32(float value) { U32(std::bit_cast<std::uint32_t>(value)); }
    void Vec(const Vec3& v) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Raw(std::span<const std::uint8_t> raw) { bytes_.insert(bytes_.end(), raw.begin(), raw.end()); }
    // Counts are stored as i32, so the size must not exceed INT32_MAX; the assert checks this only
    // in builds with assertions enabled.
    void Count(std::size_t count) {
        assert(count <= std::size_t(INT32_MAX));
        I32(std::int32_t(count));
    }
    // Moves the bytes out and leaves the writer's vector moved-from, so call it once, after the
    // last write.
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// The field order here defines the 32-byte physical block, and ReadPhysical must read the fields
// in the same order.
void WritePhysical(ByteWriter& out, const PhysicalBlock& block) {
    out.F32(block.mass);
    out.Vec(block.inertial_length);
    out.F32(block.restitution);
    out.Vec(block.center_of_mass);
}

// ---------------------------------------------------------------------------------------
// Reading

// A cursor over untrusted bytes. Every read is preceded by a length check, so a failed
// check is the only way to learn that the bytes are short.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t Offset() const { return offset_; }
    std::size_t Remaining() const { return bytes_.size() - offset_; }
    // Comparing against Remaining() instead of computing offset + size cannot overflow, even for
    // huge sizes.
    bool Has(std::size_t size) const { return size <= Remaining(); }

    // Callers must check Has(4) first, because the assert is the only guard. The bytes are
    // assembled least significant first, independent of host order.
    std::uint32_t U32() {
        assert(Has(4));
        const std::uint8_t* p = bytes_.data() + offset_;
        offset_ += 4;
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
    }
    // Conversion from uint32 is modular in C++20, so a stored 0xffffffff comes back as -1; this is
    // how negative counts become visible.
    std::int32_t I32() { return std::int32_t(U32()); }
    float F32() { return std::bit_cast<float>(U32()); }
    Vec3 Vec() {
        Vec3 v;
        v.x = F32();
        v.y = F32();
        v.z = F32();
        return v;
    }
    // Returns a view into the caller's bytes, not a copy, so it is valid only as long as that
    // storage lives.
    std::span<const std::uint8_t> Raw(std::size_t size) {
        assert(Has(size));
        auto raw = bytes_.subspan(offset_, size);
        offset_ += size;
        return raw;
    }
    void Skip(std::size_t size) { Raw(size); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

PhysicalBlock ReadPhysical(ByteReader& in) {
    PhysicalBlock block;
    block.mass = in.F32();
    block.inertial_length = in.Vec();
    block.restitution = in.F32();
    block.center_of_mass = in.Vec();
    return block;
}

BoundingBox ReadBox(ByteReader& in) {
    BoundingBox box;
    box.center = in.Vec();
    box.half_extents = in.Vec();
    return box;
}

// Reports a section cut short, using the cursor's current offset and remaining count. For a
// 20-byte input, the physical block gives "needs 32 bytes at byte 0 but only 20 remain".
std::string ShortBy(std::string_view what, std::size_t needed, const ByteReader& in) {
    return "the file ends inside the " + std::string(what) + ": it needs " + std::to_string(needed) +
           " bytes at byte " + std::to_string(in.Offset()) + " but only " +
           std::to_string(in.Remaining()) + " remain";
}

// Walks the sections in file order, skipping bodies; fills `summary` as far as the bytes
// are sound and names the first damage.
class Scanner {
public:
    Scanner(std::span<const std::uint8_t> bytes, ZoroSummary& summary) : in_(bytes), summary_(summary) {}

    // Each read is preceded by Need, Count or Section, so a failure returns before a ByteReader
    // assert could fire. polygon_count is assigned only after every polygon has been skipped, so
    // damage inside a polygon leaves it unset. Pairs and normals are both E records long, so edges
    // are handled as one section of 20 bytes per edge.
    void Run() {
        if (!Need("physical block", kPhysicalBlockSize)) return;
        summary_.physical = ReadPhysical(in_);
        if (!Need("bounding box", kBoundingBoxSize)) return;
        summary_.box = ReadBox(in_);
        if (!Section("sphere count", "spheres", kSphereRecordSize, summary_.sphere_count)) return;
        if (!Section("vertex count", "vertices", kVertexSize, summary_.vertex_count)) return;
        std::int32_t polygons = 0;
        if (!Count("polygon count", polygons)) return;
        for (std::int32_t k = 0; k < polygons; ++k)
            if (!SkipPolygon(k)) return;
        summary_.polygon_count = polygons;
        Section("edge count", "edges", kEdgePairSize + kEdgeNormalSize, summary_.edge_count);
    }

private:
    // Stores the damage and returns false so callers can write `Has(...) || Fail(...)`. Run
    // returns at the first false, so only the first damage is kept.
    bool Fail(std::string damage) {
        summary_.damage = std::move(damage);
        return false;
    }

    bool Need(std::string_view what, std::size_t size) {
        return in_.Has(size) || Fail(ShortBy(what, size, in_));
    }

    bool Count(std::string_view name, std::int32_t& count) {
        if (!Need(name, kCountSize)) return false;
        // The offset is taken before the read so the message names the count's own byte, e.g. 56
        // for the sphere count.
        const std::size_t at = in_.Offset();
        count = in_.I32();
        if (count < 0)
            return Fail("the " + std::string(name) + " at byte " + std::to_string(at) + " is negative (" +
                        std::to_string(count) + ")");
        return true;
    }

    // A count followed by `count` records of `record_size` bytes.
    bool Section(std::string_view count_name, std::string_view records, std::size_t record_size,
                 std::optional<std::int32_t>& result) {
        std::int32_t count = 0;
        if (!Count(count_name, count)) return false;
        // Computed in 64 bits so the product cannot wrap: INT32_MAX × 20 still fits, and count is
        // already known to be non-negative.
        const std::uint64_t needed = std::uint64_t(count) * record_size;
        if (needed > in_.Remaining())
            return Fail("the " + std::string(count_name) + " " + std::to_string(count) + " needs " +
                        std::to_string(needed) + " bytes of " + std::string(records) + " at byte " +
                        std::to_string(in_.Offset()) + " but only " + std::to_string(in_.Remaining()) +
                        " remain");
        in_.Skip(std::size_t(needed));
        result = count;
        return true;
    }

    // Skips the 12-byte normal unread, then range-checks n before using it as a length. The range
    // check also bounds n × 4 to at most 32 bytes.
    bool SkipPolygon(std::int32_t k) {
        const std::string name = "polygon " + std::to_string(k);
        if (!Need(name, kPolygonHeaderSize)) return false;
        in_.Skip(12);
        const std::size_t at = in_.Offset();
        const std::int32_t n = in_.I32();
        if (n < kMinPolygonVertices || n > kMaxPolygonVertices)
            return Fail(name + " has a vertex count of " + std::to_string(n) + " at byte " + std::to_string(at) +
                        "; a polygon has 3 to 8 vertices");
        if (!Need(name, std::size_t(n) * kIndexSize)) return false;
        in_.Skip(std::size_t(n) * kIndexSize);
        return true;
    }

    ByteReader in_;
    ZoroSummary& summary_;
};

// Second pass of the strict reader over bytes the scanner found sound.
std::string DecodeBodies(std::span<const std::uint8_t> bytes, ZoroFile& file) {
    // These reads skip the Has checks because ReadZoro calls this only after the scan accepted
    // every count and length. Each resize below is therefore bounded by what the remaining bytes
    // can hold.
    ByteReader in(bytes);
    file.physical = ReadPhysical(in);
    file.box = ReadBox(in);
    file.spheres.resize(std::size_t(in.I32()));
    // Sphere records are copied as raw bytes, so reading and rewriting a file keeps them
    // unchanged.
    for (auto& sphere : file.spheres) std::memcpy(sphere.data(), in.Raw(kSphereRecordSize).data(), kSphereRecordSize);
    file.vertices.resize(std::size_t(in.I32()));
    for (auto& vertex : file.vertices) vertex = in.Vec();

    const std::int32_t vertex_count = std::int32_t(file.vertices.size());
    // Valid indices are 0 to vertex_count − 1; with 5 vertices, both 5 and −1 fail.
    auto bad_index = [&](std::int32_t index) { return index < 0 || index >= vertex_count; };
    auto index_error = [&](const std::string& where, std::int32_t index) {
        return where + " names vertex " + std::to_string(index) + " but the file has " +
               std::to_string(vertex_count) + " vertices";
    };

    file.polygons.resize(std::size_t(in.I32()));
    for (std::size_t k = 0; k < file.polygons.size(); ++k) {
        Polygon& polygon = file.polygons[k];
        polygon.normal = in.Vec();
        polygon.indices.resize(std::size_t(in.I32()));
        for (auto& index : polygon.indices) {
            const std::size_t at = in.Offset();
            index = in.I32();
            if (bad_index(index)) return index_error("polygon " + std::to_string(k) + " at byte " + std::to_string(at), index);
        }
    }

    file.edges.resize(std::size_t(in.I32()));
    for (std::size_t k = 0; k < file.edges.size(); ++k) {
        Edge& edge = file.edges[k];
        // The offset is taken before reading a, so a bad b in edge 2 at byte 244 is reported at
        // byte 240.
        const std::size_t at = in.Offset();
        edge.a = in.I32();
        edge.b = in.I32();
        for (std::int32_t index : {edge.a, edge.b})
            if (bad_index(index)) return index_error("edge " + std::to_string(k) + " at byte " + std::to_string(at), index);
    }
    // Normals are read in a second loop because the file stores all E pairs before all E normals.
    for (auto& edge : file.edges) edge.normal = in.Vec();

    // Only this pass rejects trailing bytes; the scan ignores them.
    if (in.Remaining() != 0)
        return std::to_string(in.Remaining()) + " unexpected bytes follow the edge normals at byte " +
               std::to_string(in.Offset());
    // An empty string means success. Any earlier return leaves file partly filled, and ReadZoro
    // drops it.
    return {};
}

}  // namespace

// The four counts are a fixed 16 bytes, and each polygon adds 16 plus 4 per index. For
// SingleTriangle: 72 + 3 × 12 + (16 + 3 × 4) + 3 × 20 = 196.
std::size_t EncodedSize(const ZoroFile& file) {
    std::size_t size = kPhysicalBlockSize + kBoundingBoxSize + 4 * kCountSize;
    size += file.spheres.size() * kSphereRecordSize + file.vertices.size() * kVertexSize;
    for (const Polygon& polygon : file.polygons) size += kPolygonHeaderSize + polygon.indices.size() * kIndexSize;
    size += file.edges.size() * (kEdgePairSize + kEdgeNormalSize);
    return size;
}

std::vector<std::uint8_t> WriteZoro(const ZoroFile& file) {
    ByteWriter out(EncodedSize(file));
    WritePhysical(out, file.physical);
    out.Vec(file.box.center);
    out.Vec(file.box.half_extents);
    out.Count(file.spheres.size());
    for (const SphereRecord& sphere : file.spheres) out.Raw(sphere);
    out.Count(file.vertices.size());
    for (const Vec3& vertex : file.vertices) out.Vec(vertex);
    out.Count(file.polygons.size());
    for (const Polygon& polygon : file.polygons) {
        // A polygon with fewer than 3 or more than 8 indices would produce bytes the scanner
        // rejects, so the writer asserts here.
        assert(polygon.indices.size() >= std::size_t(kMinPolygonVertices) &&
               polygon.indices.size() <= std::size_t(kMaxPolygonVertices));
        out.Vec(polygon.normal);
        out.Count(polygon.indices.size());
        for (std::int32_t index : polygon.indices) out.I32(index);
    }
    out.Count(file.edges.size());
    for (const Edge& edge : file.edges) {
        out.I32(edge.a);
        out.I32(edge.b);
    }
    // All pairs are written first, then all normals, in the same edge order; DecodeBodies reads
    // them back this way.
    for (const Edge& edge : file.edges) out.Vec(edge.normal);
    return out.Take();
}

// Uses the same writer path as WriteZoro, so these bytes equal that file's first 32; they are then
// copied into a fixed array.
std::array<std::uint8_t, kPhysicalBlockSize> EncodePhysicalBlock(const PhysicalBlock& block) {
    ByteWriter out(kPhysicalBlockSize);
    WritePhysical(out, block);
    const std::vector<std::uint8_t> bytes = out.Take();
    std::array<std::uint8_t, kPhysicalBlockSize> encoded{};
    std::memcpy(encoded.data(), bytes.data(), kPhysicalBlockSize);
    return encoded;
}

std::optional<PhysicalBlock> DecodePhysicalBlock(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    // Anything past the first 32 bytes is ignored.
    if (!in.Has(kPhysicalBlockSize)) return std::nullopt;
    return ReadPhysical(in);
}

ZoroSummary ScanZoro(std::span<const std::uint8_t> bytes) {
    ZoroSummary summary;
    Scanner(bytes, summary).Run();
    return summary;
}

ReadResult ReadZoro(std::span<const std::uint8_t> bytes) {
    ReadResult result;
    const ZoroSummary summary = ScanZoro(bytes);
    if (!summary.IsWhole()) {
        // Damage found by the scan is passed through unchanged, so a count or length error reads
        // the same from ScanZoro and ReadZoro.
        result.error = summary.damage;
        return result;
    }
    ZoroFile file;
    result.error = DecodeBodies(bytes, file);
    // file is set only on success, so a result never carries both a file and an error.
    if (result.error.empty()) result.file = std::move(file);
    return result;
}

}  // namespace zoro
