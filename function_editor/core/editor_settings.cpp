/*
 * Converts EditorSettings to and from the fixed 24-byte settings image and reads or writes that
 * image on disk. serialize_settings and parse_settings work only on bytes, through the
 * little-endian int32 helpers. load_settings_file and store_settings_file add the file handling,
 * and loading writes a defaults file when none exists.
 */
#include "core/editor_settings.h"

#include <system_error>
#include <vector>

#include "core/atomic_file.h"

namespace tessaly {
namespace {

std::int32_t read_i32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::uint32_t value = 0;
    // Least significant byte first; the cast back to signed gives the two's-complement value, so
    // FF FF FF FF reads as -1.
    for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{bytes[offset + i]} << (8 * i);
    return static_cast<std::int32_t>(value);
}

void write_i32(std::array<std::uint8_t, kSettingsFileBytes>& out, std::size_t offset, std::int32_t value) {
    auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// A stored mode outside 0..last keeps the default.
template <typename Mode>
void take_mode(std::span<const std::uint8_t> bytes, std::size_t offset, Mode last, Mode& mode) {
    std::int32_t value = read_i32(bytes, offset);
    // Example: a stored Target of 3 or -1 fails the range test against Selection (2), and the
    // default Camera stays.
    if (value >= 0 && value <= static_cast<std::int32_t>(last)) mode = static_cast<Mode>(value);
}

}  // namespace

std::array<std::uint8_t, kSettingsFileBytes> serialize_settings(const EditorSettings& settings) {
    std::array<std::uint8_t, kSettingsFileBytes> out{};
    // The reserved field is always written as zero, and parse_settings never reads it.
    write_i32(out, 0, 0);
    write_i32(out, 4, static_cast<std::int32_t>(settings.operation));
    write_i32(out, 8, static_cast<std::int32_t>(settings.target));
    write_i32(out, 12, static_cast<std::int32_t>(settings.scale_center));
    write_i32(out, 16, static_cast<std::int32_t>(settings.operation_axis));
    write_i32(out, 20, static_cast<std::int32_t>(settings.selection_mode));
    return out;
}

EditorSettings parse_settings(std::span<const std::uint8_t> bytes) {
    EditorSettings settings;
    if (bytes.size() < kSettingsFileBytes) return settings;
    take_mode(bytes, 4, Operation::Scale, settings.operation);
    take_mode(bytes, 8, Target::Selection, settings.target);
    take_mode(bytes, 12, ScaleCenter::Cursor, settings.scale_center);
    take_mode(bytes, 16, OperationAxis::XY, settings.operation_axis);
    take_mode(bytes, 20, SelectionMode::Invert, settings.selection_mode);
    return settings;
}

EditorSettings load_settings_file(const std::filesystem::path& path) {
    std::error_code ignored;
    // Defaults are written only on a clean "does not exist" answer; if the check itself fails,
    // control falls through to the read, which gives the defaults when it fails.
    if (!std::filesystem::exists(path, ignored) && !ignored) {
        EditorSettings defaults;
        std::string not_reported;  // a folder we cannot write to is no reason to stop the editor
        store_settings_file(defaults, not_reported, path);
        return defaults;
    }
    std::vector<std::uint8_t> bytes;
    std::string problem;
    // The reason is discarded, since this function returns settings whatever happens.
    if (!read_regular_file(path, bytes, problem, kSettingsFileBytes)) return EditorSettings{};
    return parse_settings(bytes);
}

bool store_settings_file(const EditorSettings& settings, std::string& error,
                         const std::filesystem::path& path) {
    auto bytes = serialize_settings(settings);
    std::string problem;
    if (!write_file_atomically(path, bytes, problem)) {
        error = path.string() + ": " + problem;
        return false;
    }
    return true;
}

}  // namespace tessaly
