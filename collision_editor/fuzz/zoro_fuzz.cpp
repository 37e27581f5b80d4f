// libFuzzer target for the ZORO readers: no input may crash them or read out of bounds, the
// scan and the strict reader agree on damage they both look for, and every file the strict
// reader accepts is written back byte for byte. Ambrel's view of the same bytes (the
// information text, the physical block it would rewrite) holds together too: the block
// decodes and encodes back to the file's first 32 bytes, and a rewrite of it keeps every other
// byte and scans the same.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/zoro_document.h"
#include "zoro/zoro_file.h"

namespace {

void CheckPhysicalBlock(std::span<const std::uint8_t> bytes, const zoro::ZoroSummary& summary) {
    const std::optional<zoro::PhysicalBlock> block = zoro::DecodePhysicalBlock(bytes);
    if (block.has_value() != (bytes.size() >= zoro::kPhysicalBlockSize)) std::abort();
    if (!block) return;
    const auto encoded = zoro::EncodePhysicalBlock(*block);
    if (!std::equal(encoded.begin(), encoded.end(), bytes.begin())) std::abort();

    // What Save writes: a changed block, the rest as read; the rest scans as before.
    zoro::PhysicalBlock changed = *block;
    changed.mass = std::bit_cast<float>(std::bit_cast<std::uint32_t>(changed.mass) ^ 0x00400000u);
    std::vector<std::uint8_t> rewritten(bytes.begin(), bytes.end());
    const auto changed_bytes = zoro::EncodePhysicalBlock(changed);
    std::copy(changed_bytes.begin(), changed_bytes.end(), rewritten.begin());
    const zoro::ZoroSummary again = zoro::ScanZoro(rewritten);
    if (again.damage != summary.damage || again.edge_count != summary.edge_count) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const zoro::ZoroSummary summary = zoro::ScanZoro(bytes);
    const zoro::ReadResult read = zoro::ReadZoro(bytes);
    if (!summary.IsWhole() && read.error != summary.damage) std::abort();
    if (read.file) {
        if (!summary.IsWhole()) std::abort();
        const std::vector<std::uint8_t> written = zoro::WriteZoro(*read.file);
        if (written.size() != size || !std::equal(written.begin(), written.end(), data)) std::abort();
    }
    CheckPhysicalBlock(bytes, summary);

    ambrel::ZoroDocument document{"fuzz.zoro", std::vector<std::uint8_t>(bytes.begin(), bytes.end()), summary};
    const std::string text = ambrel::InformationText(document);
    if (text.rfind(" File: fuzz.zoro", 0) != 0) std::abort();
    if (document.CanSave() != (size >= zoro::kPhysicalBlockSize)) std::abort();
    if (document.CanSave()) {
        zoro::PhysicalBlock block = *summary.physical;
        for (const ambrel::PhysicalField& field : ambrel::PhysicalFields()) {
            const float value = field.value(block);
            const std::optional<float> finite = ambrel::FiniteFloat(value);
            if (finite.has_value() != std::isfinite(value) || (finite && *finite != value)) std::abort();
            ambrel::FormatValue(value);
        }
    }
    return 0;
}
