// The export model: everything one export gathers before it is written out.
//
// One export at a time fills one ExportModel (the plug-in uses TheExportModel()):
//
//   ExportModel& model = TheExportModel();
//   model.options.export_type = kExportCar;              // from the options dialog
//   model.messages = &message_boxes;                     // where message boxes go
//   if (PrepareExport(model, "/data/cars/viper.pak")) {  // exporter/export_output.h
//       ModelRecord& body = RegisterNode(model, "Body"); // the walk, per node
//       ReportProgress(body.model_name, model.current_model_index);
//       RecordTransform(model, local_transform, property_text);
//       AddLodRange(model, "Body", body);
//       // ... the mesh export fills body's mesh, material and texture lists:
//       body.meshes.Append(mesh_index);
//       body.materials.Append(RegisterMaterial(model, material));
//       body.textures.Append(texture_index);
//       LinkIntoParent(model, body, nullptr);
//   }
//   const bool ok = FinishExport(model);                 // writes, packs, switches in
//
// Every problem that makes the export fail goes through ExportError, which writes an
// "ERROR: ..." line to the export log and marks the export failed; a failed export leaves the
// previous archive as it was (exporter/export_output.h). Warnings go to the log only
// (ExportLogPrintf, exporter/export_log.h).
//
// Model records live in a deque: a reference to a record stays valid while later records are
// registered. Records link to each other by index (-1 for none). There is no fixed limit on
// the number of records: the hierarchy file counts nodes with a plain number, so the game takes
// as many as the file lists.
#pragma once

#include "exporter/growable_array.h"
#include "exporter/name_map.h"
#include "exporter/unique_table.h"

#include "common/error.h"

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class MessageReporter;
class PakArchive;
class SphereQueue;
class TextureOutputContext;

// ---------------------------------------------------------------------------------------------
// Options chosen before the export (the options and LOD dialogs fill them; they survive Reset)
// ---------------------------------------------------------------------------------------------

enum ExportType : std::int32_t {
    kExportCar = 0,
    kExportLevel = 1,
    kExportDingable = 2,
    kExportNone = 3,  // nothing chosen (the value at load)
};

struct ExportOptions {
    std::int32_t export_type = kExportNone;
    bool use_lod_prefix = false;
    float auto_lod1 = -1.0f;  // where the 2nd level of detail switches in; -1 unused
    float auto_lod2 = -1.0f;  // the 3rd
    float auto_lod3 = -1.0f;  // the 4th
    bool cancelled = false;   // set by the progress window's Cancel; the walk polls it
};

// ---------------------------------------------------------------------------------------------
// Records and list elements
// ---------------------------------------------------------------------------------------------

// A 4 x 4 matrix, row by row: rows 0 to 2 are the axis rows followed by 0, row 3 the
// translation followed by 1 (row vectors: local x parent = world).
using Matrix4 = std::array<float, 16>;

// A LOD range of the expression list. New slots hold -1, -1.
struct ExpressionPair {
    float high = -1.0f;
    float low = -1.0f;
};

// What a node's material gives its mesh.
struct MaterialRecord {
    std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};  // red, green, blue, scalar property
    // byte 0: map channel 9 enabled (reflection map); byte 1: the further yes/no property
    // (two-sided); bytes 2 and 3 stay 0.
    std::array<std::uint8_t, 4> flags{};
    std::string texture_name;  // the bitmap's file name; empty without one
};

// The material table's key: the 4 colour floats then the 4 flag bytes, little-endian.
inline constexpr std::size_t kMaterialKeySize = 20;
std::array<std::uint8_t, kMaterialKeySize> MaterialKey(const MaterialRecord& material);
// The colour and flags of a stored key (the texture name stays empty).
MaterialRecord MaterialFromKey(std::span<const std::uint8_t> key);

// An ordered list of indices with a read cursor that starts at the front.
class OrderedList {
public:
    void Append(std::int32_t value) { items_.push_back(value); }
    void ResetCursor() { cursor_ = 0; }
    // The element at the cursor, moving it on; nothing at the end.
    std::optional<std::int32_t> TakeNext() {
        if (cursor_ >= items_.size()) return std::nullopt;
        return items_[cursor_++];
    }
    bool AtEnd() const { return cursor_ >= items_.size(); }
    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    std::int32_t front() const { return items_.front(); }
    const std::vector<std::int32_t>& items() const { return items_; }

private:
    std::vector<std::int32_t> items_;
    std::size_t cursor_ = 0;
};

// One visited scene node, in walk order.
struct ModelRecord {
    std::int32_t index = -1;  // its position in ExportModel::records
    OrderedList matrices;     // matrix-list indices (normally exactly one)
    OrderedList textures;     // texture indices, one per mesh
    OrderedList meshes;       // mesh indices
    OrderedList materials;    // material indices, one per mesh
    OrderedList collisions;   // collision-name indices
    std::string model_name;   // ModelNameFor(export base name, node name)
    bool placed = false;              // placed in the node list
    std::int32_t first_node = -1;     // its first node-list position once placed
    std::int32_t expression = -1;     // its LOD range, -1 when none
    std::int32_t previous_sibling = -1;  // record of the child visited just before it
    std::int32_t last_child = -1;        // record of its last visited child
};

// Node-list entry types of the hierarchy file.
enum NodeType : std::int32_t {
    kNodeModel = 1,      // index: matrix list
    kNodeTexture = 2,    // texture-name list
    kNodeMesh = 3,       // mesh-name list
    kNodeLodRange = 4,   // expression list
    kNodeMaterial = 5,   // material table
    kNodeCollision = 7,  // collision-name list
};

struct NodeEntry {
    std::string name;  // the model name on a model's first entry, else empty
    std::int32_t type = 0;
    std::int32_t index = -1;
    std::int32_t sibling = -1;
    std::int32_t child = -1;
};

// ---------------------------------------------------------------------------------------------
// The model
// ---------------------------------------------------------------------------------------------

inline constexpr std::uint32_t kMaterialTableCapacity = 1024;

struct ExportModel {
    ExportModel();
    ~ExportModel();  // abandons an export still in progress (exporter/export_output.h)
    ExportModel(const ExportModel&) = delete;
    ExportModel& operator=(const ExportModel&) = delete;

    ExportOptions options;
    // Where message boxes go; null prints them on standard error as "<caption>: <text>".
    MessageReporter* messages = nullptr;

    // Names and state of the export.
    std::string export_folder;  // the chosen file's folder, with its trailing separator
    std::string base_name;      // the chosen file's name without its last four characters
    std::string current_object_name;
    std::int32_t current_model_index = -1;
    std::deque<ModelRecord> records;
    bool mesh_written = false;      // a mesh file has been written in this export
    bool archive_in_use = false;
    bool compress_outputs = false;
    bool failed = false;            // an error made this export fail

    // The collected lists, printed by the hierarchy file.
    CollectedList<NodeEntry> nodes{2};
    CollectedList<Matrix4> matrices{1024};
    CollectedList<std::string> matrix_texts{1024};       // property text, or "None"
    CollectedList<std::string> matrix_text_names{1024};  // property file stems
    CollectedList<ExpressionPair> expressions{1024};
    CollectedList<std::string> mesh_names{1024};
    CollectedList<std::string> texture_names{1024};
    CollectedList<std::string> collision_names{1024};
    CollectedList<std::string> line_names{1024};  // always empty
    UniqueTable materials{kMaterialTableCapacity, kMaterialKeySize};
    NameMap duplicate_names{1024};  // model name -> model index
    NameMap texture_table{1024};    // texture file name -> texture index
    std::int32_t texture_counter = 0;
    std::vector<std::string> texture_files;  // per texture index: its file name
    NameMap texture_stems{1024};              // lower-case stem -> texture index

    // Packaging (exporter/export_output.h): the private working folder the writers put their
    // files in, the new archive being built, and the texture output's context.
    std::filesystem::path working_folder;
    std::unique_ptr<PakArchive> archive;
    std::unique_ptr<TextureOutputContext> texture_context;
    std::unique_ptr<SphereQueue> spheres;  // the mesh file's spheres still being fitted
    std::string new_archive_path;  // the new pair's PAK while it is built
    bool prepared = false;

    // The record being filled (the last registered); there must be one.
    ModelRecord& CurrentModel() { return records.at(static_cast<std::size_t>(current_model_index)); }
    std::int32_t model_count() const { return static_cast<std::int32_t>(records.size()); }
};

// The process-wide model of the plug-in.
ExportModel& TheExportModel();

// Frees the collected lists, re-creates the tables and maps, and empties the records; the
// options, the message reporter and the packaging state stay. PrepareExport calls it.
void ResetExportModel(ExportModel& model);

// Appends "ERROR: <text>" to the export log and marks the export failed. `format` is the text
// after "ERROR: ", ending in "\n".
void ExportError(ExportModel& model, const char* format, ...) VELMAR_PRINTF_FORMAT(2, 3);

// Shows a message box through model.messages.
void ShowMessage(ExportModel& model, std::string_view text, std::string_view caption);

// ---------------------------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------------------------

// A text usable as a file and archive member name: every byte that cannot be in a file name
// (`\`, `/`, `:`, `*`, `?`, `"`, `<`, `>`, `|` and control characters) becomes `_`. Valid
// names come back unchanged.
std::string SafeFileName(std::string_view name);

// False for a name with a double quote or a control character: the hierarchy file lists names
// between double quotes, one a line, and such a name would end its quotes or its line early.
bool QuotableInHierarchy(std::string_view name);

// base + "_" + node name, with every blank, "-" and "." turned into "_", then SafeFileName.
std::string ModelNameFor(std::string_view base_name, std::string_view node_name);

// ---------------------------------------------------------------------------------------------
// What the scene walk does to the model, per node
// ---------------------------------------------------------------------------------------------

// Registers the node as a new record and makes it the current model: sets the current model
// index and object name, and the model name. A model name already registered shows
// "Error: Duplicate name detected on object <node>!\nPlease correct this and export again."
// (caption "Error") and logs the same text; the export goes on. The caller reports progress.
ModelRecord& RegisterNode(ExportModel& model, std::string_view node_name);

// Whether the three columns of the matrix's upper 3 x 3 part each have a length within
// [0.999, 1.001].
bool ScaleIsFrozen(const Matrix4& transform);

// Records the current model's local transform and property text: the scale check (message
// " Error:  Please freeze all scale transforms on <node> before exporting!", caption "Error";
// the transform is still recorded), the property text ("None" when empty or only blanks,
// tabs, CR and LF), the matrix with its text name (the model name, or "No Name").
void RecordTransform(ExportModel& model, const Matrix4& transform, std::string_view property_text);

// With the LOD prefix option on and a node name "lodAB_..." (any letter case, 1 <= A <= 4,
// A <= B), appends the LOD range of level A and sets the record's expression index.
void AddLodRange(ExportModel& model, std::string_view node_name, ModelRecord& record);

// Makes `child` the last child of `parent` (none for the exported root). The walk sets the
// previous sibling itself: child.previous_sibling = the record of the child walked before.
void LinkIntoParent(ExportModel& model, ModelRecord& child, ModelRecord* parent);

// ---------------------------------------------------------------------------------------------
// What the mesh and collision exports register
// ---------------------------------------------------------------------------------------------

// The material's index in the material table. More than kMaterialTableCapacity distinct
// materials: "ERROR: More than 1024 materials ..." and -1.
std::int32_t RegisterMaterial(ExportModel& model, const MaterialRecord& material);

// The index of a texture file name registered before, or nothing.
std::optional<std::int32_t> FindTexture(const ExportModel& model, std::string_view file_name);

// Registers a new texture: the table maps `file_name` to the texture counter, `stem` (the
// file name without folder and extension) joins the texture-name list, and the counter goes
// up. Returns the new index. A stem already registered for another file name (letter case
// ignored, as archive member names are) logs "ERROR: The textures <a> and <b> share the name
// <stem>; only one of them can be stored.": both would be the same archive member. When the
// two names are one file spelt two ways ("tex/rock.tga", "tex/../tex/rock.tga"), the new
// name is mapped to the earlier index instead, which is returned.
std::int32_t RegisterTexture(ExportModel& model, std::string_view file_name, std::string_view stem);

// Whether a registered texture already has `stem` (letter case ignored): its files would be
// the same archive members.
bool TextureStemTaken(const ExportModel& model, std::string_view stem);

// Registers a collision file (normally the current model's name + ".zoro"): its index joins
// the current model's collision list and the name the collision-name list. Returns the index.
std::int32_t RegisterCollisionMesh(ExportModel& model, std::string_view file_name);
