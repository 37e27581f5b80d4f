/*
 * Copies a host triangle mesh into a NodeGeometry at two depths: CopyPositionsAndFaces takes
 * points and faces only, while CopyMeshGeometry adds texture coordinates, colours and per-point
 * normals. Both copy every point, then keep a face only when UsableFaces finds its indices in
 * range. The kept face's texture and colour triples are pushed in the same step, so the face lists
 * stay parallel. Texture and colour vertex lists are copied whole, not pruned. MaterialFor reads a
 * host material into a MaterialRecord on its own.
 */
#include "exporter/node_geometry.h"

#include <cmath>

#include "exporter/export_log.h"

namespace {

bool InRange(const std::uint32_t (&indices)[3], std::size_t count) {
    return indices[0] < count && indices[1] < count && indices[2] < count;
}

// Casts without checks; callers pass only faces that UsableFaces kept.
IndexTriple Triple(const std::uint32_t (&indices)[3]) {
    return IndexTriple{{std::int32_t(indices[0]), std::int32_t(indices[1]), std::int32_t(indices[2])}};
}

// Which faces to keep: those whose every index is in range. Logs each one left out.
std::vector<bool> UsableFaces(const host::Mesh& mesh, bool texture, bool colour,
                              const std::string& node_name) {
    std::vector<bool> usable(mesh.faces.size(), true);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const char* what = nullptr;
        // Checks run point, then texture, then colour, so a face bad in several lists gets one log
        // line naming the first. The texture and colour lookups rely on FacesMatch having
        // confirmed one entry per face.
        if (!InRange(mesh.faces[f].v, mesh.points.size()))
            what = "point";
        else if (texture && !InRange(mesh.texture_faces[f].t, mesh.texture_vertices.size()))
            what = "texture";
        else if (colour && !InRange(mesh.colour_faces[f].t, mesh.colour_vertices.size()))
            what = "colour";
        if (!what) continue;
        usable[f] = false;
        ExportLogPrintf("Warning: face %zu of %s has a %s index out of range; it is left out.\n", f,
                        node_name.c_str(), what);
    }
    return usable;
}

void CopyPositions(const host::Mesh& mesh, NodeGeometry& out) {
    out.positions.resize(mesh.points.size());
    for (std::size_t i = 0; i < mesh.points.size(); ++i)
        out.positions[i] = {mesh.points[i].x, mesh.points[i].y, mesh.points[i].z};
}

// Whether the mesh's texture (or colour) faces can be used: one per face. A mesh whose lists
// disagree loses the mapping, with a log line, rather than the faces.
bool FacesMatch(std::size_t vertex_count, std::size_t face_count, std::size_t faces,
                const std::string& node_name, const char* what) {
    // Example: 12 texture faces for 10 faces logs once and drops texture from the node, but all 10
    // faces stay.
    if (vertex_count == 0) return false;
    if (face_count == faces) return true;
    ExportLogPrintf("Warning: %s has %zu %s faces for %zu faces; its %ss are left out.\n",
                    node_name.c_str(), face_count, what, faces, what);
    return false;
}

}  // namespace

void CopyPositionsAndFaces(host::TriObject& object, const std::string& node_name, NodeGeometry& out) {
    const host::Mesh& mesh = object.TriangleMesh();
    CopyPositions(mesh, out);
    // With both flags false only point indices are checked, so a bad texture index never drops a
    // collision face.
    const auto usable = UsableFaces(mesh, false, false, node_name);
    out.faces.reserve(mesh.faces.size());
    for (std::size_t f = 0; f < mesh.faces.size(); ++f)
        if (usable[f]) out.faces.push_back(Triple(mesh.faces[f].v));
}

void CopyMeshGeometry(host::TriObject& object, const std::string& node_name, NodeGeometry& out) {
    const host::Mesh& mesh = object.TriangleMesh();
    const std::size_t faces = mesh.faces.size();
    // When HasTextureCoordinates says no, FacesMatch is skipped and nothing is logged; colour has
    // no such gate.
    const bool texture = object.HasTextureCoordinates() &&
                         FacesMatch(mesh.texture_vertices.size(), mesh.texture_faces.size(), faces, node_name, "texture");
    const bool colour = FacesMatch(mesh.colour_vertices.size(), mesh.colour_faces.size(), faces, node_name, "colour");
    CopyPositions(mesh, out);
    const auto usable = UsableFaces(mesh, texture, colour, node_name);
    for (std::size_t f = 0; f < faces; ++f) {
        if (!usable[f]) continue;
        out.faces.push_back(Triple(mesh.faces[f].v));
        if (texture) out.texture_faces.push_back(Triple(mesh.texture_faces[f].t));
        if (colour) out.colour_faces.push_back(Triple(mesh.colour_faces[f].t));
    }
    if (texture) {
        out.texture_coordinates.reserve(mesh.texture_vertices.size());
        // v is flipped, so 0.25 becomes 0.75; w is dropped.
        for (const host::Point3& uvw : mesh.texture_vertices) out.texture_coordinates.push_back({uvw.x, 1.0f - uvw.y});
    }
    if (colour) {
        out.colours.reserve(mesh.colour_vertices.size());
        // Components are reversed and alpha is 1: (1, 0.5, 0) becomes (0, 0.5, 1, 1).
        for (const host::Point3& c : mesh.colour_vertices) out.colours.push_back({c.z, c.y, c.x, 1.0f});
    }
    // Only kept faces count, so a point used only by left-out faces gets (0, 0, 0).
    out.normals = PointNormals(out.positions, out.faces);
}

// Indexes positions unchecked: every corner must be below positions.size().
std::vector<Float3> PointNormals(const std::vector<Float3>& positions, const std::vector<IndexTriple>& faces) {
    std::vector<Float3> sums(positions.size());
    for (const IndexTriple& face : faces) {
        const Float3& a = positions[std::size_t(face.corner[0])];
        const Float3& b = positions[std::size_t(face.corner[1])];
        const Float3& c = positions[std::size_t(face.corner[2])];
        const Float3 u{b.x - a.x, b.y - a.y, b.z - a.z};
        // Example: a (0,0,0), b (1,0,0), c (1,1,0) give u (1,0,0), v (0,1,0), n (0,0,1).
        const Float3 v{c.x - b.x, c.y - b.y, c.z - b.z};
        const Float3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // The negated test also rejects a NaN length.
        if (!(length > 0.0f) || !std::isfinite(length)) continue;
        const Float3 unit{n.x / length, n.y / length, n.z / length};
        // A face that uses one point at two corners has no area, so each point gets each
        // face's normal at most once, as a per-point sum would.
        for (int k = 0; k < 3; ++k) {
            Float3& sum = sums[std::size_t(face.corner[k])];
            sum = {sum.x + unit.x, sum.y + unit.y, sum.z + unit.z};
        }
    }
    for (Float3& sum : sums) {
        const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
        // Opposite faces can cancel to a zero sum, which gets (0, 0, 0) like an unused point.
        sum = length > 0.0f && std::isfinite(length) ? Float3{sum.x / length, sum.y / length, sum.z / length}
                                                      : Float3{0.0f, 0.0f, 0.0f};
    }
    return sums;
}

MaterialRecord MaterialFor(const ExportModel& model, const host::Material* material) {
    MaterialRecord record;
    if (!material || material->ClassId() != host::kStandardMaterialClassId) return record;
    const auto& standard = static_cast<const host::StandardMaterial&>(*material);
    // Only sub-map 1 of the bitmap texture class gives a name; other map kinds are passed over
    // silently.
    if (const host::TextureMap* map = standard.SubTextureMap(1);
        map && map->ClassId() == host::kBitmapTextureClassId) {
        const std::string name = static_cast<const host::BitmapTexture*>(map)->BitmapFileName();
        if (name.size() <= 255)
            record.texture_name = name;
        else
            ExportLogPrintf("ERROR: The texture file name %s of %s is longer than 255 characters; "
                            "the node is exported without its texture.\n",
                            name.c_str(), model.current_object_name.c_str());
    }
    const host::Point3 colour = standard.Colour(0);
    // Copied in x, y, z order, not reversed as the vertex colours are.
    record.colour = {colour.x, colour.y, colour.z, standard.Opacity(0)};
    record.flags[0] = standard.MapChannelEnabled(9) ? 1 : 0;
    record.flags[1] = standard.IsTwoSided() ? 1 : 0;
    return record;
}
