// The mesh export: one mesh node of the scene into the export's mesh file, and its mesh,
// material and texture into the export model.
//
//   // The scene walk, for a mesh node that is not a collision node, after RegisterNode,
//   // RecordTransform and AddLodRange (exporter/export_model.h):
//   MeshInput input;
//   input.geometry.positions = positions;          // spans over the walk's own arrays
//   input.geometry.faces = faces;
//   input.geometry.texture_coordinates = uvs;      // u, 1 - v; empty without mapping
//   input.geometry.texture_faces = uv_faces;
//   input.geometry.colours = colours;              // blue, green, red, 1; empty without
//   input.geometry.colour_faces = colour_faces;
//   input.geometry.normals = normals;              // one per position
//   input.geometry.normal_faces = faces;
//   input.material = material;                     // colour, flags, bitmap file name
//   MeshExport(model, input);
//
// What MeshExport does, in order:
//  - No positions: returns at once, writing nothing.
//  - No texture coordinates: logs "Error:  The object <node> doesn't have proper UVW mapping!"
//    and goes on (zero coordinates in the flat layout, (0, 0) in the indexed one).
//  - Car and Dingable exports write the flat layout, Level exports the indexed one
//    (exporter/mesh_file.h). Another export type shows "Unsupported export type" (caption
//    "Export type error") and writes nothing.
//  - Refuses the mesh, writing and registering nothing for it, with an "ERROR: ..." line that
//    makes the export fail, when its geometry cannot be written (a face count beyond the
//    header's 24 bits, an index outside its list, face triples missing), when a Level mesh has
//    more than 20,000 distinct corner vertices, or when its material does not fit the
//    material table (more than 1,024 materials in the export).
//  - Appends the mesh to "<base>.mshs" in the working folder (the first mesh of the export
//    creates it), its bounding sphere to follow (CompleteMeshFile): the mesh-name list gets the file name once, then an empty name per further
//    mesh, and the mesh index is the list's length less one.
//  - Registers the material (first 20 bytes) and the texture, and appends the mesh, material
//    and texture indices to the current model.
//
// Textures (only for a mesh with texture coordinates; the index is -1 otherwise):
//  - A file name registered before gets its index again, and nothing more is written.
//  - A new ".tga" (any letter case) is read and, with "Autocreating texture <mesh file>
//    <stem>" in the export log, handed to texture output (imaging/texture_output.h), which
//    stores its files in the archive; then registered under its stem. A file that is missing
//    shows and logs " Error: The texture <name> cannot be found." and gets index -1; a file
//    that cannot be read or is no usable TGA gets an "ERROR: ..." line; both make the export
//    fail. A texture whose stem another texture file already took is registered but not
//    written again (the model logs the clash).
//  - An empty name shows " Error: The model <node> doesn't have a texture.\nAll models must
//    be textured."; any other name " Error: The texture <name> is not of the TGA format.
//    \nThis exporter only supports TGA textures." (caption "Error"); the index stays -1.
// A texture that texture output cannot make (one that is not true colour) is fatal:
// ErrorException ends the export.
#pragma once

#include "exporter/export_model.h"
#include "exporter/mesh_file.h"

struct MeshInput {
    MeshGeometry geometry;
    MaterialRecord material;
};

void MeshExport(ExportModel& model, const MeshInput& input);

// The bounding spheres of the meshes written so far are fitted on a thread beside the walk
// (exporter/sphere_queue.h); until this is called, the mesh file holds zeros in their place.
// Waits for them and writes each into the mesh file; FinishExport calls it before storing the
// file. False, with an ERROR line (the export fails), when the file cannot be written.
bool CompleteMeshFile(ExportModel& model);
