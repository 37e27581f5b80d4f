// The option rules shared by the options dialogs, the batch options and the host's command
// line: export type names, the LOD order check, and LOD numbers as text in the C locale.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A LOD switch value that means "this level is not used".
inline constexpr float kUnusedLod = -1.0f;

// The export type (0 car, 1 level, 2 dingable, the values of ExportType) of a name, or
// nothing; and the name of a type ("none" for any other value).
std::optional<std::int32_t> ExportTypeFromName(std::string_view name);
const char* ExportTypeName(std::int32_t type);

// The check of three LOD switch values a, b, c before they are taken. Each value within 0.001
// of -1.0 (an unused level) is exempt from its own check; b is compared with a, c with b only.
struct LodCheck {
    bool lod3_before_lod2 = false;  // b <= a and b is used: "LOD 3 switches in before LOD 2"
    bool lod4_before_lod3 = false;  // c <= b and c is used: "LOD 4 switches in before LOD 3"
    bool accepted() const { return !lod3_before_lod2 && !lod4_before_lod3; }
};
LodCheck CheckLodValues(float a, float b, float c);
bool IsUnusedLod(float value);

// "%f" in the C locale, whatever the process's locale is: -1.0 gives "-1.000000".
std::string FormatLodValue(float value);
// A decimal number in the C locale, with blanks around it allowed ("10", "-1.5", "2.5e1").
// Nothing for an empty text, trailing characters, or a value that is not finite as a float.
std::optional<float> ParseLodValue(std::string_view text);
// Three such numbers separated by commas ("10,20,-1"), as a command line gives them.
std::optional<std::array<float, 3>> ParseLodList(std::string_view text);
