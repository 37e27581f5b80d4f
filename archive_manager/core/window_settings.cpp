/*
 * Reads and writes the window's size and column widths as settings store values. Widths are packed
 * as 32-bit little-endian numbers into one binary value. Loading keeps only values inside fixed
 * bounds, so a bad value stays unset and the caller's default applies. Saving writes all values
 * inside one `Update` call on the store.
 */
#include "core/window_settings.h"

#include "core/archive_session.h"

#include <cstdint>
#include <vector>

namespace kelvane2 {

namespace {

constexpr const char* kWidthValue = "WindowWidth";
constexpr const char* kHeightValue = "WindowHeight";
constexpr const char* kColumnWidthsValue = "ColumnWidths";

// Bounds used only when loading: a width of 100 or a height of 20000 is dropped, leaving `size`
// unset.
constexpr int kMinWidth = 200, kMinHeight = 150, kMaxSide = 16384;
constexpr int kMinColumn = 8, kMaxColumn = 4096;

// Low byte first, so 300 becomes 2C 01 00 00; `GetU32` reverses this.
void PutU32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(std::uint8_t(value >> shift));
}

std::uint32_t GetU32(const std::uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24;
}

RegistryValue Dword(const char* name, int number) {
    RegistryValue value{name, kRegDword, {}};
    PutU32(value.data, std::uint32_t(number));
    return value;
}

}  // namespace

WindowSettings LoadWindowSettings(const RegistryStore& store) {
    WindowSettings settings;
    const std::optional<RegistryKey> key = RegistryKey::Open(kSettingsKey, store);
    if (!key) return settings;
    const std::optional<std::uint32_t> width = key->ReadDword(kWidthValue);
    const std::optional<std::uint32_t> height = key->ReadDword(kHeightValue);
    // Both sides must be present and in range, or neither is used, so a stored width is never
    // paired with a default height.
    if (width && height && *width >= std::uint32_t(kMinWidth) && *height >= std::uint32_t(kMinHeight) &&
        *width <= std::uint32_t(kMaxSide) && *height <= std::uint32_t(kMaxSide))
        settings.size = WindowSize{int(*width), int(*height)};
    const std::optional<std::vector<std::uint8_t>> widths = key->ReadBinary(kColumnWidthsValue);
    // A blob of any other length is ignored as a whole; after that, each column is checked alone,
    // so only the out-of-range columns keep their default.
    if (widths && widths->size() == 4u * kColumnCount) {
        for (int column = 0; column < kColumnCount; ++column) {
            const std::uint32_t w = GetU32(widths->data() + 4 * column);
            if (w >= std::uint32_t(kMinColumn) && w <= std::uint32_t(kMaxColumn))
                settings.column_widths[std::size_t(column)] = int(w);
        }
    }
    return settings;
}

bool SaveWindowSettings(const RegistryStore& store, const WindowSettings& settings, std::string& error) {
    // Column widths are written only as a whole row of six, so a later read never mixes them.
    std::optional<RegistryValue> widths;
    bool all_widths = true;
    // A single missing or negative width cancels the whole `ColumnWidths` value, and the stored
    // one is left unchanged.
    for (const std::optional<int>& w : settings.column_widths) all_widths = all_widths && w && *w >= 0;
    if (all_widths) {
        widths = RegistryValue{kColumnWidthsValue, kRegBinary, {}};
        for (const std::optional<int>& w : settings.column_widths) PutU32(widths->data, std::uint32_t(*w));
    }
    // The size is written only when both sides are non-negative; a negative int would turn into a
    // huge DWORD.
    return store.Update(
        [&](RegistryDocument& document) {
            RegistryKeyData& key = document.CreateKey(kSettingsKey);
            if (settings.size && settings.size->width >= 0 && settings.size->height >= 0) {
                key.SetValue(Dword(kWidthValue, settings.size->width));
                key.SetValue(Dword(kHeightValue, settings.size->height));
            }
            if (widths) key.SetValue(*widths);
            return true;
        },
        error);
}

}  // namespace kelvane2
