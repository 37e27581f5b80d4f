// Meshes for the mesh file and mesh export tests, and a writer for expected bytes.
#pragma once

#include "exporter/mesh_file.h"

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

// Expected file bytes, written field by field.
class ExpectedBytes {
public:
    ExpectedBytes& U32(std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
        return *this;
    }
    ExpectedBytes& F32(float value) { return U32(std::bit_cast<std::uint32_t>(value)); }
    ExpectedBytes& F32s(std::initializer_list<float> values)
    {
        for (const float v : values)
            F32(v);
        return *this;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// A unit cube: 8 corners (index = x + 2y + 4z), 12 triangles wound counter-clockwise seen from
// outside, one colour for every corner, and 4 texture coordinates shared by every side.
struct CubeMesh {
    std::vector<Float3> positions{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                  {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    std::vector<IndexTriple> faces{
        {{0, 2, 3}}, {{0, 3, 1}},  // z = 0, facing -z
        {{4, 5, 7}}, {{4, 7, 6}},  // z = 1, facing +z
        {{0, 1, 5}}, {{0, 5, 4}},  // y = 0, facing -y
        {{2, 6, 7}}, {{2, 7, 3}},  // y = 1, facing +y
        {{0, 4, 6}}, {{0, 6, 2}},  // x = 0, facing -x
        {{1, 3, 7}}, {{1, 7, 5}},  // x = 1, facing +x
    };
    // The outward normal of each face, as FaceNormal gives it.
    std::vector<Float3> face_normals{{0, 0, -1}, {0, 0, -1}, {0, 0, 1}, {0, 0, 1},
                                     {0, -1, 0}, {0, -1, 0}, {0, 1, 0}, {0, 1, 0},
                                     {-1, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    std::vector<Float2> uvs{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<IndexTriple> uv_faces = std::vector<IndexTriple>(6 * 2);
    std::vector<Float4> colours{{0.25f, 0.5f, 0.75f, 1.0f}};  // blue, green, red, alpha
    std::vector<IndexTriple> colour_faces = std::vector<IndexTriple>(12, IndexTriple{{0, 0, 0}});
    std::vector<Float3> normals;

    CubeMesh()
    {
        for (std::size_t side = 0; side < 6; ++side) {
            uv_faces[2 * side] = {{0, 1, 2}};
            uv_faces[2 * side + 1] = {{0, 2, 3}};
        }
        const float k = 0.57735026f;
        for (const Float3& p : positions)
            normals.push_back({p.x > 0 ? k : -k, p.y > 0 ? k : -k, p.z > 0 ? k : -k});
    }

    MeshGeometry Geometry() const
    {
        return {.positions = positions,
                .faces = faces,
                .texture_coordinates = uvs,
                .texture_faces = uv_faces,
                .colours = colours,
                .colour_faces = colour_faces,
                .normals = normals,
                .normal_faces = faces};
    }
};
