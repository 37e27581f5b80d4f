// One ZORO file opened for editing its physical constants: the bytes as read at start, what
// they say, and the rewrite that changes the 32-byte physical block and keeps every other byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zoro/zoro_file.h"

namespace ambrel {

struct ZoroDocument {
    std::string path;                 // as given on the command line
    std::vector<std::uint8_t> bytes;  // the whole file as read, of any size
    zoro::ZoroSummary summary;

    // Saving is offered only when the physical block itself is intact (the file holds at least
    // its 32 bytes); damage further on is shown but does not stop a rewrite of the block.
    bool CanSave() const { return summary.physical.has_value(); }
};

struct LoadResult {
    std::optional<ZoroDocument> document;
    std::string error;  // "PATH: reason" when `document` is empty (ReadWholeFile's reasons)
};

// Reads the whole file and scans it. Only a file that cannot be read fails; damage inside a
// file that was read is reported by the document's summary.
LoadResult LoadZoroDocument(const std::string& path);

// The text the dialog shows above the edits, in this exact form for a whole file:
//  " File: %s\n Bounding Box Center: %f, %f, %f\n Bounding Box Extents: %f, %f, %f\n
//    Number of Vertices: %d\n Number of Spheres: %d\n Number of Polygons: %d\n Number of Edges: %d"
// For a damaged file only the lines of values read intact appear, followed by a line that
// states the damage (and, without a physical block, that nothing can be edited).
std::string InformationText(const ZoroDocument& document);

// One of the eight physical values, in file order, with its names in each interface.
struct PhysicalField {
    const char* key;    // for `--set KEY=VALUE`
    const char* label;  // for `--info`, "Mass" gives "Mass: %f"
    int control_id;     // the dialog's edit
    float& (*value)(zoro::PhysicalBlock& block);
};

const std::array<PhysicalField, 8>& PhysicalFields();

// printf's "%f" of the value, independent of the process's locale.
std::string FormatValue(float value);

// The double as a 32-bit float, rounded to nearest as the C library's conversion does: a
// magnitude a little above FLT_MAX (below 2^128 - 2^103) still gives FLT_MAX, larger ones give
// an infinity of the same sign. NaN stays NaN.
float NarrowToFloat(double value);

// The value as a finite 32-bit float (NarrowToFloat), or nullopt for NaN, an infinity, or a
// magnitude that rounds to one (2^128 - 2^103 and above, such as 1e39). A physical constant that
// is not finite means nothing to the game, so neither Save nor --set stores one.
std::optional<float> FiniteFloat(double value);

// Writes the document's file again with `block` as its first 32 bytes and the bytes read at
// start after them, through ReplaceFileContents. Requires CanSave(). On success the document's
// bytes and summary hold the new content. Returns "" or the problem in a few words.
std::string SavePhysicalBlock(ZoroDocument& document, const zoro::PhysicalBlock& block);

}  // namespace ambrel
