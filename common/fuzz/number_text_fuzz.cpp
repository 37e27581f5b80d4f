// Fuzz target for the number rule of the command lines: any text either is a decimal number,
// whose value is then exactly what the lenient reading of a typed field gives, or is refused;
// a refused text is empty, starts with a blank, is hexadecimal or has something after the
// number. A finite number printed with 17 digits reads back to the same double.
#include "common/number_text.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

bool Same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<double> value = ParseDecimalNumber(text);
    const double lenient = ParseLeadingNumber(text);
    if (!value) return 0;
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) ||
        text.find_first_of("xX") != std::string_view::npos || std::isspace(static_cast<unsigned char>(text.back())))
        std::abort();
    if (!Same(*value, lenient)) std::abort();
    if (std::isfinite(*value)) {
        char printed[64];
        std::snprintf(printed, sizeof printed, "%.17g", *value);
        const std::optional<double> again = ParseDecimalNumber(printed);
        if (!again || !Same(*again, *value)) std::abort();
    }
    return 0;
}
