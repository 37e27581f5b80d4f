// What one export made, for the user and for build pipelines: the one-screen summary that ends
// every export of dravex-export, and the same as JSON (--report FILE.json).
//
// Counts come from the scene as the host presented it (nodes and triangles of the exported
// subtree) and from the archive read back (meshes, materials, textures and collision meshes
// from the hierarchy file's counts, cooked textures from the descriptor members, sizes from the
// two files). Problems are the messages the plug-in gave and the export log's lines: a line
// with "ERROR" or a message is an error, any other log line is a warning, except the texture
// notes, the line saying the export failed (the summary says so), blank lines and the lines
// that repeat a message shown. A line ending in ":" just over a shown message's text in the log
// heads that message's error instead of being one of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/sdk/scene.h"

struct ExportSummary {
    std::string scene;
    std::string archive;
    bool exported = false;
    std::int64_t nodes = 0;
    std::int64_t triangles = 0;
    std::int64_t meshes = 0;
    std::int64_t materials = 0;
    std::int64_t textures = 0;          // texture names in the hierarchy file
    std::int64_t textures_cooked = 0;   // texture descriptors in the archive
    std::int64_t collision_meshes = 0;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::uint64_t archive_bytes = 0;  // PAK + DIR
};

// Nodes and triangles of `root`'s subtree (root included), without recursion.
void CountSubtree(host::Node* root, ExportSummary& summary);

// Sorts the plug-in's messages and the export log's lines into errors and warnings.
void ClassifyProblems(const std::vector<std::string>& messages, const std::vector<std::string>& log_lines,
                      ExportSummary& summary);

// Reads the archive `pak` (and its DIR) back for the counts above. False when it cannot be
// opened or holds no hierarchy file.
bool ReadArchiveCounts(const std::filesystem::path& pak, ExportSummary& summary);

std::string SummaryText(const ExportSummary& summary);
std::string SummaryJson(const ExportSummary& summary);
