// EditorSettings: the five interaction modes of the control panel, one set per program,
// kept from run to run in the 24-byte file "Tessal.cfg" in the current folder:
//
//   reserved (int32, written 0) | Operation | Target | ScaleCenter | OperationAxis | SelectionMode
//
// each an int32, little-endian. The file is not trusted: one shorter than 24 bytes, one that
// cannot be read, or anything that is not a regular file (a FIFO or a device is refused
// without waiting on it) gives the defaults; a field outside its range gives that field's
// default. Only the first 24 bytes are read; any after them are ignored. Storing always
// writes all 24 bytes through a temporary file renamed over the old one.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace tessaly {

enum class Operation : std::int32_t { AddPoint = 0, SelectPoints = 1, Translate = 2, Scale = 3 };
enum class Target : std::int32_t { Function = 0, Camera = 1, Selection = 2 };
enum class ScaleCenter : std::int32_t { Origin = 0, CameraCenter = 1, Cursor = 2 };
enum class OperationAxis : std::int32_t { X = 0, Y = 1, XY = 2 };
enum class SelectionMode : std::int32_t { Add = 0, Subtract = 1, Invert = 2 };

struct EditorSettings {
    Operation operation = Operation::AddPoint;
    Target target = Target::Camera;
    ScaleCenter scale_center = ScaleCenter::Origin;
    OperationAxis operation_axis = OperationAxis::XY;
    SelectionMode selection_mode = SelectionMode::Add;

    friend bool operator==(const EditorSettings&, const EditorSettings&) = default;
};

inline constexpr const char* kSettingsFileName = "Tessal.cfg";
inline constexpr std::size_t kSettingsFileBytes = 24;

std::array<std::uint8_t, kSettingsFileBytes> serialize_settings(const EditorSettings& settings);
EditorSettings parse_settings(std::span<const std::uint8_t> bytes);

// Start of the program: reads the file; when it does not exist, writes the defaults at once.
// Never fails: a short, damaged or unreadable file gives the defaults (the next store
// rewrites it whole).
EditorSettings load_settings_file(const std::filesystem::path& path = kSettingsFileName);

// End of the program: writes all 24 bytes atomically. On failure returns false and
// `error` names the file and the problem.
bool store_settings_file(const EditorSettings& settings, std::string& error,
                         const std::filesystem::path& path = kSettingsFileName);

}  // namespace tessaly
