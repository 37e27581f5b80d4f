// Plain geometry of the exporter: the vector types the scene walk hands over and the face
// normal of a polygon.
//
//   const Float3 triangle[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
//   const Float3 up = FaceNormal(triangle);   // (0, 0, 1)
//
// All arithmetic is in 32-bit floats, in the order written below, so the same input always
// gives the same bits.
#pragma once

#include <cstdint>
#include <span>

struct Float2 {
    float x = 0, y = 0;
};

struct Float3 {
    float x = 0, y = 0, z = 0;
};

struct Float4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// Three indices, one per corner of a triangle, into some list of the mesh.
struct IndexTriple {
    std::int32_t corner[3] = {0, 0, 0};
};

// The unit normal of the polygon p0..pk-1 by Newell's method: n = (0,0,0); for each i with
// j = (i + 1) mod k: n.x += (pi.y - pj.y)(pi.z + pj.z); n.y += (pi.z - pj.z)(pi.x + pj.x);
// n.z += (pi.x - pj.x)(pi.y + pj.y); then n divided by its length. Counter-clockwise corners
// seen from the tip give the normal pointing at the viewer.
// A polygon of no area (repeated or collinear corners, fewer than three corners) has no
// direction: it gets (0, 0, 0), never a division by zero.
Float3 FaceNormal(std::span<const Float3> points);
