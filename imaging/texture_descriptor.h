// The texture descriptor (".tx"): which variants of a texture exist at which sizes, and how
// its transparency is classed. Little-endian, no padding:
//
//   "TTEX", u32 5, u32 size-entry count, u32 AlphaClass,
//   u8 1, u8 1, u8 0, text (empty), u8 0, text (empty), u8 0, u8 1, u32 0,
//   text: the stem, then the size entries, largest first.
//   Size entry: u16 width, u16 height, u32 variant count, variants.
//   Variant: u32 format, u8 (n + 1), the n characters of the file name and a zero byte.
//
// A header text that is absent is one byte 0; a present text of n characters is the byte
// n + 1 followed by the characters, without terminator.
#pragma once

#include "imaging/image.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class AlphaClass : std::uint32_t {
    Opaque = 0,       // every alpha is 128
    Translucent = 1,  // some alpha lies strictly between 0 and 128
    CutOut = 2,       // alphas are 0 and 128 only, with at least one 0
};

// Classes the alpha of a TrueColour image, scanning pixels in memory order and stopping at the
// first alpha other than 0 and 128. An image without pixels (or of another kind) is Opaque.
AlphaClass ClassifyAlpha(const Image& image);

enum class TextureFormat : std::uint32_t {
    TrueColour32 = 1,
    Palettised8 = 2,
};

struct TextureVariant {
    TextureFormat format = TextureFormat::TrueColour32;
    std::string file_name;
};

struct TextureSize {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<TextureVariant> variants;
};

// The longest text a length byte can describe (n + 1 <= 255).
inline constexpr std::size_t kMaxDescriptorText = 254;

class TextureDescriptor {
public:
    // Adds a variant. An existing entry of the same size gets it appended, unless it already
    // holds a variant of that format; a new size goes before the first entry it exceeds
    // (comparing widths when the new size is wider than tall, heights otherwise), else last.
    // `file_name` must not be longer than kMaxDescriptorText.
    void AddVariant(std::uint16_t width, std::uint16_t height, TextureFormat format,
                    std::string file_name);

    // `stem` must not be longer than kMaxDescriptorText.
    void SetStem(std::string stem) { stem_ = std::move(stem); }
    void SetAlphaClass(AlphaClass alpha_class) { alpha_class_ = alpha_class; }

    const std::vector<TextureSize>& sizes() const { return sizes_; }

    // The bytes of the ".tx" file.
    std::vector<std::uint8_t> Serialise() const;

private:
    std::optional<std::string> stem_;
    AlphaClass alpha_class_ = AlphaClass::Opaque;
    std::vector<TextureSize> sizes_;
};
