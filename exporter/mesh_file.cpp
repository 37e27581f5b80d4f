// [SECTION] Little-endian fields
// [SECTION] Checking the geometry
// [SECTION] Corner vertices
// [SECTION] The two layouts
#include "exporter/mesh_file.h"

#include "exporter/unique_table.h"

#include <bit>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// [SECTION] Little-endian fields
// ---------------------------------------------------------------------------------------------

namespace {

// Fills a fixed run of bytes field by field.
class FieldWriter {
public:
    // No bounds are checked; the caller must provide room for every field it writes, usually
    // through BlockedOutput::Take.
    explicit FieldWriter(std::uint8_t* out) : out_(out) {}

    // Writes little-endian on any host: 0x01000005 becomes the bytes 05 00 00 01.
    void U32(std::uint32_t value)
    {
        out_[0] = static_cast<std::uint8_t>(value);
        out_[1] = static_cast<std::uint8_t>(value >> 8);
        out_[2] = static_cast<std::uint8_t>(value >> 16);
        out_[3] = static_cast<std::uint8_t>(value >> 24);
        out_ += 4;
    }
    // The float's raw bits are stored, so -0.0 and 0.0 produce different bytes.
    void F32(float value) { U32(std::bit_cast<std::uint32_t>(value)); }
    void Point(const Float3& p)
    {
        F32(p.x);
        F32(p.y);
        F32(p.z);
    }
    void Colour(const Float4& c)
    {
        F32(c.x);
        F32(c.y);
        F32(c.z);
        F32(c.w);
    }
    void Pair(const Float2& uv)
    {
        F32(uv.x);
        F32(uv.y);
    }

private:
    std::uint8_t* out_;
};

// Gathers fields into blocks of about a mebibyte before handing them on, so a mesh of millions
// of faces goes out in few large writes.
class BlockedOutput {
public:
    explicit BlockedOutput(ByteSink& sink) : sink_(sink) { block_.reserve(kBlockSize); }

    // Room for `size` more bytes, to be filled through a FieldWriter.
    std::uint8_t* Take(std::size_t size)
    {
        // The block is flushed when a request would take it past 1 MiB. A single request larger
        // than the block still fits, because the vector grows. The returned pointer stays valid
        // only until the next Take.
        if (block_.size() + size > kBlockSize)
            Flush();
        const std::size_t at = block_.size();
        block_.resize(at + size);
        return block_.data() + at;
    }
    // Each writer calls this at its end; bytes still in the block are not handed to the sink until
    // Flush runs.
    void Flush()
    {
        if (!block_.empty())
            sink_.Append(block_);
        block_.clear();
    }

private:
    static constexpr std::size_t kBlockSize = 1 << 20;
    ByteSink& sink_;
    std::vector<std::uint8_t> block_;
};

// This is the colour of every corner in a mesh without colours.
constexpr Float4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

std::uint32_t Header(MeshLayout layout, std::size_t face_count)
{
    // The face count fills the low 24 bits and the layout the top byte. A flat mesh of 100 faces
    // gives 0x01000064. The count must not exceed kMaxMeshFaces, or it would carry into the layout
    // byte.
    return static_cast<std::uint32_t>(face_count) + static_cast<std::uint32_t>(layout) * 0x01000000u;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Checking the geometry
// ---------------------------------------------------------------------------------------------

// Checks one list of face triples against the list it indexes.
std::optional<std::string> TriplesProblem(std::span<const IndexTriple> triples, std::size_t face_count,
                                          std::size_t list_size, const char* list_name)
{
    // The number of triples must equal the face count exactly. After that, each index must lie in
    // [0, list_size): with 4 colours, index -1 or 4 is refused.
    if (triples.size() != face_count)
        return "it has " + std::to_string(face_count) + " faces but " +
               std::to_string(triples.size()) + " triples of " + list_name;
    for (std::size_t face = 0; face < triples.size(); ++face) {
        for (const std::int32_t index : triples[face].corner) {
            if (index < 0 || static_cast<std::size_t>(index) >= list_size)
                return "face " + std::to_string(face) + " uses " + list_name + " " +
                       std::to_string(index) + ", but there are " + std::to_string(list_size);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> MeshGeometryProblem(const MeshGeometry& mesh, MeshLayout layout)
{
    const std::size_t faces = mesh.faces.size();
    // The face count is checked first, so the header can never be given a count that spills into
    // the layout byte.
    if (faces > kMaxMeshFaces)
        return "its " + std::to_string(faces) + " faces do not fit the mesh header, which counts at most " +
               std::to_string(kMaxMeshFaces);
    // Positions are always checked. Texture and colour triples are checked only when their lists
    // have entries, and normals only for the flat layout, which is the only one that writes them.
    if (auto problem = TriplesProblem(mesh.faces, faces, mesh.positions.size(), "position"))
        return problem;
    if (!mesh.texture_coordinates.empty())
        if (auto problem = TriplesProblem(mesh.texture_faces, faces, mesh.texture_coordinates.size(),
                                          "texture coordinate"))
            return problem;
    if (!mesh.colours.empty())
        if (auto problem = TriplesProblem(mesh.colour_faces, faces, mesh.colours.size(), "colour"))
            return problem;
    if (layout == MeshLayout::kFlat)
        if (auto problem = TriplesProblem(mesh.normal_faces, faces, mesh.normals.size(), "normal"))
            return problem;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Corner vertices
// ---------------------------------------------------------------------------------------------

namespace {

Float4 CornerColour(const MeshGeometry& mesh, std::size_t face, int corner)
{
    // Falls back to white when there are no colours. Otherwise it relies on the colour triples
    // having passed MeshGeometryProblem.
    if (mesh.colours.empty())
        return kWhite;
    return mesh.colours[static_cast<std::size_t>(mesh.colour_faces[face].corner[corner])];
}

Float2 CornerTextureCoordinates(const MeshGeometry& mesh, std::size_t face, int corner)
{
    // Returns (0, 0) when there is no mapping.
    if (mesh.texture_coordinates.empty())
        return {};
    return mesh.texture_coordinates[static_cast<std::size_t>(mesh.texture_faces[face].corner[corner])];
}

const Float3& Position(const MeshGeometry& mesh, std::size_t face, int corner)
{
    return mesh.positions[static_cast<std::size_t>(mesh.faces[face].corner[corner])];
}

}  // namespace

std::array<std::uint8_t, kCornerVertexSize> CornerVertex(const MeshGeometry& mesh, std::size_t face,
                                                         int corner)
{
    // The record is 36 bytes: a 12-byte position, a 16-byte colour and 8 bytes of texture
    // coordinates. Welding compares these bytes, so corners that differ only in the sign of a zero
    // stay distinct.
    std::array<std::uint8_t, kCornerVertexSize> vertex;
    FieldWriter out(vertex.data());
    out.Point(Position(mesh, face, corner));
    out.Colour(CornerColour(mesh, face, corner));
    out.Pair(CornerTextureCoordinates(mesh, face, corner));
    return vertex;
}

std::optional<WeldedCorners> WeldCorners(const MeshGeometry& mesh)
{
    UniqueTable table(kMaxIndexedVertices, kCornerVertexSize);
    WeldedCorners welded;
    welded.indices.reserve(mesh.faces.size() * 3);
    for (std::size_t face = 0; face < mesh.faces.size(); ++face) {
        for (int corner = 0; corner < 3; ++corner) {
            // Each corner is added once, in face order, so vertices are numbered by first use. A
            // negative index from the table is taken to mean the vertex limit is passed.
            const std::int32_t index = table.AddRecord(CornerVertex(mesh, face, corner), 0, false);
            if (index < 0)
                return std::nullopt;
            welded.indices.push_back(static_cast<std::uint32_t>(index));
        }
    }
    // The distinct records are copied back to back in index order, ready to be written as they
    // are.
    welded.vertex_count = table.Count();
    welded.vertices.reserve(std::size_t{welded.vertex_count} * kCornerVertexSize);
    for (std::uint32_t i = 0; i < welded.vertex_count; ++i) {
        const std::span<const std::uint8_t> record = table.Record(i);
        welded.vertices.insert(welded.vertices.end(), record.begin(), record.end());
    }
    return welded;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] The two layouts
// ---------------------------------------------------------------------------------------------

namespace {

void WriteSphere(FieldWriter& out, const BoundingSphere& sphere)
{
    out.Point(sphere.centre);
    out.F32(sphere.radius);
}

}  // namespace

std::size_t SphereOffset(MeshLayout layout)
{
    // The flat header is the 4-byte header word followed by the 4-byte position count, so the
    // sphere starts at byte 8; the indexed sphere follows the header word alone, at byte 4.
    return layout == MeshLayout::kFlat ? 8 : 4;  // after the header, and the flat layout's V
}

std::array<std::uint8_t, kSphereSize> SphereBytes(const BoundingSphere& sphere)
{
    // These bytes use the same encoding the writers use for the sphere in place, so the later
    // overwrite matches the layout byte for byte.
    std::array<std::uint8_t, kSphereSize> bytes{};
    FieldWriter out(bytes.data());
    WriteSphere(out, sphere);
    return bytes;
}

void WriteFlatMesh(const MeshGeometry& mesh, const BoundingSphere& sphere, ByteSink& sink)
{
    BlockedOutput output(sink);
    // The 24-byte head is the header word (4), the position count (4) and the sphere (16).
    FieldWriter head(output.Take(24));
    head.U32(Header(MeshLayout::kFlat, mesh.faces.size()));
    head.U32(static_cast<std::uint32_t>(mesh.positions.size()));
    WriteSphere(head, sphere);
    for (const Float3& p : mesh.positions)
        FieldWriter(output.Take(12)).Point(p);

    for (std::size_t face = 0; face < mesh.faces.size(); ++face) {
        // The 132-byte face record is a normal (12), three indices (12), three colours (48), three
        // coordinate pairs (24) and three normals (36). A mesh of 4 positions and 2 faces
        // therefore takes 24 + 48 + 264 = 336 bytes.
        FieldWriter out(output.Take(kFlatFaceRecordSize));
        const Float3 corners[3] = {Position(mesh, face, 0), Position(mesh, face, 1),
                                   Position(mesh, face, 2)};
        out.Point(FaceNormal(corners));
        for (const std::int32_t index : mesh.faces[face].corner)
            out.U32(static_cast<std::uint32_t>(index));
        for (int corner = 0; corner < 3; ++corner)
            out.Colour(CornerColour(mesh, face, corner));
        for (int corner = 0; corner < 3; ++corner)
            out.Pair(CornerTextureCoordinates(mesh, face, corner));
        for (const std::int32_t index : mesh.normal_faces[face].corner)
            out.Point(mesh.normals[static_cast<std::size_t>(index)]);
    }
    output.Flush();
}

void WriteIndexedMesh(const MeshGeometry& mesh, const BoundingSphere& sphere,
                      const WeldedCorners& corners, ByteSink& sink)
{
    BlockedOutput output(sink);
    // This head is also 24 bytes, but here the sphere comes before the vertex count: header word
    // (4), sphere (16) and count (4).
    FieldWriter head(output.Take(24));
    head.U32(Header(MeshLayout::kIndexed, mesh.faces.size()));
    WriteSphere(head, sphere);
    head.U32(corners.vertex_count);
    // The vertex records are already encoded by CornerVertex and are copied as they are. The mesh
    // totals 24 + 36·D + 12·F bytes.
    for (std::size_t at = 0; at < corners.vertices.size(); at += kCornerVertexSize)
        std::memcpy(output.Take(kCornerVertexSize), corners.vertices.data() + at, kCornerVertexSize);
    for (const std::uint32_t index : corners.indices)
        FieldWriter(output.Take(4)).U32(index);
    output.Flush();
}
