// [SECTION] Header fields
// [SECTION] tga_Parse
// [SECTION] tga_construct
#include "imaging/tga.h"

#include "common/error.h"
#include "imaging/image_processing.h"

#include <cstddef>
#include <cstring>
#include <limits>

// ---------------------------------------------------------------------------------------------
// [SECTION] Header fields
// ---------------------------------------------------------------------------------------------

namespace {

constexpr std::uint8_t kTypeColourMapped = 1;
constexpr std::uint8_t kTypeTrueColour = 2;
constexpr std::uint8_t kDescriptorTopDown = 0x20;
constexpr std::uint8_t kHighestDescriptor = 63;
// A colour-mapped file is read only with exactly this many map entries, and tga_Parse steps over
// that many three-byte entries.
constexpr std::size_t kReadColourMapLength = 256;
constexpr std::size_t kColourMapEntrySize = 24;
constexpr std::size_t kMaxSide = std::numeric_limits<std::uint16_t>::max();

struct TgaHeader {
    std::uint8_t id_length = 0;
    std::uint8_t colour_map_type = 0;
    std::uint8_t image_type = 0;
    std::uint16_t first_entry = 0;
    std::uint16_t colour_map_length = 0;
    std::uint8_t entry_size = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t depth = 0;
    std::uint8_t descriptor = 0;
};

// Little-endian: the bytes 34 12 give 0x1234.
std::uint16_t ReadU16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

void AppendU16(std::vector<std::uint8_t>& out, std::size_t value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// The caller has checked that `file` holds at least kTgaHeaderSize bytes.
TgaHeader ReadHeader(std::span<const std::uint8_t> file)
{
    // Bytes 8 to 11, the image origin, are not read; AppendHeader always writes them as zero.
    const std::uint8_t* b = file.data();
    TgaHeader h;
    h.id_length = b[0];
    h.colour_map_type = b[1];
    h.image_type = b[2];
    h.first_entry = ReadU16(b + 3);
    h.colour_map_length = ReadU16(b + 5);
    h.entry_size = b[7];
    h.width = ReadU16(b + 12);
    h.height = ReadU16(b + 14);
    h.depth = b[16];
    h.descriptor = b[17];
    return h;
}

// Writes 1+1+1+2+2+1+2+2+2+2+1+1 = 18 bytes. ConstructTrueColour's resize and its pixel
// destination both count on this being kTgaHeaderSize.
void AppendHeader(std::vector<std::uint8_t>& out, const TgaHeader& h)
{
    out.push_back(h.id_length);
    out.push_back(h.colour_map_type);
    out.push_back(h.image_type);
    AppendU16(out, h.first_entry);
    AppendU16(out, h.colour_map_length);
    out.push_back(h.entry_size);
    AppendU16(out, 0);  // x origin
    AppendU16(out, 0);  // y origin
    AppendU16(out, h.width);
    AppendU16(out, h.height);
    out.push_back(h.depth);
    out.push_back(h.descriptor);
}

enum class TgaClass { Unsupported, ColourMapped8, TrueColour16, TrueColour32 };

TgaClass Classify(const TgaHeader& h)
{
    // Descriptors above 63 set one of the top two bits, and such files are refused.
    if (h.descriptor > kHighestDescriptor)
        return TgaClass::Unsupported;
    // 24-bit true colour is refused, and so is any true-colour file that carries a colour map.
    if (h.image_type == kTypeTrueColour) {
        if (h.colour_map_type != 0)
            return TgaClass::Unsupported;
        if (h.depth == 16)
            return TgaClass::TrueColour16;
        if (h.depth == 32)
            return TgaClass::TrueColour32;
        return TgaClass::Unsupported;
    }
    // Only the map shape that ConstructIndexed writes for a 256-entry palette is accepted: a map
    // starting at entry 0, with 256 entries of 24 bits, and 8-bit indexes.
    if (h.image_type == kTypeColourMapped && h.colour_map_type == 1 && h.first_entry == 0 &&
        h.colour_map_length == kReadColourMapLength && h.entry_size == kColourMapEntrySize &&
        h.depth == 8)
        return TgaClass::ColourMapped8;
    return TgaClass::Unsupported;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] tga_Parse
// ---------------------------------------------------------------------------------------------

namespace {

std::size_t StoredBytesPerPixel(TgaClass tga_class)
{
    switch (tga_class) {
    case TgaClass::ColourMapped8: return 1;
    case TgaClass::TrueColour16: return 2;
    case TgaClass::TrueColour32: return 4;
    case TgaClass::Unsupported: break;
    }
    // Returns zero only for Unsupported, which tga_Parse refuses before it divides by the row
    // size.
    return 0;
}

// Converts one stored row into one image row.
void ConvertRow(TgaClass tga_class, const std::uint8_t* in, std::uint8_t* out, std::size_t width)
{
    switch (tga_class) {
    case TgaClass::ColourMapped8:
        std::memcpy(out, in, width);
        break;
    case TgaClass::TrueColour32:
        // The first and third bytes of each pixel are exchanged. Alpha is scaled to 0..128 by
        // truncation: 255 gives 128, 254 gives 127 and 1 gives 0.
        for (std::size_t x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = static_cast<std::uint8_t>(in[3] * 128 / 255);
        }
        break;
    case TgaClass::TrueColour16:
        // Each channel has five bits, scaled by 8 to the range 0..248, so the word 0x7FFF gives
        // 248, 248, 248. Bits 10 to 14 land in the first output byte.
        for (std::size_t x = 0; x < width; ++x, in += 2, out += 4) {
            const unsigned word = ReadU16(in);
            out[0] = static_cast<std::uint8_t>(((word >> 10) & 0x1F) * 8);
            out[1] = static_cast<std::uint8_t>(((word >> 5) & 0x1F) * 8);
            out[2] = static_cast<std::uint8_t>((word & 0x1F) * 8);
            out[3] = kOpaqueAlpha;  // bit 15 is not an alpha bit for this reader
        }
        break;
    case TgaClass::Unsupported:
        break;
    }
}

Image Refuse(MessageReporter& reporter, const char* text)
{
    // The failure result is a default-constructed Image; the message shown to the reporter is the
    // only other signal.
    reporter.ShowMessage(text, kTgaErrorCaption);
    return Image{};
}

}  // namespace

Image tga_Parse(std::span<const std::uint8_t> file, MessageReporter& reporter)
{
    if (file.size() < kTgaHeaderSize)
        return Refuse(reporter, kTgaTruncatedText);
    const TgaHeader header = ReadHeader(file);
    const TgaClass tga_class = Classify(header);
    if (tga_class == TgaClass::Unsupported)
        return Refuse(reporter, kTgaUnsupportedText);
    if (header.width == 0 || header.height == 0)
        return Refuse(reporter, kTgaNoPixelsText);

    // Pixel data follows the header and the image ID field. For colour-mapped files it also
    // follows the 256 three-byte map entries, which are stepped over rather than read.
    std::size_t offset = kTgaHeaderSize + header.id_length;
    if (tga_class == TgaClass::ColourMapped8)
        offset += kReadColourMapLength * 3;
    const std::size_t width = header.width;
    const std::size_t height = header.height;
    const std::size_t stored_row = width * StoredBytesPerPixel(tga_class);
    // The row count is compared by division, so width times height is never multiplied. Offset is
    // checked first so the subtraction cannot wrap. For example, width 4 at 32 bits gives 16-byte
    // rows; 100 remaining bytes hold 6 rows, so height 7 is refused.
    if (offset > file.size() || (file.size() - offset) / stored_row < height)
        return Refuse(reporter, kTgaTruncatedText);

    Image image = MakeImage(tga_class == TgaClass::ColourMapped8 ? ImageKind::Indexed
                                                                   : ImageKind::TrueColour,
                            header.width, header.height);
    // The output stride comes from the image kind, not the stored depth, so the two-byte pixels of
    // a 16-bit file widen into the four-byte pixels that ConvertRow writes.
    const std::size_t image_row = width * BytesPerPixel(image.kind);
    const bool top_down = (header.descriptor & kDescriptorTopDown) != 0;
    const std::uint8_t* pixel_data = file.data() + offset;
    for (std::size_t y = 0; y < height; ++y) {
        // Without the top-down bit, rows are stored bottom first: with height 3, image row 0 comes
        // from stored row 2.
        const std::size_t stored_y = top_down ? y : height - 1 - y;
        ConvertRow(tga_class, pixel_data + stored_y * stored_row, image.pixels.data() + y * image_row,
                   width);
    }
    return image;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] tga_construct
// ---------------------------------------------------------------------------------------------

namespace {

[[noreturn]] void ConstructFailed(int line)
{
    // Traces first, then hands the line to FatalCheckFailed under the "Common/Targa" module; this
    // function does not return.
    Trace("tga_construct failed\n");
    FatalCheckFailed("Common/Targa", line);
}

bool SizeFits(const Image& image)
{
    // Both sides must fit the header's 16-bit fields, which the casts in the constructors depend
    // on. The pixel buffer must be exactly the size its kind needs, so the copies never run past
    // it.
    return image.width >= 0 && image.height >= 0 &&
           static_cast<std::size_t>(image.width) <= kMaxSide &&
           static_cast<std::size_t>(image.height) <= kMaxSide &&
           image.pixels.size() == image.PixelCount() * BytesPerPixel(image.kind);
}

std::vector<std::uint8_t> ConstructTrueColour(const Image& image)
{
    TgaHeader header;
    header.image_type = kTypeTrueColour;
    header.width = static_cast<std::uint16_t>(image.width);
    header.height = static_cast<std::uint16_t>(image.height);
    header.depth = 32;
    // Top-down rows let the pixels go out in memory order, with no row flip.
    header.descriptor = kDescriptorTopDown;

    std::vector<std::uint8_t> out;
    out.reserve(kTgaHeaderSize + image.pixels.size());
    AppendHeader(out, header);
    out.resize(kTgaHeaderSize + image.pixels.size());
    const std::uint8_t* in = image.pixels.data();
    std::uint8_t* dst = out.data() + kTgaHeaderSize;
    // Mirrors ConvertRow: the first and third bytes swap back, and alpha in 0..128 widens to
    // 0..255.
    for (std::size_t i = 0, n = image.PixelCount(); i < n; ++i, in += 4, dst += 4) {
        dst[0] = in[2];
        dst[1] = in[1];
        dst[2] = in[0];
        dst[3] = static_cast<std::uint8_t>((in[3] * 255) >> 7);  // 128 -> 255, 64 -> 127
    }
    return out;
}

std::vector<std::uint8_t> ConstructIndexed(const Image& image, const Palette& palette)
{
    // The palette is first turned into its colours. Each four-byte entry then goes out as three
    // bytes in reversed order, with its fourth byte dropped.
    const Palette colours = PaletteColours(palette);
    TgaHeader header;
    header.colour_map_type = 1;
    header.image_type = kTypeColourMapped;
    // Only a 256-entry palette gives a file that tga_Parse will read back.
    header.colour_map_length = static_cast<std::uint16_t>(colours.EntryCount());
    header.entry_size = kColourMapEntrySize;
    header.width = static_cast<std::uint16_t>(image.width);
    header.height = static_cast<std::uint16_t>(image.height);
    header.depth = 8;
    header.descriptor = kDescriptorTopDown;

    std::vector<std::uint8_t> out;
    out.reserve(kTgaHeaderSize + 3 * colours.EntryCount() + image.pixels.size());
    AppendHeader(out, header);
    for (std::size_t e = 0; e < colours.EntryCount(); ++e) {
        const std::uint8_t* entry = colours.entries.data() + 4 * e;
        out.insert(out.end(), {entry[2], entry[1], entry[0]});
    }
    // Index bytes are copied unchanged, in memory order, because the rows are written top-down.
    out.insert(out.end(), image.pixels.begin(), image.pixels.end());
    return out;
}

}  // namespace

std::vector<std::uint8_t> tga_construct(const Image& image, const Palette* palette)
{
    if (!SizeFits(image))
        ConstructFailed(__LINE__);
    // Grey is widened to true colour and written as a 32-bit file. Indexed needs a TrueColour or
    // Grey palette whose entry count fits the 16-bit map length. Empty, like any kind not listed
    // here, ends in ConstructFailed.
    switch (image.kind) {
    case ImageKind::Grey:
        return ConstructTrueColour(GreyToTrueColour(image));
    case ImageKind::TrueColour:
        return ConstructTrueColour(image);
    case ImageKind::Indexed:
        if (palette == nullptr || palette->EntryCount() > kMaxSide ||
            (palette->kind != ImageKind::TrueColour && palette->kind != ImageKind::Grey))
            ConstructFailed(__LINE__);
        return ConstructIndexed(image, *palette);
    case ImageKind::Empty:
        break;
    }
    ConstructFailed(__LINE__);
}
