// Fuzz target for the function file and settings readers (clang's libFuzzer).
//
// Any bytes: the readers must not crash. Bytes that parse as a function must write back to
// the same bytes up to the last point (padding aside), and the row sampler must give the scan's values on them.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/curve.h"
#include "core/editor_settings.h"
#include "core/function_file.h"

namespace {

bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

void check_curve(tessaly::CFunctionData function) {
    if (function.count() < 2 || function.count() > 64) return;
    if (function.uses_spline()) tessaly::prepare_spline(function);
    auto sampler = tessaly::CurveSampler::create(function);
    for (std::size_t i = 0; i < function.count(); ++i) {
        for (double x : {function.effective_x(i), function.effective_x(i) + 0.5, function.effective_x(i) - 0.5}) {
            auto scanned = function.uses_spline() ? tessaly::evaluate_spline(function, x)
                                                  : tessaly::evaluate_linear(function, x);
            if (!sampler || !scanned || !same((*sampler)(x), *scanned)) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    tessaly::parse_settings(bytes);

    tessaly::CFunctionData function;
    std::string error;
    if (!tessaly::parse_function(bytes, function, error)) return 0;
    std::vector<std::uint8_t> written;
    if (!tessaly::serialize_function(function, written, error) || written.size() > size) std::abort();
    // Bytes after the last point are ignored by the reader, so the file's start is compared.
    const std::size_t end = written.size(), records_at = end - 32 * function.count();
    for (std::size_t i = 0; i < end; ++i) {
        bool padding = i >= records_at && (i - records_at) % 32 >= 25;
        if (!padding && written[i] != data[i]) std::abort();
    }
    check_curve(function);
    return 0;
}
