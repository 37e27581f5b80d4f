// libFuzzer target for the ZORO readers: no input may crash them or read out of bounds, the
// scan and the strict reader agree on damage they both look for, and every file the strict
// reader accepts is written back byte for byte.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "zoro/zoro_file.h"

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
    return 0;
}
