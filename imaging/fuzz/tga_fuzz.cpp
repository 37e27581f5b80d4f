// libFuzzer target for the TGA reader and writer: any bytes must give either an Empty image
// with one message, or an image whose pixel buffer matches its size and which writes and reads
// back. A small true-colour picture is also quantised to a palette as a texture is (the last
// byte chooses the palette's size), mapped onto it, and written as an 8-bit colour-mapped file
// that reads back to the same indices; a picture with no more colours than the palette keeps
// every colour exactly.
#include "imaging/colour_quantiser.h"
#include "imaging/image_processing.h"
#include "imaging/tga.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

// The quantiser's palette of a TrueColour image, padded to 256 entries as textures are.
Palette QuantisedPalette(const Image& image, std::size_t max_colours, ColourQuantiser& quantiser)
{
    for (std::size_t i = 0; i < image.PixelCount(); ++i) {
        const std::uint8_t* p = &image.pixels[4 * i];
        quantiser.AddPixel(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    }
    const std::size_t colours = quantiser.BuildPalette(max_colours);
    if (colours < 1 || colours > max_colours || quantiser.palette().size() != colours)
        std::abort();
    Palette palette;
    palette.entries.assign(4 * 256, 0);
    for (std::size_t e = 0; e < colours; ++e)
        for (int c = 0; c < 4; ++c)
            palette.entries[4 * e + c] = static_cast<std::uint8_t>(quantiser.palette()[e] >> (8 * c));
    return palette;
}

void CheckIndexedRoundTrip(const Image& image, std::size_t max_colours)
{
    ColourQuantiser quantiser;
    const Palette palette = QuantisedPalette(image, max_colours, quantiser);
    const Image indexed = MapToPalette(image, palette);
    if (indexed.kind != ImageKind::Indexed || indexed.pixels.size() != image.PixelCount())
        std::abort();
    if (quantiser.distinct_colours() <= max_colours)
        for (std::size_t i = 0; i < image.PixelCount(); ++i)
            for (int c = 0; c < 4; ++c)
                if (palette.entries[4 * indexed.pixels[i] + c] != image.pixels[4 * i + c])
                    std::abort();
    class Silent : public MessageReporter {
        void ShowMessage(std::string_view, std::string_view) override { std::abort(); }
    } silent;
    const Image again = tga_Parse(tga_construct(indexed, &palette), silent);
    if (again.kind != ImageKind::Indexed || again.pixels != indexed.pixels)
        std::abort();
}

class CountingReporter : public MessageReporter {
public:
    void ShowMessage(std::string_view, std::string_view) override { ++messages; }
    int messages = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CountingReporter reporter;
    const Image image = tga_Parse(std::span<const std::uint8_t>(data, size), reporter);
    if (image.IsEmpty()) {
        if (reporter.messages != 1)
            std::abort();
        return 0;
    }
    if (reporter.messages != 0 || image.pixels.size() != image.PixelCount() * BytesPerPixel(image.kind))
        std::abort();
    if (image.kind != ImageKind::TrueColour || image.PixelCount() > 4096)
        return 0;
    // Writing and reading again keeps every colour; alpha goes 0..128 -> 0..255 -> 0..128
    // with truncation both ways, which keeps 0 and 128 only.
    const Image again = tga_Parse(tga_construct(image), reporter);
    if (again.pixels.size() != image.pixels.size())
        std::abort();
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        if (i % 4 != 3 && again.pixels[i] != image.pixels[i])
            std::abort();
    Palette palette;
    palette.entries.assign(image.pixels.begin(), image.pixels.begin() + 4);
    if (MapToPalette(Resample(image, 2 * image.width, image.height), palette).IsEmpty())
        std::abort();
    CheckIndexedRoundTrip(image, 1 + data[size - 1] % 256);
    return 0;
}
