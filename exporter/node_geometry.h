// A mesh node's geometry copied out of the host into plain arrays: what the mesh and collision
// exports take.
//
// Faces are checked as they are copied: a face with a point, texture or colour index outside
// its list is left out (with a line in the export log naming the node and the face), so the
// writers only ever see indices in range. Texture coordinates are stored as u, 1 - v; colours
// as blue, green, red, 1.0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exporter/export_model.h"
#include "exporter/geometry.h"
#include "host/sdk/scene.h"

struct NodeGeometry {
    std::vector<Float3> positions;
    std::vector<IndexTriple> faces;  // into positions
    std::vector<Float2> texture_coordinates;
    std::vector<IndexTriple> texture_faces;  // one per face, or none
    std::vector<Float4> colours;
    std::vector<IndexTriple> colour_faces;   // one per face, or none
    std::vector<Float3> normals;             // one per position
};

// Positions and faces only (what a collision node needs). `node_name` names the node in log
// lines.
void CopyPositionsAndFaces(host::TriObject& object, const std::string& node_name, NodeGeometry& out);
// Everything (positions, faces, texture coordinates, colours, normals).
void CopyMeshGeometry(host::TriObject& object, const std::string& node_name, NodeGeometry& out);

// The normal of each point: the sum of the unit normals (b - a) x (c - b) of the faces that use
// it, made unit length. A face without area adds nothing, and a point that no face with area
// uses gets (0, 0, 0). One pass over the faces; each point's sum is added up in face order, so
// the result is that of summing face by face per point.
std::vector<Float3> PointNormals(const std::vector<Float3>& positions, const std::vector<IndexTriple>& faces);

// The material record of a node's material: the standard material's colour and opacity, its
// reflection map (map channel 9) and two-sided flags, and the bitmap of its map 1. Any other
// material (none, a multi-material) gives the default: white, opacity 1, no flags, no texture.
// A bitmap name longer than the record can hold (255 characters) is left out with an error
// line in the export log.
MaterialRecord MaterialFor(const ExportModel& model, const host::Material* material);
