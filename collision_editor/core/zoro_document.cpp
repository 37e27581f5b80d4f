/*
 * Loads a ZORO file into a ZoroDocument by reading all its bytes and scanning them, builds the
 * dialog's information text from the scan summary, and rewrites the physical block. The
 * eight-entry field table pairs each key, label and control id with an accessor into
 * PhysicalBlock, so callers read or set every value through one loop. Saving copies the bytes read
 * at load, overwrites their start with the encoded block and replaces the file; only after that
 * succeeds are the document's bytes and summary updated, so a failed write leaves the document as
 * it was.
 */
#include "core/zoro_document.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/file_io.h"

namespace ambrel {
namespace {

// Components in fixed six-decimal form joined by commas, so 1, 2.5, -3 gives "1.000000, 2.500000,
// -3.000000".
std::string Vec3Text(const zoro::Vec3& v) {
    return FormatValue(v.x) + ", " + FormatValue(v.y) + ", " + FormatValue(v.z);
}

// An absent count adds no line, so a damaged file lists only the counts that were read intact.
void AppendCount(std::string& text, const char* name, const std::optional<std::int32_t>& count) {
    if (count) text += std::string("\n Number of ") + name + ": " + std::to_string(*count);
}

}  // namespace

LoadResult LoadZoroDocument(const std::string& path) {
    LoadResult result;
    ZoroDocument document;
    document.path = path;
    // On a read failure no scan is done and the reason is prefixed with the path, giving
    // LoadResult's "PATH: reason" form.
    if (std::string problem = ReadWholeFile(path, document.bytes); !problem.empty()) {
        result.error = path + ": " + problem;
        return result;
    }
    document.summary = zoro::ScanZoro(document.bytes);
    result.document = std::move(document);
    return result;
}

std::string InformationText(const ZoroDocument& document) {
    const zoro::ZoroSummary& summary = document.summary;
    std::string text = " File: " + document.path;
    if (summary.box) {
        text += "\n Bounding Box Center: " + Vec3Text(summary.box->center);
        text += "\n Bounding Box Extents: " + Vec3Text(summary.box->half_extents);
    }
    // Vertices come before spheres here although the file holds the spheres first.
    AppendCount(text, "Vertices", summary.vertex_count);
    AppendCount(text, "Spheres", summary.sphere_count);
    AppendCount(text, "Polygons", summary.polygon_count);
    AppendCount(text, "Edges", summary.edge_count);
    if (!summary.IsWhole()) {
        text += "\n Damaged file: " + summary.damage + ".";
        if (!document.CanSave()) text += "\n The physical constants cannot be read, so nothing can be saved.";
    }
    return text;
}

const std::array<PhysicalField, 8>& PhysicalFields() {
    using zoro::PhysicalBlock;
    // Built once on first call; entries follow the block's file order, so index k matches edit k
    // and control_id runs from 1003 to 1010.
    static const std::array<PhysicalField, 8> fields = {{
        {"mass", "Mass", 1003, [](PhysicalBlock& b) -> float& { return b.mass; }},
        {"inertia-x", "Inertial length X", 1004, [](PhysicalBlock& b) -> float& { return b.inertial_length.x; }},
        {"inertia-y", "Inertial length Y", 1005, [](PhysicalBlock& b) -> float& { return b.inertial_length.y; }},
        {"inertia-z", "Inertial length Z", 1006, [](PhysicalBlock& b) -> float& { return b.inertial_length.z; }},
        {"restitution", "Coefficient of restitution", 1007, [](PhysicalBlock& b) -> float& { return b.restitution; }},
        {"com-x", "Center of mass X", 1008, [](PhysicalBlock& b) -> float& { return b.center_of_mass.x; }},
        {"com-y", "Center of mass Y", 1009, [](PhysicalBlock& b) -> float& { return b.center_of_mass.y; }},
        {"com-z", "Center of mass Z", 1010, [](PhysicalBlock& b) -> float& { return b.center_of_mass.z; }},
    }};
    return fields;
}

std::string FormatValue(float value) {
    // Wide enough for the largest double in fixed notation with six decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

float NarrowToFloat(double value) {
    // Round to nearest, ties to even: FLT_MAX = 2^128 - 2^104, and the midpoint between it and
    // 2^128 (where the next float would be) is 2^128 - 2^103. Below the midpoint a value rounds
    // down to FLT_MAX; from the midpoint on (the tie goes to the even 2^128) it overflows.
    constexpr float kMax = std::numeric_limits<float>::max();
    constexpr double kOverflowFrom = 0x1p128 - 0x1p103;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const double magnitude = std::fabs(value);
    // FLT_MAX itself takes the final cast, a value exactly at 2^128 - 2^103 becomes infinity, and
    // NaN fails both comparisons and passes through the cast as NaN.
    if (magnitude >= kOverflowFrom) return value > 0 ? kInfinity : -kInfinity;
    if (magnitude > double(kMax)) return value > 0 ? kMax : -kMax;
    return float(value);
}

std::optional<float> FiniteFloat(double value) {
    const float narrowed = NarrowToFloat(value);
    if (!std::isfinite(narrowed)) return std::nullopt;
    return narrowed;
}

std::string SavePhysicalBlock(ZoroDocument& document, const zoro::PhysicalBlock& block) {
    if (!document.CanSave()) return "the file is too short to hold the physical block";
    std::vector<std::uint8_t> bytes = document.bytes;
    const auto encoded = zoro::EncodePhysicalBlock(block);
    // CanSave means the file holds at least the block's 32 bytes, so this copy stays in bounds and
    // every byte after the block is kept.
    std::copy(encoded.begin(), encoded.end(), bytes.begin());
    if (std::string problem = ReplaceFileContents(document.path, bytes); !problem.empty()) return problem;
    document.bytes = std::move(bytes);
    // Rescanning keeps the summary, physical block included, in step with the bytes now on disk.
    document.summary = zoro::ScanZoro(document.bytes);
    return {};
}

}  // namespace ambrel
