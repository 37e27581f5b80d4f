// [SECTION] Writing the mesh file
// [SECTION] Textures
// [SECTION] MeshExport
#include "exporter/mesh_export.h"

#include "exporter/export_log.h"
#include "exporter/export_output.h"
#include "exporter/sphere_queue.h"

#include "common/ascii_case.h"
#include "common/path_split.h"
#include "common/posix_io.h"
#include "imaging/message_reporter.h"
#include "imaging/texture_output.h"
#include "imaging/tga.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// [SECTION] Writing the mesh file
// ---------------------------------------------------------------------------------------------

namespace {

// The mesh file, opened to create or to append; remembers the first failure.
class MeshFileSink : public ByteSink {
public:
    MeshFileSink(const std::filesystem::path& path, bool append)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666))
    {
        struct stat status{};
        // A failed open keeps its errno so Append writes nothing and Finish reports it. In append
        // mode the file's size at open is where this mesh's header will land: with 5,000 bytes
        // already in the file, start_ becomes 5000.
        if (!fd_.valid())
            error_ = errno;
        else if (append && ::fstat(fd_.get(), &status) == 0)
            start_ = static_cast<std::uint64_t>(status.st_size);
    }

    // Where the mesh being appended begins in the file.
    std::uint64_t start() const { return start_; }

    // Once error_ is set, later blocks are dropped, so Finish reports the first failure and not a
    // later one. A failed write that leaves errno at 0 is recorded as EIO.
    void Append(std::span<const std::uint8_t> bytes) override
    {
        if (error_ == 0 && !WriteAll(fd_.get(), bytes))
            error_ = errno != 0 ? errno : EIO;
    }

    // Closes the file; 0 when every byte went out, else the error number of the first failure.
    int Finish()
    {
        // Close is tried only on an open descriptor. Its failure counts only when no earlier error
        // was recorded, so the first cause is the one reported.
        if (fd_.valid() && !fd_.Close() && error_ == 0)
            error_ = errno != 0 ? errno : EIO;
        return error_;
    }

private:
    FileDescriptor fd_;
    // 0 while everything has gone out; otherwise the errno of the first failure.
    int error_ = 0;
    std::uint64_t start_ = 0;
};

// Appends the mesh to the export's mesh file and adds its name to the mesh-name list. The mesh
// index, or -1 after an ERROR line.
std::int32_t AppendToMeshFile(ExportModel& model, const MeshGeometry& mesh, MeshLayout layout,
                              const WeldedCorners* corners)
{
    const std::string file_name = MeshFileName(model);
    const std::filesystem::path path = WorkingPath(model, file_name);
    // An empty working path means no export is prepared; nothing is opened or registered.
    if (path.empty()) {
        ExportError(model, "The mesh of %s was not written: no export is prepared.\n",
                    model.current_object_name.c_str());
        return -1;
    }
    std::error_code ignored;
    // The file is appended to only after this export has written a mesh and the file still exists.
    // Otherwise it is created or truncated, so the first mesh starts a fresh file.
    const bool append = model.mesh_written && std::filesystem::exists(path, ignored);

    // The sphere is fitted beside the walk and put in place by CompleteMeshFile.
    MeshFileSink file(path, append);
    if (layout == MeshLayout::kFlat)
        WriteFlatMesh(mesh, BoundingSphere{}, file);
    else
        WriteIndexedMesh(mesh, BoundingSphere{}, *corners, file);
    // On failure nothing is recorded: no sphere is queued, no name is added and mesh_written keeps
    // its value.
    if (const int error = file.Finish()) {
        ExportError(model, "The mesh of %s was not written: cannot write %s: %s.\n",
                    model.current_object_name.c_str(), path.c_str(), std::strerror(error));
        return -1;
    }
    if (!model.spheres)
        model.spheres = std::make_unique<SphereQueue>();
    // The positions are copied because the geometry's spans belong to the caller and the sphere is
    // fitted later. The queued offset is absolute: a flat mesh appended at byte 5000 gets its
    // sphere written at 5008.
    model.spheres->Add(std::vector<Float3>(mesh.positions.begin(), mesh.positions.end()),
                       file.start() + SphereOffset(layout));
    // Only the mesh that created the file carries its name. Three meshes give the names [file, "",
    // ""] and the indices 0, 1 and 2.
    model.mesh_names.Append(append ? std::string() : file_name);
    model.mesh_written = true;
    return model.mesh_names.count() - 1;
}

}  // namespace

bool CompleteMeshFile(ExportModel& model)
{
    // No queue means no mesh has been written since the last completion, so there is nothing to
    // patch.
    if (!model.spheres)
        return true;
    const std::vector<SphereQueue::Fitted> spheres = model.spheres->Finish();
    // Dropping the queue makes a second call return true at once.
    model.spheres.reset();
    if (spheres.empty())
        return true;
    const std::filesystem::path path = WorkingPath(model, MeshFileName(model));
    // The file is opened without O_TRUNC or O_APPEND, so each pwrite overwrites only the 16
    // placeholder bytes at its recorded offset. An empty path yields an invalid descriptor and is
    // reported as a failure.
    FileDescriptor file(path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    bool written = file.valid();
    // The loop stops at the first write that fails or writes fewer than 16 bytes.
    for (std::size_t i = 0; written && i < spheres.size(); ++i) {
        const std::array<std::uint8_t, kSphereSize> bytes = SphereBytes(spheres[i].sphere);
        written = ::pwrite(file.get(), bytes.data(), bytes.size(), static_cast<off_t>(spheres[i].where)) ==
                  static_cast<ssize_t>(bytes.size());
    }
    // A failed close also counts as a failed write, because the patched bytes may not have reached
    // the file.
    if (written && !file.Close())
        written = false;
    if (!written) {
        ExportError(model, "The bounding spheres of the meshes were not written: cannot write %s: %s.\n",
                    path.c_str(), std::strerror(errno != 0 ? errno : EIO));
        return false;
    }
    return true;
}

namespace {

// ---------------------------------------------------------------------------------------------
// [SECTION] Textures
// ---------------------------------------------------------------------------------------------

// Message boxes of the image library go where the export's message boxes go.
class ExportMessages : public MessageReporter {
public:
    // Holds a reference, so the model must outlive this reporter; CookTexture keeps it on the
    // stack for the parse only.
    explicit ExportMessages(ExportModel& model) : model_(model) {}
    void ShowMessage(std::string_view text, std::string_view caption) override
    {
        ::ShowMessage(model_, text, caption);
    }

private:
    ExportModel& model_;
};

bool EndsWithTga(std::string_view name)
{
    // This is a case-insensitive check of the last four characters. "Rock.TGA" passes; ".tga"
    // alone passes too, and its empty stem is refused later in ExportTexture.
    if (name.size() < 4)
        return false;
    std::string_view tail = name.substr(name.size() - 4);
    const char* tga = ".tga";
    for (std::size_t i = 0; i < 4; ++i) {
        if (AsciiLower(tail[i]) != tga[i])
            return false;
    }
    return true;
}

// Reads and cooks a texture file met for the first time; false when it cannot be (reported).
bool CookTexture(ExportModel& model, const std::string& file_name, const std::string& stem)
{
    std::vector<std::uint8_t> bytes;
    std::string problem;
    // A missing file is reported with a message box, a log line and model.failed. Any other read
    // failure goes through ExportError with the reader's phrase. Both return false and cook
    // nothing.
    if (!ReadRegularFile(file_name, bytes, problem)) {
        std::error_code ignored;
        if (!std::filesystem::exists(file_name, ignored)) {
            const std::string text = " Error: The texture " + file_name + " cannot be found.";
            ShowMessage(model, text, "Error");
            AppendToExportLog(text + "\n");
            model.failed = true;
        } else {
            ExportError(model, "The texture %s %s.\n", file_name.c_str(), problem.c_str());
        }
        return false;
    }
    ExportMessages messages(model);
    // Problems the image library finds are shown through the export's message boxes. An empty
    // image means the file is refused.
    const Image image = tga_Parse(bytes, messages);
    if (image.IsEmpty()) {
        ExportError(model, "The texture %s is no TGA image this exporter can read; it is not in the archive.\n",
                    file_name.c_str());
        return false;
    }
    ExportLogPrintf("Autocreating texture %s %s\n", MeshFileName(model).c_str(), stem.c_str());
    TextureOutput(stem, image, TextureContext(model));
    return true;
}

// The texture index of the mesh's texture; see mesh_export.h.
std::int32_t ExportTexture(ExportModel& model, const std::string& file_name)
{
    // A file name seen before returns its old index without reading the file again.
    if (const std::optional<std::int32_t> known = FindTexture(model, file_name))
        return *known;
    if (EndsWithTga(file_name)) {
        const std::string stem = GetBaseName(file_name);
        if (stem.empty()) {  // "/art/.tga": texture output could not name its files
            ExportError(model, "The texture %s has no name to store it under; it is not in the archive.\n",
                        file_name.c_str());
            return -1;
        }
        // The stem is checked before any reading, so a name the hierarchy file cannot quote never
        // reaches texture output.
        if (!QuotableInHierarchy(stem)) {
            ExportError(model,
                        "The texture %s has a \" or a control character in its name, which the hierarchy "
                        "file cannot quote; it is not in the archive.\n",
                        file_name.c_str());
            return -1;
        }
        // A stem another file already took is registered without being cooked again. Only a new
        // stem is read and handed to texture output.
        if (!TextureStemTaken(model, stem) && !CookTexture(model, file_name, stem))
            return -1;
        return RegisterTexture(model, file_name, stem);
    }
    // Here the only report is a message box; unlike the TGA paths, no ERROR line is written.
    if (file_name.empty())
        ShowMessage(model,
                    " Error: The model " + model.current_object_name +
                        " doesn't have a texture.\nAll models must be textured.",
                    "Error");
    else
        ShowMessage(model,
                    " Error: The texture " + file_name +
                        " is not of the TGA format. \nThis exporter only supports TGA textures.",
                    "Error");
    return -1;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] MeshExport
// ---------------------------------------------------------------------------------------------

std::optional<MeshLayout> LayoutOf(std::int32_t export_type)
{
    // Car and Dingable exports give the flat layout and Level exports the indexed one. Any other
    // export type has no layout, and the mesh is refused.
    switch (export_type) {
    case kExportCar:
    case kExportDingable:
        return MeshLayout::kFlat;
    case kExportLevel:
        return MeshLayout::kIndexed;
    default:
        return std::nullopt;
    }
}

}  // namespace

void MeshExport(ExportModel& model, const MeshInput& input)
{
    const MeshGeometry& mesh = input.geometry;
    // A mesh without positions leaves no trace: nothing is written, logged or registered.
    if (mesh.positions.empty())
        return;
    const char* object = model.current_object_name.c_str();
    // Missing mapping is only logged. The mesh is still written, with zero texture coordinates,
    // and its texture index becomes -1.
    if (mesh.texture_coordinates.empty())
        ExportLogPrintf("Error:  The object %s doesn't have proper UVW mapping!\n", object);

    const std::optional<MeshLayout> layout = LayoutOf(model.options.export_type);
    if (!layout) {
        ShowMessage(model, "Unsupported export type", "Export type error");
        ExportError(model, "The mesh of %s was not written: export type %d has no mesh layout.\n", object,
                    model.options.export_type);
        return;
    }
    // The geometry is checked before welding, because WeldCorners and both writers index the lists
    // without bounds checks.
    if (const std::optional<std::string> problem = MeshGeometryProblem(mesh, *layout)) {
        ExportError(model, "The mesh of %s was not written: %s.\n", object, problem->c_str());
        return;
    }
    std::optional<WeldedCorners> corners;
    // Only the indexed layout is welded. A weld that fails means the mesh has more than
    // kMaxIndexedVertices distinct corners.
    if (*layout == MeshLayout::kIndexed) {
        corners = WeldCorners(mesh);
        if (!corners) {
            ExportError(model,
                        "The mesh of %s was not written: it has more than %u distinct vertices, the most "
                        "a Level mesh can hold.\n",
                        object, kMaxIndexedVertices);
            return;
        }
    }
    // The material goes in before the mesh is written, so a full table (RegisterMaterial
    // reports it) refuses the mesh instead of leaving it with material -1. Meshes come one at
    // a time, so the indices are those of registering after writing.
    const std::int32_t material = RegisterMaterial(model, input.material);
    if (material < 0)
        return;

    // The flat layout has no welded corners, so it passes null.
    const std::int32_t mesh_index = AppendToMeshFile(model, mesh, *layout, corners ? &*corners : nullptr);
    if (mesh_index < 0)
        return;
    // The texture is looked up only after the mesh is written. A texture that fails leaves the
    // mesh recorded with texture -1 and does not undo the write.
    const std::int32_t texture =
        mesh.texture_coordinates.empty() ? -1 : ExportTexture(model, input.material.texture_name);

    // The three lists grow together, one entry per mesh, so the same position in each describes
    // the same mesh.
    ModelRecord& record = model.CurrentModel();
    record.meshes.Append(mesh_index);
    record.materials.Append(material);
    record.textures.Append(texture);
}
