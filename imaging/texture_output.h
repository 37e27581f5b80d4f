// Texture output: turns one true-colour texture into the files the game loads.
//
// For the texture's stem and image it writes, into the context's folder:
//   stem_WxH_32.tga  the image scaled up to power-of-two sizes W x H, 32-bit true colour
//   stem_WxH_8.tga   the same, palettised to at most 256 colours (256 palette entries; entries
//                    the quantiser does not fill are black, 0 0 0)
//   stem.tx          the texture descriptor listing both variants and the alpha class
// Each file is compressed in place when the context asks for it, then handed to the context
// to store (for example into an archive). The files appear all together: they are written
// under temporary names and renamed only when all three are complete. A failure removes
// whatever this call wrote and leaves files of the same names from an earlier cook as they were.
//
// Problems that stop the texture are fatal, in the manner of the common library: a line goes
// to the context's messages and is appended to "morvane.log" in the log folder, then
// "Abort at VelmarOutput:<line>, called from (null):0" is logged and Abort throws
// ErrorException. They are: an image that is not true colour ("\nAutoCreateTexture: %s is
// not 32bit!\n"), a texture too large for the formats (over 32768 pixels a side), a stem that
// cannot name the files (empty, holding a folder separator, or too long for the descriptor),
// and a file that cannot be written.
#pragma once

#include "imaging/image.h"
#include "imaging/texture_descriptor.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

// Where texture output puts its files; supplied by the caller.
class TextureOutputContext {
public:
    virtual ~TextureOutputContext() = default;

    // The folder the files are written into. It must exist.
    virtual std::filesystem::path Folder() const = 0;

    // Whether each finished file is turned into the compressed-file form, in place, before it
    // is stored; if so CompressInPlace is called once per file.
    virtual bool CompressOutputs() const = 0;
    virtual void CompressInPlace(const std::filesystem::path& file) = 0;

    // Takes one finished file, complete under its final name in Folder(). Called for the
    // 32-bit, the 8-bit and the descriptor file, in that order.
    virtual void Store(const std::filesystem::path& file) = 0;

    // Where texture output prints its one-line messages (standard output unless overridden).
    virtual std::ostream& Messages();
};

// What one texture became.
struct CookedTexture {
    std::int32_t width = 0;  // the power-of-two sizes
    std::int32_t height = 0;
    AlphaClass alpha_class = AlphaClass::Opaque;
    std::size_t palette_colours = 0;  // entries the quantiser found (1..256)
    std::vector<std::string> file_names;  // 32-bit, 8-bit, descriptor; without folder
};

// The largest side a texture may have: its power-of-two size must fit the 16-bit fields of
// the TGA header and the descriptor.
inline constexpr std::int32_t kMaxTextureSide = 32768;

// The file name of "morvane.log", the texture log, inside the log folder.
inline constexpr const char* kTextureLogName = "morvane.log";

// Cooks `image` (TrueColour) under `stem` (a file name without folder and extension) into
// the context. Fatal problems are described above.
CookedTexture TextureOutput(const std::string& stem, const Image& image,
                            TextureOutputContext& context);

// The smallest power of two that is not below `size` (1 for sizes below 1).
std::int32_t PowerOfTwoAtLeast(std::int32_t size);
