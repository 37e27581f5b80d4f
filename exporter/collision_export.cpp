/*
 * Exports one collision node as a .zoro file. It unpacks flat coordinate and index arrays, reads
 * the node's collision block against the points' box, builds the collision geometry, writes the
 * file and registers it. An unreadable block is rethrown before anything else. Non-finite points
 * stop the export before geometry is built, and nothing is registered or stored unless the file
 * was written.
 */
#include "exporter/collision_export.h"

#include "exporter/collision_block.h"
#include "exporter/collision_mesh.h"
#include "exporter/export_log.h"
#include "exporter/export_output.h"

#include "common/replace_file.h"
#include "zoro/zoro_file.h"

#include <cassert>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Longer lists are cut after this many faces, with the total appended.
constexpr std::size_t kFacesNamedInLog = 8;

// "3, 17, 20" or "3, 17, 20, ... (12 in all)".
std::string FaceList(const std::vector<int>& faces)
{
    std::string text;
    for (std::size_t i = 0; i < faces.size() && i < kFacesNamedInLog; ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(faces[i]);
    }
    // Example: with 12 faces, the first 8 are listed and ", ... (12 in all)" follows.
    if (faces.size() > kFacesNamedInLog) text += ", ... (" + std::to_string(faces.size()) + " in all)";
    return text;
}

void LogSkipped(const std::string& model, const SkippedTriangles& skipped)
{
    // Each kind of skipped triangle gets its own warning, and only when some were skipped.
    if (!skipped.no_area.empty()) {
        ExportLogPrintf("Warning: Collision model %s: triangles without area left out: faces %s\n",
                        model.c_str(), FaceList(skipped.no_area).c_str());
    }
    if (!skipped.bad_index.empty()) {
        ExportLogPrintf("Warning: Collision model %s: triangles naming a missing point left out: faces %s\n",
                        model.c_str(), FaceList(skipped.bad_index).c_str());
    }
}

bool AllFinite(std::span<const float> values)
{
    for (float v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

}  // namespace

bool CollisionExport(ExportModel& model, std::string_view property_text,
                     std::span<const float> positions, std::span<const std::int32_t> faces)
{
    // Both arrays are flat triples: x, y, z per point and three point indices per triangle.
    assert(positions.size() % 3 == 0 && faces.size() % 3 == 0);
    const std::string model_name = model.CurrentModel().model_name;
    const std::string file_name = model_name + ".zoro";

    std::vector<zoro::Vec3> points(positions.size() / 3);
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i] = {positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]};
    }
    // Indices are copied as given; BuildCollisionGeometry reports those naming a missing point
    // back in skipped.bad_index.
    std::vector<CollisionTriangle> triangles(faces.size() / 3);
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        triangles[i] = {faces[3 * i], faces[3 * i + 1], faces[3 * i + 2]};
    }

    zoro::ZoroFile file;
    // The box is needed before the block is read, because AUTO values are taken from it.
    file.box = CollisionBoundingBox(points);
    try {
        file.physical = ReadCollisionBlock(property_text, file.box);
    } catch (const ErrorException& error) {
        // Logged here, where the node is known; shown once, by the plug-in, which catches the
        // exception at its boundary and reports every export it ends.
        ExportError(model, "Collision data of %s cannot be read:\n%s", model_name.c_str(),
                    error.message().c_str());
        throw;
    }

    // Checked after the block is read, so an unreadable block is reported ahead of bad points.
    if (!AllFinite(positions)) {
        ExportError(model, "Collision model %s has a point that is not a finite number; no %s written.\n",
                    model_name.c_str(), file_name.c_str());
        return false;
    }
    // No points is only a warning: the file is still written, with an all-zero box.
    if (points.empty()) {
        ExportLogPrintf("Warning: Collision model %s has no points; %s is empty.\n", model_name.c_str(),
                        file_name.c_str());
    }
    SkippedTriangles skipped;
    zoro::ZoroFile geometry = BuildCollisionGeometry(points, triangles, skipped);
    LogSkipped(model_name, skipped);
    // Only vertices, polygons and edges come from geometry; the box and physical block already set
    // in file are kept.
    file.vertices = std::move(geometry.vertices);
    file.polygons = std::move(geometry.polygons);
    file.edges = std::move(geometry.edges);

    const std::filesystem::path path = WorkingPath(model, file_name);
    if (path.empty()) {
        ExportError(model, "Cannot create %s: no export is prepared.\n", file_name.c_str());
        return false;
    }
    // The whole file is produced in memory by WriteZoro before the replace starts.
    const ReplaceResult written = ReplaceFileAtomically(path.string(), zoro::WriteZoro(file), /*flush=*/false);
    if (!written.ok()) {
        ExportError(model, "Cannot create the collision file %s\n", written.Describe(path.string()).c_str());
        return false;
    }
    // Registered only after a successful write; the result is then whatever StoreOutputFile
    // reports for the uncompressed file.
    RegisterCollisionMesh(model, file_name);
    return StoreOutputFile(model, file_name, /*compress=*/false);
}
