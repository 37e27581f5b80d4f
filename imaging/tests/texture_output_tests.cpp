/*
 * Tests TextureOutput, which takes a stem and a TrueColour picture and writes, through an output
 * object, a 32-bit TGA and an 8-bit palettised TGA at power-of-two size plus a ".tx" descriptor.
 * FolderOutput writes them into a folder; ArchiveOutput also moves them into an open PakArchive.
 * The tests check the returned CookedTexture, the bytes written, the messages and logs of refused
 * textures, that a failed cook restores the folder, and how compression and archives change what
 * is left on disk. Each test works in its own ScratchFolder, so "logs" appears in every listing.
 */
#include "imaging/texture_output.h"

#include "archive/compressed_file.h"
#include "archive/pak_archive.h"
#include "common/error.h"
#include "imaging/image_processing.h"
#include "imaging/output_contexts.h"
#include "imaging/tga.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

namespace fs = std::filesystem;

// Names are sorted so listings compare equal whatever order the directory yields them in.
std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Text(const std::vector<std::uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// A 100 x 60 picture with alpha 0 and 128 only.
Image CutOutPicture()
{
    Image image = MakeImage(ImageKind::TrueColour, 100, 60);
    for (std::size_t i = 0; i < image.PixelCount(); ++i) {
        std::uint8_t* p = image.pixels.data() + 4 * i;
        p[0] = static_cast<std::uint8_t>(i * 7);
        p[1] = static_cast<std::uint8_t>(i / 100 * 4);
        p[2] = static_cast<std::uint8_t>(255 - i % 100);
        // Every 13th pixel is clear and all others opaque, so the picture classifies as CutOut and
        // keeps that class after resampling.
        p[3] = (i % 13 == 0) ? 0 : kOpaqueAlpha;
    }
    return image;
}

TEST(TextureOutput, WritesThePowerOfTwoVariantsAndDescriptor)
{
    ScratchFolder scratch;
    std::ostringstream messages;
    FolderOutput output(scratch.path(), false, messages);
    const CookedTexture cooked = TextureOutput("stem", CutOutPicture(), output);

    // 100 x 60 is raised to the next powers of two, 128 x 64.
    EXPECT_EQ(cooked.width, 128);
    EXPECT_EQ(cooked.height, 64);
    EXPECT_EQ(cooked.alpha_class, AlphaClass::CutOut);
    EXPECT_EQ(cooked.palette_colours, 256u);
    EXPECT_EQ(cooked.file_names,
              (std::vector<std::string>{"stem_128x64_32.tga", "stem_128x64_8.tga", "stem.tx"}));
    // The listing holds exactly the three names reported plus "logs", so no temporary files are
    // left behind.
    EXPECT_EQ(FilesIn(scratch.path()),
              (std::vector<std::string>{"logs", "stem.tx", "stem_128x64_32.tga", "stem_128x64_8.tga"}));
    EXPECT_TRUE(messages.str().empty());

    const auto true_colour = ReadBytes(scratch.path() / "stem_128x64_32.tga");
    const auto palettised = ReadBytes(scratch.path() / "stem_128x64_8.tga");
    // An 18-byte header followed by 4 bytes for each of the 128 x 64 pixels.
    EXPECT_EQ(true_colour.size(), 18u + 4 * 128 * 64);
    // Header, a 256-entry colour map of 3 bytes each, then one index byte per pixel.
    EXPECT_EQ(palettised.size(), 18u + 3 * 256 + 128 * 64);
    // The 32-bit variant is the resampled picture, byte for byte.
    EXPECT_TRUE(true_colour == tga_construct(Resample(CutOutPicture(), 128, 64)));
    RecordingReporter reporter;
    EXPECT_EQ(tga_Parse(true_colour, reporter).kind, ImageKind::TrueColour);
    EXPECT_EQ(tga_Parse(palettised, reporter).kind, ImageKind::Indexed);
    EXPECT_TRUE(reporter.messages.empty());

    const std::string descriptor = Text(ReadBytes(scratch.path() / "stem.tx"));
    // The 19 and 18 are the lengths of "stem_128x64_32.tga" and "stem_128x64_8.tga" plus one each.
    ASSERT_EQ(descriptor.size(), 28u + 5 + 8 + (4 + 1 + 19) + (4 + 1 + 18));
    EXPECT_EQ(descriptor.substr(0, 4), "TTEX");
    EXPECT_EQ(descriptor[12], 2);  // cut-out
    EXPECT_EQ(descriptor.substr(28, 5), "\x05stem");
    EXPECT_EQ(descriptor.substr(33, 4), std::string("\x80\0\x40\0", 4));
}

TEST(TextureOutput, FewColoursGetExactEntriesAndBlackFiller)
{
    // Power-of-two sizes are kept, so the three colours reach the quantiser unchanged.
    ScratchFolder scratch;
    // The blue pixels have alpha 0x40, which makes the class Translucent; red, green and blue are
    // the only colours.
    const Image image = TrueColourImage(4, 2, {0xFF000080, 0x00FF0080, 0x0000FF40, 0xFF000080,
                                               0xFF000080, 0x00FF0080, 0x0000FF40, 0x0000FF40});
    FolderOutput output(scratch.path());
    const CookedTexture cooked = TextureOutput("few", image, output);
    EXPECT_EQ(cooked.palette_colours, 3u);
    EXPECT_EQ(cooked.alpha_class, AlphaClass::Translucent);

    const auto file = ReadBytes(scratch.path() / "few_4x2_8.tga");
    // 18 header bytes, 768 colour-map bytes and one index for each of the 8 pixels.
    ASSERT_EQ(file.size(), 18u + 768 + 8);
    const auto entry = [&](std::size_t e) {
        return std::vector<std::uint8_t>(file.begin() + 18 + 3 * static_cast<std::ptrdiff_t>(e),
                                         file.begin() + 21 + 3 * static_cast<std::ptrdiff_t>(e));
    };
    // Entries after the three used ones are filled with black.
    for (std::size_t e = 3; e < 256; ++e)
        ASSERT_EQ(entry(e), (std::vector<std::uint8_t>{0, 0, 0})) << e;
    // Each pixel's entry holds its own colour (blue, green, red in the file).
    const std::vector<std::vector<std::uint8_t>> expected = {
        {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 0, 255}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 0, 0}};
    // Each index byte after the colour map is looked up in the map, so the test does not depend on
    // which entry a colour was given.
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(entry(file[18 + 768 + i]), expected[i]) << i;
}

TEST(TextureOutput, RefusedTexturesAbortAndLeaveNothing)
{
    Image indexed = MakeImage(ImageKind::Indexed, 4, 4);
    const Image picture = TrueColourImage(2, 2, {0, 0, 0, 0});
    struct Case {
        const char* stem;
        const Image* image;
        const char* line;
    };
    // The first case is refused for its kind, the other two for their names: one holds a '/', the
    // other is empty.
    const Case cases[] = {
        {"tree", &indexed, "\nAutoCreateTexture: tree is not 32bit!\n"},
        {"sub/tree", &picture, "\nAutoCreateTexture: sub/tree is not a usable texture name!\n"},
        {"", &picture, "\nAutoCreateTexture:  is not a usable texture name!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh folder per case, so each log file holds only that case's line.
        ScratchFolder scratch;
        std::ostringstream messages;
        FolderOutput output(scratch.path(), false, messages);
        EXPECT_THROW(TextureOutput(c.stem, *c.image, output), ErrorException);
        EXPECT_EQ(messages.str(), c.line);
        // The same line goes both to the message stream and to morvane.log.
        EXPECT_EQ(Text(ReadBytes(scratch.log_folder() / "morvane.log")), c.line);
        EXPECT_NE(Text(ReadBytes(scratch.log_folder() / "dbg.txt")).find("Abort at VelmarOutput:"),
                  std::string::npos);
        // Only the logs folder remains: a refused texture writes no file at all.
        EXPECT_EQ(FilesIn(scratch.path()), (std::vector<std::string>{"logs"}));
    }
}

TEST(TextureOutput, TooLargeAndTooLongAreRefused)
{
    ScratchFolder scratch;
    std::ostringstream messages;
    FolderOutput output(scratch.path(), false, messages);
    // One pixel wider than kMaxTextureSide is refused before any file is written.
    const Image wide = MakeImage(ImageKind::TrueColour, kMaxTextureSide + 1, 1);
    EXPECT_THROW(TextureOutput("wide", wide, output), ErrorException);
    const Image small = MakeImage(ImageKind::TrueColour, 1, 1);
    // 244 characters plus "_1x1_32.tga" make 255, one more than the 254 accepted below.
    EXPECT_THROW(TextureOutput(std::string(244, 'a'), small, output), ErrorException);
    EXPECT_NO_THROW(TextureOutput(std::string(243, 'a'), small, output));  // + "_1x1_32.tga": 254
    // logs plus the three files of the 243-character stem: neither refused call left anything.
    EXPECT_EQ(FilesIn(scratch.path()).size(), 4u);
}

TEST(TextureOutput, AFailedCookLeavesTheFolderAsItWas)
{
    // A folder in the way of the descriptor makes its rename fail after the two images. The
    // images are either new, or replace those of an earlier cook, which must come back intact.
    const std::vector<std::uint8_t> old32 = {'o', 'l', 'd', '3', '2'};
    const std::vector<std::uint8_t> old8 = {'o', 'l', 'd', '8'};
    for (const bool earlier_cook : {false, true}) {
        SCOPED_TRACE(earlier_cook ? "over an earlier cook" : "into an empty folder");
        ScratchFolder scratch;
        // The "keep" entry makes the folder non-empty, so it cannot be replaced by a file.
        fs::create_directory(scratch.path() / "stem.tx");
        fs::create_directory(scratch.path() / "stem.tx" / "keep");
        std::vector<std::string> before = {"logs", "stem.tx"};
        if (earlier_cook) {
            WriteBytes(scratch.path() / "stem_128x64_32.tga", old32);
            WriteBytes(scratch.path() / "stem_128x64_8.tga", old8);
            before = {"logs", "stem.tx", "stem_128x64_32.tga", "stem_128x64_8.tga"};
        }
        std::ostringstream messages;
        FolderOutput output(scratch.path(), false, messages);
        EXPECT_THROW(TextureOutput("stem", CutOutPicture(), output), ErrorException);
        // With no earlier cook the two new images are gone again; with one, the old images are
        // back under their names.
        EXPECT_EQ(FilesIn(scratch.path()), before);
        // The blocking folder and its content are untouched.
        EXPECT_EQ(FilesIn(scratch.path() / "stem.tx"), (std::vector<std::string>{"keep"}));
        if (earlier_cook) {
            EXPECT_EQ(ReadBytes(scratch.path() / "stem_128x64_32.tga"), old32);
            EXPECT_EQ(ReadBytes(scratch.path() / "stem_128x64_8.tga"), old8);
        }
        EXPECT_NE(messages.str().find("AutoCreateTexture: cannot write"), std::string::npos);
    }
}

TEST(TextureOutput, ASecondCookReplacesTheFirst)
{
    ScratchFolder scratch;
    // A three-byte file under the name the cook will use.
    WriteBytes(scratch.path() / "stem_1x1_32.tga", std::vector<std::uint8_t>{'o', 'l', 'd'});
    FolderOutput output(scratch.path());
    TextureOutput("stem", TrueColourImage(1, 1, {0xFFFFFF80}), output);
    EXPECT_EQ(FilesIn(scratch.path()),
              (std::vector<std::string>{"logs", "stem.tx", "stem_1x1_32.tga", "stem_1x1_8.tga"}));
    // 18 header bytes plus 4 for the single pixel, so the old file was overwritten, not kept.
    EXPECT_EQ(ReadBytes(scratch.path() / "stem_1x1_32.tga").size(), 18u + 4);
}

TEST(TextureOutput, CompressedFilesRestoreToThePlainOnes)
{
    ScratchFolder scratch;
    fs::create_directory(scratch.path() / "plain");
    fs::create_directory(scratch.path() / "packed");
    FolderOutput plain(scratch.path() / "plain", false);
    FolderOutput packed(scratch.path() / "packed", true);
    // The same picture cooked twice, once plainly and once compressed; the plain file names serve
    // for both folders.
    const CookedTexture cooked = TextureOutput("stem", CutOutPicture(), plain);
    TextureOutput("stem", CutOutPicture(), packed);
    for (const std::string& name : cooked.file_names) {
        SCOPED_TRACE(name);
        const auto compressed = ReadBytes(scratch.path() / "packed" / name);
        std::uint32_t length = 0;
        // Every packed file, the descriptor included, starts with a compressed header.
        ASSERT_TRUE(ParseCompressedHeader(compressed, length));
        const std::optional<Buffer> restored = DecompressBuffer(compressed);
        ASSERT_TRUE(restored.has_value());
        const auto original = ReadBytes(scratch.path() / "plain" / name);
        // Decompressing gives the plain cook's bytes exactly.
        EXPECT_EQ(std::vector<std::uint8_t>(restored->data(), restored->data() + restored->size()), original);
    }
}

TEST(TextureOutput, ArchiveTakesNewMembersAndLooseFilesGo)
{
    ScratchFolder scratch;
    const fs::path pak_path = scratch.path() / "export.pak";
    PakArchive archive;
    ASSERT_TRUE(archive.Open(pak_path.string(), PAK_MODE_WRITE));
    const std::vector<std::uint8_t> older = {'o', 'l', 'd'};
    // stem.tx is in the archive before the cook, with three bytes.
    ASSERT_TRUE(archive.AddBytes("stem.tx", older));  // already there: not added again

    ArchiveOutput output(scratch.path(), false, &archive);
    TextureOutput("stem", CutOutPicture(), output);
    // Names are literal: a leading '.' and a '*' are ordinary characters.
    TextureOutput(".odd*", TrueColourImage(1, 1, {0xFFFFFF80}), output);
    // The lock file is the open archive's own: it goes when the archive is closed.
    EXPECT_EQ(FilesIn(scratch.path()),
              (std::vector<std::string>{"export.pak", "export.pak.lock", "logs"}));
    EXPECT_TRUE(archive.Contains("stem_128x64_32.tga"));
    EXPECT_TRUE(archive.Contains("stem_128x64_8.tga"));
    // Closing succeeds and removes the lock file.
    ASSERT_TRUE(archive.Close());

    PakArchive reopened;
    ASSERT_TRUE(reopened.Open(pak_path.string(), PAK_MODE_READ));
    std::vector<std::string> members;
    for (const PakEntry& entry : reopened.ListEntries()) {
        members.push_back(entry.name);
        if (entry.name == "stem.tx") {
            // The cook did not replace the member already present: it keeps its three bytes.
            EXPECT_EQ(entry.length, older.size());
        }
    }
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<std::string>{".odd*.tx", ".odd*_1x1_32.tga", ".odd*_1x1_8.tga", "stem.tx",
                                                  "stem_128x64_32.tga", "stem_128x64_8.tga"}));
}

TEST(TextureOutput, WithoutAnOpenArchiveFilesStay)
{
    ScratchFolder scratch;
    PakArchive closed;
    // The archive was never opened, so the files are written to the folder and stay there.
    ArchiveOutput output(scratch.path(), false, &closed);
    TextureOutput("stem", CutOutPicture(), output);
    ArchiveOutput no_archive(scratch.path(), false, nullptr);
    TextureOutput("other", TrueColourImage(1, 1, {0xFFFFFF80}), no_archive);
    // logs, the three files of "stem" and the three of "other".
    EXPECT_EQ(FilesIn(scratch.path()).size(), 7u);
}

}  // namespace
