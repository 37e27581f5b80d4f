/*
 * Tests tga_Parse and tga_construct, the TGA reader and writer, with handmade files: 32-bit and
 * 16-bit true colour, colour-mapped files, unsupported headers, truncated input and images that
 * cannot be written. The reader turns file alpha 0..255 into 0..128 and the writer turns it back,
 * so round trips keep only alphas 0 and 128 exact. Files the reader refuses come back as an empty
 * image with one message on the reporter. A last group exchanges files with ImageMagick and is
 * skipped when its tools are missing.
 */
#include "imaging/tga.h"

#include "common/error.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// The 18 header bytes of a TGA file.
std::vector<std::uint8_t> Header(std::uint8_t id_length, std::uint8_t colour_map_type,
                                 std::uint8_t image_type, std::uint16_t colour_map_length,
                                 std::uint8_t entry_size, std::uint16_t width,
                                 std::uint16_t height, std::uint8_t depth, std::uint8_t descriptor)
{
    // Field order of the standard TGA header: identification length, colour-map type, image type,
    // first map index, map length, map entry size, x and y origin, width, height, pixel depth,
    // image descriptor; 16-bit fields are stored low byte first.
    return {id_length, colour_map_type, image_type, 0, 0,
            static_cast<std::uint8_t>(colour_map_length), static_cast<std::uint8_t>(colour_map_length >> 8),
            entry_size, 0, 0, 0, 0,
            static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
            static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8),
            depth, descriptor};
}

void Append(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes)
{
    out.insert(out.end(), bytes);
}

// A 3 x 2 picture whose rows and channels are all different, stored as 32-bit BGRA rows in
// the given order, behind a 2-byte identification field.
std::vector<std::uint8_t> ThreeByTwo32(bool top_down)
{
    const std::vector<std::vector<std::uint8_t>> rows = {
        // top row: red opaque, green half, blue clear
        {0, 0, 255, 255, 0, 255, 0, 127, 255, 0, 0, 0},
        // bottom row: three greys with alpha 1, 254, 255
        {10, 20, 30, 1, 40, 50, 60, 254, 70, 80, 90, 255},
    };
    // Descriptor bit 0x20 marks rows stored top row first; 0x08 gives 8 alpha bits.
    auto file = Header(2, 0, 2, 0, 0, 3, 2, 32, top_down ? 0x28 : 0x08);
    Append(file, {'i', 'd'});
    for (int r = 0; r < 2; ++r) {
        // Bottom-up writes the bottom row first: r = 0 picks rows[1].
        const auto& row = rows[static_cast<std::size_t>(top_down ? r : 1 - r)];
        file.insert(file.end(), row.begin(), row.end());
    }
    return file;
}

// A 2 x 2 colour-mapped file with a colour map of 256 entries that differ from the indices.
std::vector<std::uint8_t> TwoByTwoColourMapped()
{
    // Type 1 with a 256-entry map of 24-bit entries; descriptor 0x20 keeps the four indices in
    // file order.
    auto file = Header(0, 1, 1, 256, 24, 2, 2, 8, 0x20);
    for (int e = 0; e < 256; ++e)
        Append(file, {static_cast<std::uint8_t>(e), 7, 7});
    // The four pixel indices, none equal to the map entry they point at.
    Append(file, {9, 8, 7, 200});
    return file;
}

TEST(TgaParse, ThirtyTwoBitRowsAndChannels)
{
    // Same picture stored bottom-up and top-down gives the same image.
    RecordingReporter reporter;
    // Both files go through one reporter, so the empty check covers both parses.
    const Image bottom_up = tga_Parse(ThreeByTwo32(false), reporter);
    const Image top_down = tga_Parse(ThreeByTwo32(true), reporter);
    EXPECT_TRUE(reporter.messages.empty());
    ASSERT_EQ(bottom_up.kind, ImageKind::TrueColour);
    EXPECT_EQ(bottom_up.width, 3);
    EXPECT_EQ(bottom_up.height, 2);
    // Channels come out as RGBA from the file's BGRA; alpha is scaled by 128 / 255 and rounded
    // down, so 127 gives 63.75 -> 63 and 254 gives 127.5 -> 127.
    const std::vector<std::uint8_t> expected = {
        255, 0, 0, 128, 0, 255, 0, 63, 0, 0, 255, 0,        // alpha 255 -> 128, 127 -> 63
        30, 20, 10, 0, 60, 50, 40, 127, 90, 80, 70, 128,    // 1 -> 0, 254 -> 127, 255 -> 128
    };
    EXPECT_EQ(bottom_up.pixels, expected);
    EXPECT_EQ(top_down.pixels, expected);
}

TEST(TgaParse, SixteenBitChannels)
{
    // 16-bit true colour: each pixel is 5 bits each of red, green and blue.
    auto file = Header(0, 0, 2, 0, 0, 4, 1, 16, 0x20);
    Append(file, {0xFF, 0x7F,    // 0x7FFF: white
                  0x00, 0x7C,    // 0x7C00: red
                  0xE0, 0x03,    // 0x03E0: green
                  0x1F, 0x80});  // 0x801F: blue, bit 15 set and ignored
    RecordingReporter reporter;
    const Image image = tga_Parse(file, reporter);
    ASSERT_EQ(image.kind, ImageKind::TrueColour);
    // Each 5-bit channel is shifted left by 3, so 31 becomes 248; alpha is 128 for every pixel.
    EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{248, 248, 248, 128, 248, 0, 0, 128,
                                                        0, 248, 0, 128, 0, 0, 248, 128}));
}

TEST(TgaParse, ColourMappedKeepsIndicesAndSkipsTheMap)
{
    RecordingReporter reporter;
    const Image image = tga_Parse(TwoByTwoColourMapped(), reporter);
    ASSERT_EQ(image.kind, ImageKind::Indexed);
    // The indices are returned unchanged; the map values never appear in the image.
    EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{9, 8, 7, 200}));
    EXPECT_TRUE(reporter.messages.empty());
}

TEST(TgaParse, UnsupportedFormatsReportAndGiveEmptyImage)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> header;
    };
    // Each header differs in one field from a readable file, and every case gets the same text and
    // caption.
    const Case cases[] = {
        {"24-bit true colour", Header(0, 0, 2, 0, 0, 1, 1, 24, 0)},
        {"RLE true colour", Header(0, 0, 10, 0, 0, 1, 1, 32, 0)},
        {"RLE colour-mapped", Header(0, 1, 9, 256, 24, 1, 1, 8, 0)},
        {"true colour with colour map", Header(0, 1, 2, 0, 0, 1, 1, 32, 0)},
        {"8-bit true colour", Header(0, 0, 2, 0, 0, 1, 1, 8, 0)},
        {"colour map of 16 entries", Header(0, 1, 1, 16, 24, 1, 1, 8, 0)},
        {"32-bit colour map entries", Header(0, 1, 1, 256, 32, 1, 1, 8, 0)},
        {"colour-mapped without map", Header(0, 0, 1, 256, 24, 1, 1, 8, 0)},
        {"grey", Header(0, 0, 3, 0, 0, 1, 1, 8, 0)},
        {"descriptor above 63", Header(0, 0, 2, 0, 0, 1, 1, 32, 64)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = c.header;
        // 1024 filler bytes behind every header.
        file.resize(file.size() + 1024, 0x55);  // plenty of pixel data: only the header decides
        RecordingReporter reporter;
        EXPECT_TRUE(tga_Parse(file, reporter).IsEmpty());
        // Exactly one message per refused file.
        ASSERT_EQ(reporter.messages.size(), 1u);
        EXPECT_EQ(reporter.messages[0].text,
                  "tga_Parse: Unsupported targa format!\nRLE formats not supported.");
        EXPECT_EQ(reporter.messages[0].caption, "Error");
    }
}

TEST(TgaParse, EveryTruncatedPrefixIsRefusedSafely)
{
    for (const auto& file : {ThreeByTwo32(false), TwoByTwoColourMapped()}) {
        // Every prefix from empty up to one byte short of the whole file.
        for (std::size_t length = 0; length < file.size(); ++length) {
            SCOPED_TRACE(length);
            // A copy of exactly `length` bytes, so the sanitizers see any read past it.
            const std::vector<std::uint8_t> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
            RecordingReporter reporter;
            EXPECT_TRUE(tga_Parse(prefix, reporter).IsEmpty());
            ASSERT_EQ(reporter.messages.size(), 1u);
            // Shorter prefixes lack a complete header, so only their message count is checked.
            if (length >= kTgaHeaderSize) {
                EXPECT_EQ(reporter.messages[0].text, kTgaTruncatedText);
            }
        }
        RecordingReporter reporter;
        // The whole file still parses, so the refusals above come from truncation alone.
        EXPECT_FALSE(tga_Parse(file, reporter).IsEmpty());
    }
}

TEST(TgaParse, ZeroSizesAndHugePromisesAreRefused)
{
    RecordingReporter reporter;
    // Zero width with 82 bytes of padding behind the header.
    auto zero_width = Header(0, 0, 2, 0, 0, 0, 5, 32, 0);
    zero_width.resize(100);
    EXPECT_TRUE(tga_Parse(zero_width, reporter).IsEmpty());
    // 65535 x 65535 x 4 bytes promised, 64 held.
    auto huge = Header(0, 0, 2, 0, 0, 0xFFFF, 0xFFFF, 32, 0);
    // 18 header bytes plus 64 pixel bytes.
    huge.resize(82);
    EXPECT_TRUE(tga_Parse(huge, reporter).IsEmpty());
    // One message each, in order: no pixels for the zero width, truncation for the huge size.
    ASSERT_EQ(reporter.messages.size(), 2u);
    EXPECT_EQ(reporter.messages[0].text, kTgaNoPixelsText);
    EXPECT_EQ(reporter.messages[1].text, kTgaTruncatedText);
}

TEST(TgaConstruct, TrueColourBytes)
{
    const Image image = TrueColourImage(2, 1, {0x11223380, 0x44556640});
    // Width 2 and height 1 sit low byte first at offsets 12 and 14, depth 32 and descriptor 0x20;
    // pixels follow as BGRA with alpha scaled by 255 / 128, so 64 gives 127.5 -> 127.
    const std::vector<std::uint8_t> expected = {
        0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 0x20,
        0x33, 0x22, 0x11, 255,  // alpha 128 -> 255
        0x66, 0x55, 0x44, 127,  // alpha 64 -> 127
    };
    EXPECT_EQ(tga_construct(image), expected);
}

TEST(TgaConstruct, GreyIsWrittenAsTrueColour)
{
    Image grey = MakeImage(ImageKind::Grey, 1, 1);
    grey.pixels = {0, 90, 0, 128};
    const auto bytes = tga_construct(grey);
    // 18 header bytes and one 4-byte pixel, with image type 2, true colour.
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 18, bytes.end()),
              (std::vector<std::uint8_t>{90, 90, 90, 255}));
}

TEST(TgaConstruct, IndexedWithFullPaletteIs787Bytes)
{
    Image image = MakeImage(ImageKind::Indexed, 1, 1);
    image.pixels = {5};
    Palette palette;
    for (int e = 0; e < 256; ++e)
        palette.entries.insert(palette.entries.end(), {static_cast<std::uint8_t>(e), 1, 2, 128});
    const auto bytes = tga_construct(image, &palette);
    // 18 header bytes, 256 entries of 3 bytes, and one index byte.
    ASSERT_EQ(bytes.size(), 787u);
    const std::vector<std::uint8_t> header(bytes.begin(), bytes.begin() + 18);
    // Colour-map type 1, image type 1, map length 256 low byte first, 24-bit entries, depth 8,
    // top-down rows.
    EXPECT_EQ(header, (std::vector<std::uint8_t>{0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0x20}));
    // Entry 3 as blue, green, red; alpha dropped.
    EXPECT_EQ(bytes[18 + 9], 2);
    // Entry 3 is {3, 1, 2, 128}, written blue 2, green 1, red 3 from offset 18 + 3 * 3.
    EXPECT_EQ(bytes[18 + 10], 1);
    EXPECT_EQ(bytes[18 + 11], 3);
    EXPECT_EQ(bytes.back(), 5);
}

TEST(TgaConstruct, RoundTripKeepsOpaqueAndClearAlpha)
{
    // Only alphas 0 and 0x80: 128 -> 255 -> 128 and 0 -> 0 survive both scalings.
    const Image image = TrueColourImage(3, 2, {0xFF000080, 0x00FF0000, 0x0000FF80,
                                               0x01020380, 0x04050600, 0xFFFFFF80});
    RecordingReporter reporter;
    EXPECT_EQ(tga_Parse(tga_construct(image), reporter).pixels, image.pixels);
}

TEST(TgaConstruct, ImpossibleImagesAbort)
{
    ScratchFolder scratch;
    Image empty;
    Image indexed = MakeImage(ImageKind::Indexed, 1, 1);
    // Two bytes short... no: three pixel bytes for a 2 x 2 TrueColour image, which needs 16.
    Image mismatched = MakeImage(ImageKind::TrueColour, 2, 2);
    mismatched.pixels.resize(3);
    // 65536 does not fit the header's 16-bit width field.
    Image too_wide = MakeImage(ImageKind::TrueColour, 65536, 1);
    for (const Image* image : {&empty, &indexed, &mismatched, &too_wide})
        EXPECT_THROW(tga_construct(*image), ErrorException);
    // Each refusal also leaves its abort marker in dbg.txt inside the scratch log folder.
    const auto log = ReadBytes(scratch.log_folder() / "dbg.txt");
    EXPECT_NE(std::string(log.begin(), log.end()).find("Abort at Common/Targa:"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Interchange with an independent implementation (ImageMagick).
// ---------------------------------------------------------------------------------------------

TEST(TgaInterop, ReadsFilesWrittenByImageMagick)
{
    if (!HaveImageMagick())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    ScratchFolder scratch;
    // 3 x 2 RGBA with distinct channels and alphas 255, 0 and 128.
    const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 128,
                                            10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 0};
    WriteBytes(scratch.path() / "in.rgba", rgba);
    const std::string dir = scratch.path().string();
    // ImageMagick reads the raw RGBA bytes; each file below adds its own orientation or
    // compression options.
    const std::string source = "convert -size 3x2 -depth 8 rgba:" + dir + "/in.rgba -type TrueColorAlpha ";
    // ImageMagick keeps rows in memory order and only labels the orientation, so the
    // bottom-up file is made from the flipped picture.
    ASSERT_EQ(RunCommand(source + "-orient TopLeft " + dir + "/top_down.tga"), 0);
    ASSERT_EQ(RunCommand(source + "-flip -orient BottomLeft " + dir + "/bottom_up.tga"), 0);
    ASSERT_EQ(RunCommand(source + "-compress RLE " + dir + "/rle.tga"), 0);

    std::vector<std::uint8_t> expected = rgba;
    // File alpha 0..255 is read as 0..128 rounded down, so 128 becomes 64.
    for (std::size_t i = 3; i < expected.size(); i += 4)
        expected[i] = static_cast<std::uint8_t>(expected[i] * 128 / 255);
    RecordingReporter reporter;
    for (const char* name : {"top_down.tga", "bottom_up.tga"}) {
        SCOPED_TRACE(name);
        const auto file = ReadBytes(scratch.path() / name);
        ASSERT_GT(file.size(), kTgaHeaderSize);
        // Only the top-down file has descriptor bit 0x20 set; name[0] is 't' only for
        // "top_down.tga".
        EXPECT_EQ(file[17] & 0x20, name[0] == 't' ? 0x20 : 0);
        const Image image = tga_Parse(file, reporter);
        ASSERT_EQ(image.kind, ImageKind::TrueColour);
        EXPECT_EQ(image.pixels, expected);
    }
    EXPECT_TRUE(reporter.messages.empty());

    // The reporter is shared with the two good files, which added no message, so this is its
    // first.
    EXPECT_TRUE(tga_Parse(ReadBytes(scratch.path() / "rle.tga"), reporter).IsEmpty());
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0].text, kTgaUnsupportedText);
}

TEST(TgaInterop, ImageMagickReadsFilesWeWrite)
{
    if (!HaveImageMagick())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    ScratchFolder scratch;
    const auto& dir = scratch.path().string();
    // Alphas 0x80, 0, 0x40 and 0x80, written as 255, 0, 127 and 255.
    const Image image = TrueColourImage(3, 2, {0xFF000080, 0x00FF0000, 0x0000FF40,
                                               0x01020380, 0x04050680, 0xFFFFFF80});
    WriteBytes(scratch.path() / "true.tga", tga_construct(image));
    std::string pixels;
    ASSERT_EQ(RunCommand("convert " + dir + "/true.tga -depth 8 rgba:-", &pixels), 0);
    // ImageMagick's RGBA output equals the input with the written alpha values.
    EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin(), pixels.end()),
              (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 127,
                                         1, 2, 3, 255, 4, 5, 6, 255, 255, 255, 255, 255}));

    Image indexed = MakeImage(ImageKind::Indexed, 2, 2);
    indexed.pixels = {0, 1, 2, 1};
    Palette palette;
    // Three entries, with alphas that the colour map drops.
    palette.entries = {200, 0, 0, 128, 0, 100, 0, 128, 1, 2, 3, 0};
    WriteBytes(scratch.path() / "indexed.tga", tga_construct(indexed, &palette));
    std::string description;
    // Only the "2x2 " prefix of the description is checked.
    ASSERT_EQ(RunCommand("identify -format '%wx%h %r' " + dir + "/indexed.tga", &description), 0);
    EXPECT_EQ(description.substr(0, 4), "2x2 ");
    std::string rgb;
    ASSERT_EQ(RunCommand("convert " + dir + "/indexed.tga -depth 8 rgb:-", &rgb), 0);
    // Indices 0, 1, 2, 1 come back as their entries' red, green and blue values.
    EXPECT_EQ(std::vector<std::uint8_t>(rgb.begin(), rgb.end()),
              (std::vector<std::uint8_t>{200, 0, 0, 0, 100, 0, 1, 2, 3, 0, 100, 0}));
}

}  // namespace
