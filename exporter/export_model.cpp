// [SECTION] The model and its reset
// [SECTION] Names
// [SECTION] The walk's registrations
// [SECTION] The mesh and collision registrations
#include "exporter/export_model.h"

#include "exporter/export_log.h"
#include "exporter/export_output.h"
#include "exporter/sphere_queue.h"

#include "archive/pak_archive.h"
#include "common/ascii_case.h"
#include "common/c_format.h"
#include "imaging/message_reporter.h"
#include "imaging/texture_output.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// [SECTION] The model and its reset
// ---------------------------------------------------------------------------------------------

ExportModel::ExportModel() = default;

// Hands an unfinished export to AbandonExport when the model is destroyed; for TheExportModel that
// happens during static destruction at process exit.
ExportModel::~ExportModel() { AbandonExport(*this); }

ExportModel& TheExportModel() {
    // A function-local static: built on the first call, with initialisation the language makes
    // thread-safe, and one per process.
    static ExportModel model;
    return model;
}

// Tables and maps are rebuilt at their starting capacities rather than cleared. Options, messages,
// the folder and base names, and the packaging members (working folder, archive, prepared,
// archive_in_use) are left untouched.
void ResetExportModel(ExportModel& model) {
    model.expressions.Release();
    model.matrices.Release();
    model.matrix_text_names.Release();
    model.texture_names.Release();
    model.mesh_names.Release();
    model.materials = UniqueTable(kMaterialTableCapacity, kMaterialKeySize);
    model.matrix_texts.Release();
    model.line_names.Release();
    model.collision_names.Release();
    model.duplicate_names = NameMap(1024);
    model.texture_table = NameMap(1024);
    model.texture_stems = NameMap(1024);
    model.texture_files.clear();
    model.nodes.Release();
    model.records.clear();
    model.texture_counter = 0;
    model.current_object_name.clear();
    model.current_model_index = -1;
    model.spheres.reset();
    model.mesh_written = false;
    model.failed = false;
}

void ExportError(ExportModel& model, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const std::string text = "ERROR: " + FormatCV(format, arguments);
    va_end(arguments);
    AppendToExportLog(text);
    // The export is marked failed even when the log could not be written, so failure never depends
    // on logging.
    model.failed = true;
}

void ShowMessage(ExportModel& model, std::string_view text, std::string_view caption) {
    if (model.messages) {
        model.messages->ShowMessage(text, caption);
        return;
    }
    // "%.*s" with int lengths is used because string_views need not be NUL-terminated: caption
    // "Error" and text "x" print "Error: x".
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Names
// ---------------------------------------------------------------------------------------------

std::string SafeFileName(std::string_view name) {
    std::string safe(name);
    for (char& c : safe) {
        const auto byte = static_cast<unsigned char>(c);
        // The unsigned byte keeps UTF-8 bytes above 0x7F from counting as control characters;
        // "a:b/c" becomes "a_b_c".
        if (byte < 0x20 || std::strchr("\\/:*?\"<>|", c) != nullptr) c = '_';
    }
    return safe;
}

bool QuotableInHierarchy(std::string_view name) {
    for (const char c : name)
        if (c == '"' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

std::string ModelNameFor(std::string_view base_name, std::string_view node_name) {
    // ("viper", "Front Wheel.L") gives "viper_Front_Wheel_L".
    std::string name = std::string(base_name) + "_" + std::string(node_name);
    for (char& c : name)
        if (c == ' ' || c == '-' || c == '.') c = '_';
    return SafeFileName(name);
}

// texture_name is not part of the key, so two materials that differ only in their bitmap get one
// table index.
std::array<std::uint8_t, kMaterialKeySize> MaterialKey(const MaterialRecord& material) {
    std::array<std::uint8_t, kMaterialKeySize> key{};
    for (std::size_t i = 0; i < 4; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &material.colour[i], 4);
        // Bytes are taken by shifting, so the key is little-endian on any host: 1.0f (bits
        // 0x3F800000) becomes 00 00 80 3F.
        for (std::size_t b = 0; b < 4; ++b) key[i * 4 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
    for (std::size_t i = 0; i < 4; ++i) key[16 + i] = material.flags[i];
    return key;
}

MaterialRecord MaterialFromKey(std::span<const std::uint8_t> key) {
    MaterialRecord material;
    for (std::size_t i = 0; i < 4; ++i) {
        std::uint32_t bits = 0;
        for (std::size_t b = 0; b < 4; ++b) bits |= std::uint32_t{key[i * 4 + b]} << (8 * b);
        // memcpy of the rebuilt bits makes MaterialFromKey return the exact floats MaterialKey
        // stored, NaN bits included.
        std::memcpy(&material.colour[i], &bits, 4);
    }
    for (std::size_t i = 0; i < 4; ++i) material.flags[i] = key[16 + i];
    return material;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] The walk's registrations
// ---------------------------------------------------------------------------------------------

ModelRecord& RegisterNode(ExportModel& model, std::string_view node_name) {
    // The index is taken before emplace_back, so it equals the new record's position in the deque.
    model.current_model_index = model.model_count();
    model.current_object_name = std::string(node_name);
    ModelRecord& record = model.records.emplace_back();
    record.index = model.current_model_index;
    record.model_name = ModelNameFor(model.base_name, node_name);
    // Archive members are found ignoring letter case, so names that differ only in case would
    // share their property and collision files: they count as duplicates too.
    const std::string key = AsciiLower(record.model_name);
    if (model.duplicate_names.Lookup(key)) {
        const std::string text = "Error: Duplicate name detected on object " + model.current_object_name +
                                 "!\nPlease correct this and export again.";
        ShowMessage(model, text, "Error");
        AppendToExportLog(text + "\n");
    }
    // The duplicate still gets its own record and the walk goes on; only the message and the log
    // line mark it.
    model.duplicate_names.Insert(key, record.index);
    return record;
}

bool ScaleIsFrozen(const Matrix4& transform) {
    for (int column = 0; column < 3; ++column) {
        float sum = 0.0f;
        for (int row = 0; row < 3; ++row) {
            // Reads column `column` of the upper 3 x 3 part: entries 0, 4, 8 for column 0. A
            // uniform scale of 2 gives length 2 and fails.
            const float value = transform[static_cast<std::size_t>(row * 4 + column)];
            sum += value * value;
        }
        const float length = std::sqrt(sum);
        // Written as a negated range test so that a NaN length also counts as not frozen.
        if (!(length >= 0.999f && length <= 1.001f)) return false;
    }
    return true;
}

namespace {

bool OnlyBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

void RecordTransform(ExportModel& model, const Matrix4& transform, std::string_view property_text) {
    if (!ScaleIsFrozen(transform))
        ShowMessage(model,
                    " Error:  Please freeze all scale transforms on " + model.current_object_name +
                        " before exporting!",
                    "Error");
    ModelRecord& record = model.CurrentModel();
    // The count before the appends is the index the matrix is about to get; the three lists are
    // appended together so that one index matches across all of them.
    record.matrices.Append(model.matrices.count());
    model.matrix_texts.Append(OnlyBlank(property_text) ? std::string("None") : std::string(property_text));
    model.matrix_text_names.Append(record.model_name.empty() ? std::string("No Name") : record.model_name);
    model.matrices.Append(transform);
}

void AddLodRange(ExportModel& model, std::string_view node_name, ModelRecord& record) {
    // "lod12_wheel" passes this gate: at least six characters, with '_' in position 5.
    if (!model.options.use_lod_prefix || node_name.size() < 6 || node_name[5] != '_') return;
    for (std::size_t i = 0; i < 3; ++i)
        if ((node_name[i] | 0x20) != "lod"[i]) return;
    // Character codes as the host's signed characters give them.
    const int a = static_cast<signed char>(node_name[3]) - '0';
    const int b = static_cast<signed char>(node_name[4]) - '0';
    // "lod24_x": a = 2, b = 4, giving {auto_lod2, auto_lod1}; "lod22_x" gives the same pair with
    // high set to -1.
    if (a < 1 || a > 4 || a > b) return;
    const ExportOptions& o = model.options;
    ExpressionPair pair;
    switch (a) {
    case 1: pair = {o.auto_lod1, -1.0f}; break;
    case 2: pair = {o.auto_lod2, o.auto_lod1}; break;
    case 3: pair = {o.auto_lod3, o.auto_lod2}; break;
    // Only a == 4 reaches here, since a has been limited to 1..4.
    default: pair = {-1.0f, o.auto_lod3}; break;
    }
    if (a == b) pair.high = -1.0f;  // the coarsest level of its set
    record.expression = model.expressions.Append(pair);
}

void LinkIntoParent(ExportModel&, ModelRecord& child, ModelRecord* parent) {
    // Only the parent's last_child changes; the model argument is not used.
    if (parent) parent->last_child = child.index;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] The mesh and collision registrations
// ---------------------------------------------------------------------------------------------

std::int32_t RegisterMaterial(ExportModel& model, const MaterialRecord& material) {
    const std::array<std::uint8_t, kMaterialKeySize> key = MaterialKey(material);
    // A negative index means the table is full; it is logged and passed back to the caller
    // unchanged.
    const std::int32_t index = model.materials.AddRecord(key, 0, false);
    if (index < 0)
        ExportError(model,
                    "More than %u materials: the material of %s does not fit the material table.\n",
                    kMaterialTableCapacity, model.current_object_name.c_str());
    return index;
}

std::optional<std::int32_t> FindTexture(const ExportModel& model, std::string_view file_name) {
    // An exact match on the name as given: unlike stems, file names are not lower-cased.
    return model.texture_table.Lookup(file_name);
}

bool TextureStemTaken(const ExportModel& model, std::string_view stem) {
    return model.texture_stems.Lookup(AsciiLower(stem)).has_value();
}

std::int32_t RegisterTexture(ExportModel& model, std::string_view file_name, std::string_view stem) {
    const std::int32_t index = model.texture_counter;
    const std::string key = AsciiLower(stem);
    if (const std::optional<std::int32_t> earlier = model.texture_stems.Lookup(key)) {
        const std::string& earlier_file = model.texture_files[static_cast<std::size_t>(*earlier)];
        std::error_code error;
        // With the error_code overload, a path that cannot be checked yields false without
        // throwing, so the two files count as different and the error below is logged.
        if (std::filesystem::equivalent(earlier_file, std::string(file_name), error)) {
            model.texture_table.Insert(file_name, *earlier);  // the same file, spelt otherwise
            return *earlier;
        }
        // After the error, the new file is still registered under a new index, while the stem map
        // keeps pointing at the earlier texture.
        ExportError(model, "The textures %s and %.*s share the name %.*s; only one of them can be stored.\n",
                    model.texture_files[static_cast<std::size_t>(*earlier)].c_str(),
                    static_cast<int>(file_name.size()), file_name.data(), static_cast<int>(stem.size()),
                    stem.data());
    } else {
        model.texture_stems.Insert(key, index);
    }
    // The table, the name list and the file list grow together, so texture_files[i] and the i-th
    // texture name both belong to index i == texture_counter.
    model.texture_table.Insert(file_name, index);
    model.texture_names.Append(std::string(stem));
    model.texture_files.emplace_back(file_name);
    ++model.texture_counter;
    return index;
}

std::int32_t RegisterCollisionMesh(ExportModel& model, std::string_view file_name) {
    const std::int32_t index = model.collision_names.Append(std::string(file_name));
    // CurrentModel needs a registered node: with index -1, records.at throws std::out_of_range.
    model.CurrentModel().collisions.Append(index);
    return index;
}
