// Letter case of the ASCII letters only, whatever the user's locale: archive member names,
// model names and file extensions compare this way, so a name means the same on every machine.
//
//   AsciiLower("Wheel.TGA") == "wheel.tga";  AsciiUpper("viper_Lod1") == "VIPER_LOD1"
#pragma once

#include <string>
#include <string_view>

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = AsciiLower(c);
    return lower;
}

inline std::string AsciiUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = AsciiUpper(c);
    return upper;
}
