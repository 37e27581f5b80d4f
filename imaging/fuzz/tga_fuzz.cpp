// libFuzzer target for the TGA reader: any bytes must give either an Empty image with one
// message, or an image whose pixel buffer matches its size and which writes and reads back.
#include "imaging/image_processing.h"
#include "imaging/tga.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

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
    return 0;
}
