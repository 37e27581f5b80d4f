// [SECTION] Building the node list
// [SECTION] The hierarchy file
// [SECTION] The node header
// [SECTION] Storing the outputs
#include "exporter/hierarchy_writer.h"

#include "exporter/export_log.h"
#include "exporter/export_output.h"

#include "common/ascii_case.h"
#include "common/c_format.h"

#include <string>
#include <unordered_map>

#include <strings.h>

// ---------------------------------------------------------------------------------------------
// [SECTION] Building the node list
// ---------------------------------------------------------------------------------------------

namespace {

// The record's first entry (type 7 or 1), or -1 when the record is refused.
std::int32_t PlaceFirstEntry(ExportModel& model, ModelRecord& record) {
    NodeEntry entry;
    entry.name = record.model_name;
    // Collisions win: a record with any collision index becomes a collision entry for its first
    // one, whatever its matrices hold; only without collisions must there be exactly one matrix.
    if (!record.collisions.empty()) {
        entry.type = kNodeCollision;
        entry.index = record.collisions.front();
    } else if (record.matrices.size() == 1) {
        entry.type = kNodeModel;
        entry.index = record.matrices.front();
    } else {
        // The record is left unplaced, so a later link to it or BuildNodeList's loop tries it
        // again and logs the same lines again; whoever would have linked to it gets -1.
        AppendToExportLog(record.matrices.empty() ? "ERROR: Model without matrix!\n"
                                                  : "ERROR: More than 1 matrix per model!\n");
        ExportLogPrintf("In model with SubName %s\n", record.model_name.c_str());
        return -1;
    }
    const std::int32_t position = model.nodes.Append(std::move(entry));
    // Marked placed before its siblings and children are placed, so any later link naming this
    // record reuses this entry instead of appending a second copy.
    record.placed = true;
    record.first_node = position;
    return position;
}

// Appends `entry` as the child of entry `parent`; returns its position.
std::int32_t AppendChild(ExportModel& model, std::int32_t parent, std::int32_t type, std::int32_t index) {
    // Chain entries carry no name, so HeaderText skips them; child and sibling start at -1 until
    // something links them.
    const std::int32_t position = model.nodes.Append({std::string(), type, index, -1, -1});
    // Indexed again after Append rather than through a reference taken earlier, because Append can
    // grow the array and invalidate such references.
    model.nodes[static_cast<std::size_t>(parent)].child = position;
    return position;
}

// The LOD range and the material, texture and mesh entries below the first entry `current`;
// returns the last entry of the chain.
std::int32_t PlaceChain(ExportModel& model, ModelRecord& record, std::int32_t current) {
    // The chain is a single child path. For example, with an expression and two meshes, first
    // entry 10 leads to LOD 11, material 12, texture 13, mesh 14, material 15, texture 16 and mesh
    // 17, and 17 is returned.
    if (record.expression >= 0) current = AppendChild(model, current, kNodeLodRange, record.expression);
    record.meshes.ResetCursor();
    record.materials.ResetCursor();
    record.textures.ResetCursor();
    const char* name = record.model_name.c_str();
    while (const std::optional<std::int32_t> mesh = record.meshes.TakeNext()) {
        std::optional<std::int32_t> material = record.materials.TakeNext();
        if (!material) ExportLogPrintf("Warning: Unequal material / mesh lists : %s!\n", name);
        std::optional<std::int32_t> texture = record.textures.TakeNext();
        if (!texture) ExportLogPrintf("Warning: Unequal texture / mesh lists : %s!\n", name);
        // A -1 mesh still consumes its material and texture above, so the three lists stay aligned
        // for the meshes after it.
        if (*mesh == -1) continue;
        // A missing material or texture is written with index -1, and the chain continues.
        current = AppendChild(model, current, kNodeMaterial, material.value_or(-1));
        current = AppendChild(model, current, kNodeTexture, texture.value_or(-1));
        current = AppendChild(model, current, kNodeMesh, *mesh);
    }
    if (!record.textures.AtEnd()) ExportLogPrintf("Warning: Unequal mesh / texture lists : %s!\n", name);
    return current;
}

// Places a record: its first entry, then the chain of its earlier siblings (with their
// subtrees), then its own chain, then its children from the last visited back. Returns the
// position of its first entry, or -1. Works with a stack of its own, so a deep tree or a long
// row of siblings cannot exhaust the thread's stack.
std::int32_t Place(ExportModel& model, std::int32_t root) {
    struct Frame {
        ModelRecord* record;
        // Tracks where the record's work resumes after a sibling or child placement pops back with
        // its result in `returned`.
        int stage;  // 0: first entry made; 1: siblings placed; 2: children placed
        std::int32_t first;
        std::int32_t last;
    };
    std::vector<Frame> stack;
    std::int32_t returned = -1;
    // Resets `returned` to -1 first, so an index out of range or a refused record leaves the
    // caller linking to -1; an already placed record returns its existing first entry and pushes
    // nothing.
    const auto start = [&](std::int32_t index) {
        returned = -1;
        if (index < 0 || index >= model.model_count()) return;
        ModelRecord& record = model.records[static_cast<std::size_t>(index)];
        if (record.placed) {
            returned = record.first_node;
            return;
        }
        const std::int32_t first = PlaceFirstEntry(model, record);
        if (first >= 0) stack.push_back({&record, 0, first, first});
    };
    start(root);
    while (!stack.empty()) {
        // `frame` refers into `stack`, and start() can push_back and reallocate it, so every
        // branch finishes writing to the frame before it calls start().
        Frame& frame = stack.back();
        if (frame.stage == 0) {
            frame.stage = 1;
            start(frame.record->previous_sibling);
        } else if (frame.stage == 1) {
            // `returned` now holds the first entry of the earlier sibling, or -1. Because siblings
            // are placed before the record's own chain, entries are numbered from the first entry
            // of the last visited child through its earlier siblings.
            model.nodes[static_cast<std::size_t>(frame.first)].sibling = returned;
            frame.last = PlaceChain(model, *frame.record, frame.first);
            frame.stage = 2;
            start(frame.record->last_child);
        } else {
            // The last chain entry, the first entry itself when there is no chain, leads to the
            // first entry of the last child.
            model.nodes[static_cast<std::size_t>(frame.last)].child = returned;
            // Handed back to the parent's frame, or to the caller when the stack empties.
            returned = frame.first;
            stack.pop_back();
        }
    }
    return returned;
}

// Windows text: every "\n" becomes CR LF.
std::string WindowsText(const std::string& text) {
    std::string out;
    // Reserves for roughly one line break in sixteen bytes; more line breaks simply make the
    // string grow.
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

void BuildNodeList(ExportModel& model) {
    // Sets the node count to 0, so the list is rebuilt from scratch; the records' placed flags are
    // not touched here.
    model.nodes.Release();
    for (std::int32_t i = 0; i < model.model_count(); ++i)
        if (!model.records[static_cast<std::size_t>(i)].placed) Place(model, i);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] The hierarchy file
// ---------------------------------------------------------------------------------------------

std::string HierarchyText(const ExportModel& model, const PropertyFileSink& property_file) {
    std::string text;
    const auto count = [&](std::int32_t n) { text += FormatC("    %d\n", n); };
    const auto quoted = [&](const std::string& name) { text += FormatC("    \"%s\"\n", name.c_str()); };

    // The version and collision block appear only when at least one collision name exists.
    if (model.collision_names.count() > 0) {
        text += "\n//Version Number\n\n\"Version\"\n";
        text += FormatC("\n%d\n\n", 2);
        text += "\n// Number of Collision Data meshes\n\n";
        count(model.collision_names.count());
        text += "\n// Collision Data list\n\n";
        for (std::int32_t i = 0; i < model.collision_names.count(); ++i) quoted(model.collision_names[i]);
    }

    text += "\n// Number of lines\n\n";
    // Only the count of line names is written; no names follow the list heading.
    count(model.line_names.count());
    text += "\n// Line name list\n\n";

    text += "\n// Number of textures\n\n";
    count(model.texture_names.count());
    text += "\n// Texture name list\n\n";
    for (std::int32_t i = 0; i < model.texture_names.count(); ++i) quoted(model.texture_names[i]);

    text += "\n// Number of materials\n\n";
    count(static_cast<std::int32_t>(model.materials.Count()));
    text += "\n// Material name list\n\n";
    for (std::uint32_t i = 0; i < model.materials.Count(); ++i) {
        const MaterialRecord m = MaterialFromKey(model.materials.Record(i));
        // Bits are taken out of array order: flags[1] is bit 0 and flags[0] is bit 1. For example,
        // flags[0] and flags[3] set give 2 | 8 = 10.
        const int flags = (m.flags[1] ? 1 : 0) | (m.flags[0] ? 2 : 0) | (m.flags[2] ? 4 : 0) | (m.flags[3] ? 8 : 0);
        text += FormatC("    %f     %f    %f    %f    %d\n", m.colour[0], m.colour[1], m.colour[2],
                        m.colour[3], flags);
    }

    text += "\n// Number of matrices\n\n";
    count(model.matrices.count());
    text += "\n// Matrix name list\n\n";
    for (std::int32_t i = 0; i < model.matrices.count(); ++i) {
        const Matrix4& m = model.matrices[i];
        // The 16 floats are written as four rows of four, row r taking elements r*4 to r*4+3, each
        // row ending in a semicolon.
        for (std::size_t row = 0; row < 4; ++row)
            text += FormatC("    %8f    %8f    %8f    %8f;\n", m[row * 4], m[row * 4 + 1], m[row * 4 + 2],
                            m[row * 4 + 3]);
        const std::string& property_text = model.matrix_texts[i];
        // The comparison ignores case, so "none" also writes no property file; an empty sink still
        // gets the file's name written into the hierarchy.
        if (strcasecmp(property_text.c_str(), "None") != 0) {
            const std::string file_name = model.matrix_text_names[i] + ".txt";
            text += FormatC("\"%s\"\n", file_name.c_str());
            if (property_file) property_file(file_name, property_text);
        } else {
            text += "\"None\"\n";
        }
        text += "\n";
    }

    text += "\n// Number of meshes\n\n";
    count(model.mesh_names.count());
    text += "\n// Mesh name list\n\n";
    for (std::int32_t i = 0; i < model.mesh_names.count(); ++i)
        if (!model.mesh_names[i].empty()) quoted(model.mesh_names[i]);

    text += "\n// Number of expressions\n\n";
    count(model.expressions.count());
    text += "\n// Expression list :\n// HIGH_VAL  LOW_VAL\n\n";
    for (std::int32_t i = 0; i < model.expressions.count(); ++i)
        text += FormatC("    %f    %f\n", model.expressions[i].high, model.expressions[i].low);

    text += "\n// Number of nodes\n\n";
    count(model.nodes.count());
    text += "\n// Node list :\n// TYPE  INDEX  CHILD  SIBLING\n\n";
    for (std::int32_t i = 0; i < model.nodes.count(); ++i) {
        const NodeEntry& entry = model.nodes[i];
        text += FormatC("    %d    %d", entry.type, entry.index);
        // A -1 link is written as NULL, for child and sibling alike.
        text += entry.child == -1 ? std::string("    NULL") : FormatC("    %d", entry.child);
        text += entry.sibling == -1 ? std::string("    NULL\n") : FormatC("    %d\n", entry.sibling);
    }
    text += "\n\n";
    return WindowsText(text);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] The node header
// ---------------------------------------------------------------------------------------------

std::string HeaderIdentifier(std::string_view node_name) {
    std::string identifier;
    identifier.reserve(node_name.size() + 1);
    // Each byte maps to exactly one output byte, so a byte above 127 becomes one "_" each. For
    // example, "3dBox-A" becomes "_3DBOX_A".
    if (!node_name.empty() && node_name[0] >= '0' && node_name[0] <= '9') identifier += '_';
    for (const char c : node_name) {
        if (c >= 'a' && c <= 'z') identifier += AsciiUpper(c);
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') identifier += c;
        else identifier += '_';
    }
    return identifier;
}

std::string HeaderText(ExportModel& model) {
    std::string base = model.base_name;  // a line break in it would end the comment early
    for (char& c : base)
        if (static_cast<unsigned char>(c) < 0x20) c = '_';
    std::string text = FormatC("\n// Node identifiers for %s hierarchy\n\n", base.c_str());
    // A second define of one name would redefine the macro: the first node keeps it.
    std::unordered_map<std::string, std::string> defined;  // identifier -> its node's model name
    for (std::int32_t i = 0; i < model.nodes.count(); ++i) {
        NodeEntry& entry = model.nodes[i];
        // Only first entries carry a name; the unnamed chain entries are skipped, but their
        // positions still count in `i`.
        if (entry.name.empty()) continue;
        const std::string model_name = entry.name;
        // Overwrites the node's name in model.nodes with its upper-cased form; the original is
        // kept in model_name for the warning.
        entry.name = AsciiUpper(entry.name);
        std::string identifier = HeaderIdentifier(entry.name);
        const auto [first, inserted] = defined.try_emplace(identifier, model_name);
        if (!inserted) {
            // Model names equal but for letter case have had the duplicate-name message already.
            if (AsciiUpper(first->second) != entry.name)
                ExportLogPrintf("Warning: The nodes %s and %s share the name %s in %s.h; only %s is defined.\n",
                                first->second.c_str(), model_name.c_str(), identifier.c_str(), base.c_str(),
                                first->second.c_str());
            continue;
        }
        text += FormatC("#define %s        %d\n", identifier.c_str(), i);
    }
    text += "\n\n";
    return WindowsText(text);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Storing the outputs
// ---------------------------------------------------------------------------------------------

namespace {

std::span<const std::uint8_t> BytesOf(const std::string& text) {
    // A view over the string's own bytes, valid only while that string lives and is unchanged.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string WriteHierarchyOutputs(ExportModel& model) {
    // The node list must exist before HierarchyText writes the node section and before HeaderText
    // names its entries.
    BuildNodeList(model);
    const std::string hierarchy =
        HierarchyText(model, [&](const std::string& file_name, const std::string& text) {
            // Property files are stored as the matrices are written, before the hierarchy file,
            // and uncompressed, where the hierarchy file passes true.
            StoreOutputBytes(model, file_name, BytesOf(text), false);
        });
    StoreOutputBytes(model, model.base_name + ".hie", BytesOf(hierarchy), true);
    if (model.mesh_written) StoreOutputFile(model, MeshFileName(model), true);
    // Runs last because it upper-cases the names held in model.nodes.
    return HeaderText(model);
}
