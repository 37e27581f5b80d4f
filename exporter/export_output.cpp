// [SECTION] Paths and clean-up
// [SECTION] The texture output's context
// [SECTION] Preparing
// [SECTION] Storing
// [SECTION] Finishing
#include "exporter/export_output.h"

#include "exporter/export_log.h"
#include "exporter/hierarchy_writer.h"
#include "exporter/mesh_export.h"
#include "exporter/sphere_queue.h"

#include "archive/compressed_file.h"
#include "archive/pak_archive.h"
#include "common/mapped_file.h"
#include "common/posix_io.h"
#include "common/replace_file.h"
#include "imaging/texture_output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// [SECTION] Paths and clean-up
// ---------------------------------------------------------------------------------------------

namespace {

std::function<bool(RebuildStep)>& SwitchHook() {
    static std::function<bool(RebuildStep)> hook;
    return hook;
}

std::string SystemError() { return std::strerror(errno); }

// The archive the export replaces: <folder><base>.pak.
std::string TargetArchive(const ExportModel& model) { return model.export_folder + model.base_name + ".pak"; }

// The new pair is built beside the old one under a hidden base name of its own.
std::string NewArchivePath(const ExportModel& model) {
    return model.export_folder + "." + model.base_name + ".exporting.pak";
}

std::string DirOf(const std::string& pak_path) { return pak_path.substr(0, pak_path.size() - 4) + ".dir"; }

void RemoveNewPair(const std::string& pak_path) {
    if (pak_path.empty()) return;
    ::unlink(pak_path.c_str());
    ::unlink(DirOf(pak_path).c_str());
}

void RemoveWorkingFolder(ExportModel& model) {
    if (model.working_folder.empty()) return;
    std::error_code ignored;
    fs::remove_all(model.working_folder, ignored);
    model.working_folder.clear();
}

}  // namespace

std::filesystem::path WorkingPath(const ExportModel& model, std::string_view name) {
    if (!model.prepared || model.working_folder.empty()) return {};
    return model.working_folder / std::string(name);
}

std::string MeshFileName(const ExportModel& model) { return model.base_name + ".mshs"; }

void SetArchiveSwitchHook(std::function<bool(RebuildStep)> hook) { SwitchHook() = std::move(hook); }

void AbandonExport(ExportModel& model) {
    model.spheres.reset();  // stops its worker first: the mesh file goes with the folder
    model.texture_context.reset();
    model.archive.reset();  // closes; the pair goes next
    RemoveNewPair(model.new_archive_path);
    model.new_archive_path.clear();
    RemoveWorkingFolder(model);
    model.prepared = false;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] The texture output's context
// ---------------------------------------------------------------------------------------------

namespace {

class ExportTextureContext : public TextureOutputContext {
public:
    explicit ExportTextureContext(ExportModel& model) : model_(model) {}

    fs::path Folder() const override { return model_.working_folder; }
    bool CompressOutputs() const override { return model_.compress_outputs; }
    void CompressInPlace(const fs::path& file) override {
        const int result = CompressFile(file.string());
        if (result < 0) ExportError(model_, "Cannot compress %s (error %d).\n", file.filename().c_str(), result);
    }
    // Already compressed by CompressInPlace when asked.
    void Store(const fs::path& file) override { StoreOutputFile(model_, file.filename().string(), false); }

private:
    ExportModel& model_;
};

}  // namespace

TextureOutputContext& TextureContext(ExportModel& model) {
    if (!model.texture_context) model.texture_context = std::make_unique<ExportTextureContext>(model);
    return *model.texture_context;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Preparing
// ---------------------------------------------------------------------------------------------

namespace {

// Splits the chosen file into the export folder (absolute, host separators, trailing "/") and
// the base name. False, with the reason logged, when it cannot.
bool TakeNames(ExportModel& model, const std::string& chosen) {
    const std::size_t cut = chosen.find_last_of("\\/");
    if (cut == std::string::npos) {
        ExportLogPrintf("Error in filename %s, no \\ characters detected.\n", chosen.c_str());
        model.failed = true;
        return false;
    }
    const std::string name = chosen.substr(cut + 1);
    if (name.size() <= 4) {
        ExportError(model, "The file name %s leaves no name for the archive once its extension is cut.\n",
                    chosen.c_str());
        return false;
    }
    // The base name names the mesh file, which the hierarchy file lists between double quotes.
    if (!QuotableInHierarchy(name)) {
        ExportError(model, "The file name %s has a \" or a control character, which the hierarchy file cannot quote.\n",
                    chosen.c_str());
        return false;
    }
    std::string folder = chosen.substr(0, cut + 1);
    for (char& c : folder)
        if (c == '\\') c = '/';
    std::error_code error;
    const fs::path absolute = fs::absolute(folder, error);
    if (!error) folder = absolute.string();
    if (folder.back() != '/') folder += '/';
    if (!fs::is_directory(folder, error)) {
        ExportError(model, "The export folder %s does not exist.\n", folder.c_str());
        return false;
    }
    model.export_folder = folder;
    model.base_name = name.substr(0, name.size() - 4);
    return true;
}

bool MakeWorkingFolder(ExportModel& model) {
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    std::string pattern = ((error ? fs::path("/tmp") : temporary) / "dravex-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ExportError(model, "Cannot make a working folder %s: %s\n", pattern.c_str(), SystemError().c_str());
        return false;
    }
    model.working_folder = pattern;
    return true;
}

// A new, empty pair: the PAK is made here, so a folder that takes no files is found now.
bool OpenNewArchive(ExportModel& model) {
    const std::string pak = NewArchivePath(model);
    RemoveNewPair(pak);  // left by an export that crashed
    model.new_archive_path = pak;
    FileDescriptor created(::open(pak.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!created.valid()) {
        ExportError(model, "Cannot create the new archive %s: %s\n", pak.c_str(), SystemError().c_str());
        return false;
    }
    created.Close();
    model.archive = std::make_unique<PakArchive>();
    if (!model.archive->Open(pak, PAK_MODE_WRITE)) {
        ExportError(model, "Cannot open the new archive %s.\n", pak.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool PrepareExport(ExportModel& model, std::string_view chosen_file) {
    AbandonExport(model);  // an export that was never finished
    ClearExportLog();
    ResetExportModel(model);
    model.export_folder.clear();
    model.base_name.clear();
    if (!TakeNames(model, std::string(chosen_file))) return false;
    model.archive_in_use = true;
    model.compress_outputs = true;
    if (!MakeWorkingFolder(model) || !OpenNewArchive(model)) return false;
    model.prepared = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Storing
// ---------------------------------------------------------------------------------------------

bool StoreOutputBytes(ExportModel& model, std::string_view member, std::span<const std::uint8_t> bytes,
                      bool compress) {
    const std::string name(member);
    if (!model.prepared || !model.archive || !model.archive->is_open()) {
        ExportError(model, "Cannot store %s: no archive is open.\n", name.c_str());
        return false;
    }
    if (model.archive->Contains(name)) return true;
    std::optional<std::vector<std::uint8_t>> compressed;
    if (compress && model.compress_outputs) {
        int zlib_result = Z_OK;
        compressed = CompressBytes(bytes, &zlib_result);
        if (!compressed && zlib_result != Z_OK) {
            ExportError(model, "Cannot compress %s (zlib error %d).\n", name.c_str(), zlib_result);
            return false;
        }
    }
    if (!model.archive->AddBytes(name, compressed ? std::span<const std::uint8_t>(*compressed) : bytes)) {
        ExportError(model, "Cannot store %s in the new archive %s.\n", name.c_str(),
                    model.new_archive_path.c_str());
        return false;
    }
    return true;
}

bool StoreOutputFile(ExportModel& model, std::string_view name, bool compress) {
    const fs::path path = WorkingPath(model, name);
    if (path.empty()) {
        ExportError(model, "Cannot store %.*s: no archive is open.\n", static_cast<int>(name.size()), name.data());
        return false;
    }
    // The mesh file runs to hundreds of megabytes: mapped, it goes to the compressor without
    // being copied into fresh memory first. The working folder is the export's own, so
    // nothing shortens the file under the mapping. An empty file cannot be mapped and is read.
    MappedFile mapped;
    std::optional<std::vector<std::uint8_t>> read;
    if (!mapped.Map(path.string(), /*read_only=*/true)) {
        read = ReadFileBytes(path.string());
        if (!read) {
            ExportError(model, "Cannot read %s: %s\n", path.c_str(), SystemError().c_str());
            return false;
        }
    }
    bool stored = StoreOutputBytes(model, name, read ? std::span<const std::uint8_t>(*read) : mapped.bytes(),
                                   compress);
    mapped.Unmap();
    if (::unlink(path.c_str()) != 0) {
        ExportError(model, "Could not delete file %s: %s\n", path.c_str(), SystemError().c_str());
        stored = false;
    }
    return stored;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Finishing
// ---------------------------------------------------------------------------------------------

namespace {

// Puts the new pair in place of the old one; false (logged) when it cannot.
void SwitchInNewArchive(ExportModel& model) {
    const std::string target = TargetArchive(model);
    RebuildOptions options;
    options.before_step = SwitchHook();
    const RebuildResult result = ReplaceArchiveWith(target, model.new_archive_path, options);
    if (!result.ok())
        ExportError(model, "Cannot replace the archive %s (%s): %s\n", target.c_str(),
                    RebuildStepName(result.failed_step), result.message.c_str());
    if (result.ok() || result.committed) model.new_archive_path.clear();  // no longer ours
}

void WriteHeader(ExportModel& model, const std::string& header) {
    const std::string path = model.export_folder + model.base_name + ".h";
    const ReplaceResult result = ReplaceFileAtomically(
        path, {reinterpret_cast<const std::uint8_t*>(header.data()), header.size()});
    if (!result.ok()) ExportError(model, "Cannot write the node header %s\n", result.Describe(path).c_str());
}

}  // namespace

bool FinishExport(ExportModel& model) {
    if (!model.prepared) {
        AbandonExport(model);
        model.records.clear();
        return false;
    }
    try {
        CompleteMeshFile(model);
        const std::string header = WriteHierarchyOutputs(model);
        model.records.clear();
        model.texture_context.reset();
        if (!model.archive->Close())
            ExportError(model, "Cannot write the directory of the new archive %s.\n", model.new_archive_path.c_str());
        model.archive.reset();
        if (!model.failed) SwitchInNewArchive(model);
        if (model.failed) {
            if (!model.new_archive_path.empty())
                ExportLogPrintf("The export failed: %s was left as it was.\n", TargetArchive(model).c_str());
        } else {
            WriteHeader(model, header);
        }
    } catch (...) {
        AbandonExport(model);
        throw;
    }
    AbandonExport(model);  // removes what is left: the failed pair, the working folder
    return !model.failed;
}
