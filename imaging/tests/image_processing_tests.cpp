#include "imaging/image_processing.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace {

std::vector<std::uint8_t> Pixel(const Image& image, int x, int y)
{
    const auto* p = image.pixels.data() + 4 * (static_cast<std::size_t>(y) * image.width + x);
    return {p[0], p[1], p[2], p[3]};
}

// Swaps rows and columns, so every horizontal case can be run vertically too.
Image Transposed(const Image& image)
{
    Image result = MakeImage(image.kind, image.height, image.width);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 4; ++c)
                result.pixels[4 * (static_cast<std::size_t>(x) * result.width + y) + c] =
                    image.pixels[4 * (static_cast<std::size_t>(y) * image.width + x) + c];
    return result;
}

TEST(Resample, DoublingOnePixelCopiesIt)
{
    const Image one = TrueColourImage(1, 1, {0x12345678});
    const Image four = Resample(one, 2, 2);
    ASSERT_EQ(four.kind, ImageKind::TrueColour);
    ASSERT_EQ(four.pixels.size(), 16u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Pixel(four, i % 2, i / 2), Pixel(one, 0, 0));
}

TEST(Resample, SameSizeIsACopyAndBadRequestsAreEmpty)
{
    const Image image = TrueColourImage(3, 1, {0x01020304, 0x05060708, 0x090A0B0C});
    EXPECT_EQ(Resample(image, 3, 1).pixels, image.pixels);
    EXPECT_TRUE(Resample(image, 0, 1).IsEmpty());
    EXPECT_TRUE(Resample(MakeImage(ImageKind::Indexed, 2, 2), 4, 4).IsEmpty());
    EXPECT_TRUE(Resample(Image{}, 4, 4).IsEmpty());
}

// Doubling two pixels samples at quarter positions: 0.75/0.25 and 0.25/0.75 mixes. Channel
// pairs are chosen so that those mixes land on .5, where rounding goes to the even neighbour.
TEST(Resample, DoublingTwoPixelsBothWays)
{
    struct Case {
        const char* name;
        std::uint32_t left, right;
        std::uint32_t expected[4];
    };
    const Case cases[] = {
        // Opaque red over transparent green: the green never tints a visible pixel.
        {"coverage", 0xFF000080, 0x00FF0000, {0xFF000080, 0xFF000060, 0xFF000020, 0x00FF0000}},
        // Red 0 and 2: 0.5 -> 0, 1.5 -> 2.  Green 1 and 3: 1.5 -> 2, 2.5 -> 2.
        {"ties to even", 0x00010080, 0x02030080, {0x00010080, 0x00020080, 0x02020080, 0x02030080}},
        // Alpha 0 and 2 rounds 0.5 -> 0 and 1.5 -> 2; colour follows the covered pixel.
        {"alpha ties", 0x10101000, 0x20202002, {0x10101000, 0x20202000, 0x20202002, 0x20202002}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image across = TrueColourImage(2, 1, {c.left, c.right});
        const Image expected = TrueColourImage(4, 1, {c.expected[0], c.expected[1], c.expected[2], c.expected[3]});
        EXPECT_EQ(Resample(across, 4, 1).pixels, expected.pixels);
        EXPECT_EQ(Resample(Transposed(across), 1, 4).pixels, Transposed(expected).pixels);
    }
}

TEST(Resample, HalvingAveragesEachBlock)
{
    // 4 x 2 to 2 x 1: each output pixel is the mean of a 2 x 2 block.
    const Image image = TrueColourImage(4, 2, {0x00000080, 0x04000080, 0x10000080, 0x20000080,
                                               0x08000080, 0x0C000080, 0x30000080, 0x40000080});
    const Image half = Resample(image, 2, 1);
    EXPECT_EQ(half.pixels, TrueColourImage(2, 1, {0x06000080, 0x28000080}).pixels);
}

TEST(Resample, TextureSizesStayInsideTheSource)
{
    // Odd sizes up to the next power of two: every output channel lies within the source's
    // range, and opaque input stays opaque.
    Image image = MakeImage(ImageKind::TrueColour, 100, 60);
    std::mt19937 random(7);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = (i % 4 == 3) ? kOpaqueAlpha : static_cast<std::uint8_t>(40 + random() % 100);
    const Image big = Resample(image, 128, 64);
    ASSERT_EQ(big.pixels.size(), 128u * 64 * 4);
    for (std::size_t i = 0; i < big.pixels.size(); ++i) {
        if (i % 4 == 3)
            ASSERT_EQ(big.pixels[i], kOpaqueAlpha);
        else
            ASSERT_TRUE(big.pixels[i] >= 40 && big.pixels[i] < 140) << i;
    }
}

// The distance of the palette mapping, written plainly.
std::uint8_t NearestByFullScan(const std::uint8_t* p, const Palette& palette)
{
    std::uint32_t best = ~0u;
    std::uint8_t best_index = 0;
    for (std::size_t e = 0; e < palette.EntryCount(); ++e) {
        const std::uint8_t* q = palette.entries.data() + 4 * e;
        const int colour = std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) + 1;
        const auto d = static_cast<std::uint32_t>(colour * (std::abs(p[3] - q[3]) + 1));
        if (d < best) {
            best = d;
            best_index = static_cast<std::uint8_t>(e);
        }
    }
    return best_index;
}

TEST(MapToPalette, DistanceAndTies)
{
    struct Case {
        const char* name;
        std::uint32_t pixel;
        std::vector<std::uint32_t> entries;
        std::uint8_t expected;
    };
    const std::vector<Case> cases = {
        {"exactly between: lower index", 0x0F000080, {0x0A000080, 0x14000080}, 0},
        {"exactly between, reversed", 0x0F000080, {0x14000080, 0x0A000080}, 0},
        {"alpha off by 2 costs 3, red off by 1 costs 2", 0x50505040, {0x50505042, 0x51505040}, 1},
        {"duplicates: the first", 0x01010101, {0x09090909, 0x02020202, 0x02020202}, 1},
        {"alpha multiplies", 0x00000080, {0x00000000, 0x20202080}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = TrueColourImage(1, 1, {c.pixel});
        Palette palette;
        for (std::uint32_t entry : c.entries)
            palette.entries.insert(palette.entries.end(),
                                   {static_cast<std::uint8_t>(entry >> 24), static_cast<std::uint8_t>(entry >> 16),
                                    static_cast<std::uint8_t>(entry >> 8), static_cast<std::uint8_t>(entry)});
        const Image mapped = MapToPalette(image, palette);
        ASSERT_EQ(mapped.kind, ImageKind::Indexed);
        EXPECT_EQ(mapped.pixels[0], c.expected);
    }
}

TEST(MapToPalette, AgreesWithAFullScan)
{
    // Random pixels against palettes of several shapes, including clustered entries (many
    // equal distances) and a single entry, so the pruned search must match the plain scan.
    std::mt19937 random(2024);
    Image image = MakeImage(ImageKind::TrueColour, 300, 200);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<std::uint8_t>(i % 4 == 3 ? random() % 129 : random() % 256);
    // Runs of equal pixels and repeated colours exercise the remembered answers.
    for (std::size_t i = 4000; i < 4400; ++i)
        image.pixels[i] = image.pixels[i % 4];

    for (std::size_t entry_count : {1u, 7u, 256u}) {
        for (int spread : {256, 9}) {
            SCOPED_TRACE(testing::Message() << entry_count << " entries, spread " << spread);
            Palette palette;
            for (std::size_t i = 0; i < 4 * entry_count; ++i)
                palette.entries.push_back(static_cast<std::uint8_t>(100 + random() % spread));
            const Image mapped = MapToPalette(image, palette);
            ASSERT_EQ(mapped.pixels.size(), image.PixelCount());
            for (std::size_t i = 0; i < image.PixelCount(); ++i)
                ASSERT_EQ(mapped.pixels[i], NearestByFullScan(image.pixels.data() + 4 * i, palette)) << i;
        }
    }
}

TEST(MapToPalette, UnusablePalettesGiveEmptyImage)
{
    const Image image = TrueColourImage(1, 1, {0});
    Palette none;
    Palette too_many;
    too_many.entries.assign(4 * 257, 0);
    EXPECT_TRUE(MapToPalette(image, none).IsEmpty());
    EXPECT_TRUE(MapToPalette(image, too_many).IsEmpty());
}

TEST(GreyConversion, GreyLevelFillsTheColourChannels)
{
    Palette grey;
    grey.kind = ImageKind::Grey;
    grey.entries = {0, 77, 0, 128};
    const Palette colours = PaletteColours(grey);
    EXPECT_EQ(colours.kind, ImageKind::TrueColour);
    EXPECT_EQ(colours.entries, (std::vector<std::uint8_t>{77, 77, 77, 128}));
}

}  // namespace
