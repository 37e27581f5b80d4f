/*
 * Converts export type names and LOD switch values between text and numbers, and checks LOD order.
 * Numbers go through to_chars and from_chars, which ignore the process locale. ParseLodList splits
 * on commas and hands each piece to ParseLodValue, which trims blanks and allows one leading '+'.
 */
#include "exporter/option_text.h"

#include <charconv>
#include <cmath>

namespace {

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::int32_t> ExportTypeFromName(std::string_view name) {
    if (name == "car") return 0;
    if (name == "level") return 1;
    if (name == "dingable") return 2;
    return std::nullopt;
}

const char* ExportTypeName(std::int32_t type) {
    switch (type) {
    case 0: return "car";
    case 1: return "level";
    case 2: return "dingable";
    default: return "none";
    }
}

// Both ends are open: -1.0005 counts as unused, -1.002 does not.
bool IsUnusedLod(float value) { return value > -1.001f && value < -0.999f; }

LodCheck CheckLodValues(float a, float b, float c) {
    LodCheck check;
    // An unused b is exempt yet still bounds c: with a 10, b -1, c 5, c <= b is false, so it
    // passes.
    check.lod3_before_lod2 = b <= a && !IsUnusedLod(b);
    check.lod4_before_lod3 = c <= b && !IsUnusedLod(c);
    return check;
}

std::string FormatLodValue(float value) {
    char text[64];
    // 64 characters hold any float in fixed form with six decimals.
    const auto result = std::to_chars(text, text + sizeof text, double(value),
                                      std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

std::optional<float> ParseLodValue(std::string_view text) {
    text = Trim(text);
    // from_chars rejects a leading '+', so it is removed here; "+ 5" still fails because the space
    // is not skipped.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    const float single = float(value);
    if (!std::isfinite(single)) return std::nullopt;
    return single;
}

std::optional<std::array<float, 3>> ParseLodList(std::string_view text) {
    std::array<float, 3> values{};
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = text.find(',');
        // The first two pieces must end at a comma and the third must not, so "1,2" and "1,2,3,4"
        // both fail.
        if ((i < 2) != (comma != std::string_view::npos)) return std::nullopt;
        auto value = ParseLodValue(text.substr(0, comma));
        if (!value) return std::nullopt;
        values[std::size_t(i)] = *value;
        text = i < 2 ? text.substr(comma + 1) : std::string_view();
    }
    return values;
}
