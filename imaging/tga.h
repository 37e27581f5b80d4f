// TGA files: reading into an `Image` and writing an `Image` back as the bytes of a file.
//
// Handled on reading: uncompressed 8-bit colour-mapped (image type 1, a 256-entry 24-bit colour
// map, which is skipped), 16-bit true colour (5 bits per channel, alpha opaque) and 32-bit
// true colour (alpha scaled from 0..255 down to 0..128). Rows come out top to bottom whatever
// the file's row order. 24-bit and run-length-encoded files are not handled.
//
// Written: 32-bit true colour (type 2) for TrueColour and Grey images, 8-bit colour-mapped
// (type 1, 24-bit colour map with the palette's entry count) for Indexed ones; always top-down
// (descriptor 0x20), origin 0, no identification field.
#pragma once

#include "imaging/image.h"
#include "imaging/message_reporter.h"

#include <cstdint>
#include <span>
#include <vector>

inline constexpr const char* kTgaUnsupportedText =
    "tga_Parse: Unsupported targa format!\nRLE formats not supported.";
inline constexpr const char* kTgaTruncatedText =
    "tga_Parse: Truncated targa file!\nThe file holds less data than its header promises.";
inline constexpr const char* kTgaNoPixelsText =
    "tga_Parse: Unsupported targa format!\nThe image has a width or height of 0.";
inline constexpr const char* kTgaErrorCaption = "Error";

inline constexpr std::size_t kTgaHeaderSize = 18;

// Reads the TGA file held in `file`. Safe for any bytes: an unsupported format, a file shorter
// than its header promises, or a width or height of 0 is reported to `reporter` (one of the
// texts above, caption "Error") and gives an Empty image. Nothing is read past `file`.
// Indexed results carry the palette indices only; the file's colour map is not kept.
Image tga_Parse(std::span<const std::uint8_t> file, MessageReporter& reporter);

// The bytes of a TGA file holding `image`. A Grey image is written as true colour; an Indexed
// image needs `palette` (TrueColour or Grey entries, at most 65535; their alpha is dropped).
// Anything else (an Empty image, an Indexed one without palette, a size above 65535 or pixels
// that do not match the size) is a caller bug and fails as a fatal check of module
// "Common/Targa" (trace "tga_construct failed", then Abort, which throws ErrorException).
std::vector<std::uint8_t> tga_construct(const Image& image, const Palette* palette = nullptr);
