// The main window's remembered size and column widths, kept in the settings store beside the
// extract folder (HKEY_CURRENT_USER\Software\Velmar Games\Kelvane2\1):
//   "WindowWidth", "WindowHeight"  REG_DWORD, pixels
//   "ColumnWidths"                 REG_BINARY, one 32-bit little-endian width per column
// Values that are missing, of another type, or out of bounds (a store edited by hand, a screen
// that has since shrunk to nothing) read as missing, so the window keeps its own defaults.
#pragma once

#include "common/registry.h"
#include "core/member_rows.h"

#include <array>
#include <optional>
#include <string>

namespace kelvane2 {

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

struct WindowSettings {
    std::optional<WindowSize> size;
    // Per column; nothing keeps the column's default width.
    std::array<std::optional<int>, kColumnCount> column_widths{};
};

WindowSettings LoadWindowSettings(const RegistryStore& store);

// Writes every value of `settings` that is set, all in one locked change of the store. False,
// with the reason in `error`, when the store cannot be written.
bool SaveWindowSettings(const RegistryStore& store, const WindowSettings& settings, std::string& error);

}  // namespace kelvane2
