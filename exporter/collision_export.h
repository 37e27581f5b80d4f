// The collision export: one collision node of the scene becomes one ZORO file in the export's
// archive. A node is a collision node when its property text begins with "[CollisionData]"
// (IsCollisionBlock, exporter/collision_block.h); the scene walk then calls CollisionExport
// instead of the mesh export, and records no transform and no mesh for it.
//
//   ExportModel& model = TheExportModel();
//   ModelRecord& record = RegisterNode(model, node_name);     // the current model
//   if (IsCollisionBlock(property_text)) {
//       // positions: 3 floats per point (object space); faces: 3 point numbers per triangle
//       try {
//           CollisionExport(model, property_text, positions, faces);
//       } catch (const ErrorException&) {   // malformed block: already logged
//           AbandonExport(model);            // the previous archive stays as it was
//           return failure to the host;
//       }
//   }
//
// What it does, in order:
//   1. Reads the eight physical values of the block (exporter/collision_block.h) against the
//      points' bounding box, before any file exists.
//   2. Builds the geometry (exporter/collision_mesh.h): coplanar triangles merged into convex
//      polygons of up to 8 points, their normals, and the shared-edge list.
//   3. Writes "<model name>.zoro" into the export's working folder, stores it in the archive
//      uncompressed (a member of that name already there is kept), deletes the loose file, and
//      registers it for the hierarchy file (RegisterCollisionMesh).
//
// Problems, in three tiers:
//   - warnings, export log only: a node without points (its file is valid and empty), and
//     triangles left out because they have no area or name a point that does not exist;
//   - errors, "ERROR: ..." in the export log, the export fails but the walk goes on (false is
//     returned): a point that is not a finite number, a file that cannot be created or stored;
//   - a malformed block (a missing value, an integer where a real belongs, AUTO as the mass, an
//     open string): the lexer's ErrorException. Its message has been logged as an ERROR
//     line, nothing was written, and the exception is passed on: the export ends, the caller
//     abandons it, and the plug-in shows the message once ("Export Error").
#pragma once

#include "exporter/export_model.h"

#include <cstdint>
#include <span>
#include <string_view>

// `positions` holds 3 floats per point and `faces` 3 point numbers per triangle (a length
// that is not a multiple of 3 is a caller bug). Returns true when the file is in the archive.
bool CollisionExport(ExportModel& model, std::string_view property_text,
                     std::span<const float> positions, std::span<const std::int32_t> faces);
