// The image library's in-memory picture and colour table.
//
// An `Image` owns its pixels by value (copying an Image copies its bytes). Rows run from top
// to bottom with no padding, so pixel (x, y) starts at byte (y * width + x) * BytesPerPixel.
// Layouts by kind:
//   TrueColour  4 bytes: red, green, blue, alpha, with alpha 0..128 (128 is fully opaque)
//   Indexed     1 byte: a palette index
//   Grey        4 bytes: byte 1 is the grey level, byte 3 the alpha (bytes 0 and 2 unused)
// An Empty image has no pixels; readers return one for input they cannot use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class ImageKind : std::int32_t {
    Empty = 0,
    TrueColour = 1,
    Indexed = 2,
    Grey = 3,
};

// Bytes per pixel of `kind`: 4 for TrueColour and Grey, 1 for Indexed, 0 for Empty or any
// value outside the enumeration.
std::size_t BytesPerPixel(ImageKind kind);

// In-memory alpha of a fully opaque pixel.
inline constexpr std::uint8_t kOpaqueAlpha = 128;

struct Image {
    ImageKind kind = ImageKind::Empty;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * BytesPerPixel(kind) bytes

    bool IsEmpty() const { return kind == ImageKind::Empty; }
    std::size_t PixelCount() const;
};

// Makes an image of `kind` and size with every byte zero. Negative sizes count as 0.
Image MakeImage(ImageKind kind, std::int32_t width, std::int32_t height);

// A colour table: 4 bytes per entry, laid out as the pixels of an image of `kind`
// (TrueColour or Grey).
struct Palette {
    ImageKind kind = ImageKind::TrueColour;
    std::vector<std::uint8_t> entries;  // 4 * EntryCount() bytes

    std::size_t EntryCount() const { return entries.size() / 4; }
};
