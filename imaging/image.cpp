/*
 * Sizes and allocates images: BytesPerPixel gives each kind's pixel width, and MakeImage
 * zero-fills a buffer of PixelCount times that width.
 */
#include "imaging/image.h"

std::size_t BytesPerPixel(ImageKind kind)
{
    switch (kind) {
    case ImageKind::TrueColour:
    case ImageKind::Grey:
        return 4;
    case ImageKind::Indexed:
        return 1;
    case ImageKind::Empty:
        break;
    }
    // Empty, and any value outside the enumeration, gets 0 bytes.
    return 0;
}

std::size_t Image::PixelCount() const
{
    if (width <= 0 || height <= 0)
        return 0;
    // Widening before multiplying keeps a product such as 65536 * 65536 from overflowing 32 bits.
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

Image MakeImage(ImageKind kind, std::int32_t width, std::int32_t height)
{
    Image image;
    image.kind = kind;
    image.width = width < 0 ? 0 : width;
    image.height = height < 0 ? 0 : height;
    image.pixels.assign(image.PixelCount() * BytesPerPixel(kind), 0);
    return image;
}
