/*
 * Builds the end-of-export summary from three sources and renders it as text or JSON. CountSubtree
 * walks the exported scene subtree for node and triangle counts. ClassifyProblems merges the
 * plug-in's messages with the export log into errors and warnings. ReadArchiveCounts reopens the
 * written PAK to read the hierarchy file's counts and the PAK and DIR sizes. All three add to one
 * ExportSummary, which SummaryText and SummaryJson then format without changing it.
 */
#include "host/export_summary.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>

#include "archive/compressed_file.h"
#include "archive/pak_archive.h"

namespace fs = std::filesystem;

// Depth-first over an explicit stack, so a deep hierarchy cannot exhaust the call stack; children
// are pushed in order and so popped in reverse, which does not affect the totals.
void CountSubtree(host::Node* root, ExportSummary& summary) {
    std::vector<host::Node*> pending;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
        host::Node* node = pending.back();
        pending.pop_back();
        ++summary.nodes;
        host::Object* object = node->EvaluateWorldState(0).object;
        if (object && object->CanConvertTo(host::triObjectClassID)) {
            if (host::Object* tri = object->ConvertTo(0, host::triObjectClassID)) {
                summary.triangles += static_cast<host::TriObject*>(tri)->TriangleMesh().FaceCount();
                // A converted copy that differs from the node's own object is released here; when
                // the object already is a triangle object it is left alone.
                if (tri != object) tri->DeleteMe();
            }
        }
        for (int i = 0; i < node->ChildCount(); ++i)
            if (host::Node* child = node->Child(i)) pending.push_back(child);
    }
}

namespace {

// The line without its leading and trailing blanks.
std::string_view Trimmed(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    // The length runs from the first to the last kept character inclusive, e.g. "  x y\r" gives
    // first 2, last 4, so "x y".
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// The index of the first message holding `text`, or none.
std::optional<std::size_t> MessageHolding(const std::vector<std::string>& messages, std::string_view text) {
    // Without this guard an empty text would match every message, since find("") returns 0.
    if (text.empty()) return std::nullopt;
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (messages[i].find(text) != std::string::npos) return i;
    return std::nullopt;
}

}  // namespace

void ClassifyProblems(const std::vector<std::string>& messages, const std::vector<std::string>& log_lines,
                      ExportSummary& summary) {
    // The summary may already hold errors, so message i lands at index first_message + i.
    const std::size_t first_message = summary.errors.size();
    for (const std::string& message : messages) summary.errors.push_back(message);
    // Marks messages that already have a heading line, so only the first heading found is put in
    // front of a message; later ones are dropped.
    std::vector<bool> headed(messages.size(), false);
    for (std::size_t i = 0; i < log_lines.size(); ++i) {
        const std::string& line = log_lines[i];
        // A note about a texture made, and the outcome the summary states itself.
        if (line.starts_with("Autocreating texture") || line.starts_with("The export failed:")) continue;
        const std::string_view text = Trimmed(line);
        if (text.empty()) continue;  // a blank line of a text logged whole
        // The plug-in logs many of the messages it shows, line by line: one problem, listed once.
        if (MessageHolding(messages, text)) continue;
        // A line that heads a shown message's text in the log ("ERROR: Collision data of <model>
        // cannot be read:" over the reader's message) is the same problem: it goes in front of
        // the message, which then says where.
        if (text.ends_with(':') && i + 1 < log_lines.size()) {
            // For "ERROR: Collision data of wheel cannot be read:" followed by a line equal to
            // shown message 2, message 2 becomes that heading, a newline, then its own text.
            if (const std::optional<std::size_t> message = MessageHolding(messages, Trimmed(log_lines[i + 1]))) {
                if (!headed[*message])
                    summary.errors[first_message + *message] = std::string(text) + "\n" + messages[*message];
                headed[*message] = true;
                continue;
            }
        }
        // The test is case-sensitive and looks at the untrimmed line.
        if (line.find("ERROR") != std::string::npos)
            summary.errors.push_back(line);
        else
            summary.warnings.push_back(line);
    }
}

namespace {

// The number printed under "// Number of <what>" in the hierarchy file, or 0.
std::int64_t HierarchyCount(const std::string& hierarchy, const std::string& what) {
    // The heading must end in CR LF; a file with bare LF line ends yields 0 for every count.
    const std::string heading = "// Number of " + what + "\r\n";
    const std::size_t at = hierarchy.find(heading);
    if (at == std::string::npos) return 0;
    long long value = 0;
    // The leading space in " %lld" skips the blanks and line break before the number; anything
    // else there gives 0.
    return std::sscanf(hierarchy.c_str() + at + heading.size(), " %lld", &value) == 1 ? value : 0;
}

std::uint64_t SizeOf(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    // A missing or unreadable file counts as 0 bytes rather than failing.
    return error ? 0 : size;
}

}  // namespace

bool ReadArchiveCounts(const fs::path& pak, ExportSummary& summary) {
    PakArchive archive;
    if (!archive.Open(pak.string(), PAK_MODE_READ)) return false;
    std::string hierarchy;
    for (const PakEntry& entry : archive.ListEntries()) {
        // The length test keeps a member named just ".tx" from counting.
        if (entry.name.size() > 3 && entry.name.ends_with(".tx")) ++summary.textures_cooked;
        // Members whose stored range runs past the archive bytes are skipped before subspan could
        // read outside them.
        if (!entry.name.ends_with(".hie") || std::uint64_t(entry.offset) + entry.length > archive.pak_bytes().size())
            continue;
        const auto stored = archive.pak_bytes().subspan(entry.offset, entry.length);
        std::uint32_t length = 0;
        // When decompression fails, hierarchy keeps whatever an earlier .hie member gave;
        // otherwise the last readable .hie member wins.
        if (ParseCompressedHeader(stored, length)) {
            if (auto restored = DecompressBuffer(stored))
                hierarchy.assign(reinterpret_cast<const char*>(restored->data()), restored->size());
        } else {
            hierarchy.assign(stored.begin(), stored.end());
        }
    }
    // Returning false here leaves the hierarchy counts and size untouched, though textures_cooked
    // has already been added to.
    if (hierarchy.empty()) return false;
    summary.meshes = HierarchyCount(hierarchy, "meshes");
    summary.materials = HierarchyCount(hierarchy, "materials");
    summary.textures = HierarchyCount(hierarchy, "textures");
    summary.collision_meshes = HierarchyCount(hierarchy, "Collision Data meshes");
    fs::path dir = pak;
    // "car.pak" becomes "car.dir", the directory file written beside the archive.
    dir.replace_extension(".dir");
    summary.archive_bytes = SizeOf(pak) + SizeOf(dir);
    return true;
}

std::string SummaryText(const ExportSummary& s) {
    char text[1024];
    // snprintf cuts the text at 1023 characters, so very long scene or archive paths shorten the
    // output.
    std::snprintf(text, sizeof text,
                  "Export summary: %s\n"
                  "  archive           %s (%s, %llu bytes)\n"
                  "  nodes             %lld\n"
                  "  triangles         %lld\n"
                  "  meshes            %lld\n"
                  "  materials         %lld\n"
                  "  textures          %lld (%lld cooked)\n"
                  "  collision meshes  %lld\n"
                  "  warnings          %zu\n"
                  "  errors            %zu\n",
                  s.scene.c_str(), s.archive.c_str(), s.exported ? "written" : "not written",
                  static_cast<unsigned long long>(s.archive_bytes), static_cast<long long>(s.nodes),
                  static_cast<long long>(s.triangles), static_cast<long long>(s.meshes),
                  static_cast<long long>(s.materials), static_cast<long long>(s.textures),
                  static_cast<long long>(s.textures_cooked), static_cast<long long>(s.collision_meshes),
                  s.warnings.size(), s.errors.size());
    return text;
}

namespace {

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

std::string JsonList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + JsonText(items[i]);
    return out + "]";
}

}  // namespace

std::string SummaryJson(const ExportSummary& s) {
    std::string out = "{\n";
    // Each call appends one member; `last` drops the trailing comma that JSON forbids after the
    // final member.
    const auto field = [&out](const char* name, const std::string& value, bool last = false) {
        out += "  \"" + std::string(name) + "\": " + value + (last ? "\n" : ",\n");
    };
    field("scene", JsonText(s.scene));
    field("archive", JsonText(s.archive));
    field("exported", s.exported ? "true" : "false");
    field("archive_bytes", std::to_string(s.archive_bytes));
    field("nodes", std::to_string(s.nodes));
    field("triangles", std::to_string(s.triangles));
    field("meshes", std::to_string(s.meshes));
    field("materials", std::to_string(s.materials));
    field("textures", std::to_string(s.textures));
    field("textures_cooked", std::to_string(s.textures_cooked));
    field("collision_meshes", std::to_string(s.collision_meshes));
    field("warnings", JsonList(s.warnings));
    field("errors", JsonList(s.errors), true);
    return out + "}\n";
}
