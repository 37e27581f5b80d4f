/*
 * Keeps the export LOD choices in the settings store as fixed-size binary values, turning each
 * float into four little-endian bytes and back. The byte order is fixed by the shifts, not by the
 * host. Each public function opens the store, does all its reads or writes, and then closes it.
 */
#include "exporter/export_options.h"

#include <bit>
#include <cmath>
#include <optional>
#include <cstring>
#include <vector>

#include "common/settings.h"

static_assert(kExportCar == 0 && kExportLevel == 1 && kExportDingable == 2,
              "option_text.h names the export types by these values");

namespace {

constexpr const char* kApplication = "Dravex";

std::optional<std::vector<std::uint8_t>> ReadExact(const char* name, std::size_t size) {
    auto bytes = SettingsReadBinary(name);
    // A value of any other length counts as absent, so callers can index the bytes without
    // checking the size.
    if (!bytes || bytes->size() != size) return std::nullopt;
    return bytes;
}

float ReadLod(const char* name) {
    auto bytes = ReadExact(name, 4);
    if (!bytes) return kUnusedLod;
    // Byte 0 is the lowest byte: for example, {0x00, 0x00, 0x80, 0x3F} gives 0x3F800000, which is
    // 1.0f.
    const std::uint32_t bits = std::uint32_t((*bytes)[0]) | std::uint32_t((*bytes)[1]) << 8 |
                               std::uint32_t((*bytes)[2]) << 16 | std::uint32_t((*bytes)[3]) << 24;
    const float value = std::bit_cast<float>(bits);
    // A stored NaN or infinity reads back as the unused value.
    return std::isfinite(value) ? value : kUnusedLod;
}

void WriteLod(const char* name, float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint8_t bytes[4] = {std::uint8_t(bits), std::uint8_t(bits >> 8),
                                   std::uint8_t(bits >> 16), std::uint8_t(bits >> 24)};
    SettingsWriteBinary(name, bytes, 4);
}

}  // namespace

void LoadOptions(ExportOptions& options) {
    SettingsOpen(kApplication);
    auto prefix = ReadExact("UseLODPrefix", 1);
    // Any nonzero byte reads as true, and a missing value reads as false.
    options.use_lod_prefix = prefix && (*prefix)[0] != 0;
    options.auto_lod1 = ReadLod("AutoLOD1");
    options.auto_lod2 = ReadLod("AutoLOD2");
    options.auto_lod3 = ReadLod("AutoLOD3");
    SettingsClose();
}

void SaveOptions(const ExportOptions& options) {
    SettingsOpen(kApplication);
    WriteLod("AutoLOD1", options.auto_lod1);
    WriteLod("AutoLOD2", options.auto_lod2);
    WriteLod("AutoLOD3", options.auto_lod3);
    const std::uint8_t prefix = options.use_lod_prefix ? 1 : 0;
    SettingsWriteBinary("UseLODPrefix", &prefix, 1);
    SettingsClose();
}
