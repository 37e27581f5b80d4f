/*
 * Tests MeshExport end to end. A fixture prepares a car export into viper.pak, registers a Body
 * node and writes a small TGA. Each test passes cube meshes through MeshExport, then checks the
 * mesh file that CompleteMeshFile completes, the indices appended to Body's mesh, material and
 * texture lists, the export log, message boxes and the failed flag. Cases cover shared files and
 * tables, the indexed Level layout, refused meshes, a full material table, an unsupported type,
 * texture names, textures sharing a stem and colour-mapped textures.
 */
#include "exporter/mesh_export.h"

#include "exporter/export_log.h"
#include "exporter/export_output.h"
#include "exporter/tests/mesh_test_fixtures.h"

#include "archive/pak_archive.h"
#include "common/error.h"
#include "imaging/message_reporter.h"
#include "imaging/tga.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Keeps every message box as a (text, caption) pair, so the tests can check what the user would
// have seen.
struct RecordedMessages : MessageReporter {
    std::vector<std::pair<std::string, std::string>> shown;  // text, caption
    void ShowMessage(std::string_view text, std::string_view caption) override
    {
        shown.emplace_back(text, caption);
    }
};

// A TGA file of the given size. True-colour pixels get alpha 128 and their other bytes i * 37 cut
// to a byte. Indexed images get a 256-entry zero palette.
std::vector<std::uint8_t> TgaBytes(std::int32_t width, std::int32_t height, ImageKind kind = ImageKind::TrueColour)
{
    Image image = MakeImage(kind, width, height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<std::uint8_t>(kind == ImageKind::TrueColour && i % 4 == 3 ? 128 : i * 37);
    if (kind == ImageKind::Indexed) {
        Palette palette;
        palette.entries.assign(256 * 4, 0);
        return tga_construct(image, &palette);
    }
    return tga_construct(image);
}

class MeshExportTest : public FolderTest {
protected:
    void SetUp() override
    {
        model.messages = &messages;
        model.options.export_type = kExportCar;
        // A failed assertion in SetUp skips the test body, so no test runs without a prepared
        // export.
        ASSERT_TRUE(PrepareExport(model, At("viper.pak")));
        // Body is the node every mesh below is attached to, and Body() reads it back as the first
        // record.
        RegisterNode(model, "Body");
        // rock.tga is 5 by 3 pixels; the archive later holds it as rock_8x4 members, so its stored
        // size is 8 by 4.
        WriteBytes(root / "rock.tga", TgaBytes(5, 3));
    }

    // The cube textured with `texture`, as the walk hands it over.
    MeshInput Cube(const std::string& texture = "") const
    {
        // The cube fixture's geometry with a default material. Its texture defaults to rock.tga in
        // the fixture's folder.
        MeshInput input{cube.Geometry(), {}};
        input.material.texture_name = texture.empty() ? At("rock.tga") : texture;
        return input;
    }

    std::string Log() const { return ReadFileText(ExportLogPath()); }
    // The mesh file once its bounding spheres are in place.
    std::vector<std::uint8_t> MeshFile()
    {
        // The file is completed first, so a test that expects nothing written sees an empty
        // result.
        CompleteMeshFile(model);
        return ReadBytes(WorkingPath(model, "viper.mshs"));
    }
    const ModelRecord& Body() const { return model.records.front(); }

    CubeMesh cube;
    RecordedMessages messages;
    ExportModel model;
};

// Expected bytes of one mesh in the flat layout, with the sphere fitted to its positions.
std::vector<std::uint8_t> FlatBytes(const MeshGeometry& mesh)
{
    VectorSink out;
    WriteFlatMesh(mesh, FitBoundingSphere(mesh.positions), out);
    return out.bytes();
}

}  // namespace

// Three meshes go into one file back to back; the mesh-name list holds the name once, then
// empty names. A material or texture met again keeps its index, and a texture is made once.
TEST_F(MeshExportTest, MeshesShareOneFileMaterialsAndTextures)
{
    MeshInput red = Cube();
    red.material.colour = {1.0f, 0.0f, 0.0f, 1.0f};
    MeshInput second = Cube();
    second.geometry.colours = {};  // another mesh: white corners
    // red differs only in material colour, so its mesh bytes equal the first mesh's. second drops
    // the colours, so it writes new bytes yet reuses material 0.
    MeshExport(model, Cube());
    MeshExport(model, red);
    MeshExport(model, second);

    std::vector<std::uint8_t> expected = FlatBytes(cube.Geometry());
    // The first two meshes write identical bytes, so the first block appears twice before the
    // white one.
    expected.insert(expected.end(), expected.begin(), expected.end());
    const std::vector<std::uint8_t> white = FlatBytes(second.geometry);
    expected.insert(expected.end(), white.begin(), white.end());
    EXPECT_EQ(MeshFile(), expected);

    ASSERT_EQ(model.mesh_names.count(), 3);
    EXPECT_EQ(model.mesh_names[0], "viper.mshs");
    EXPECT_EQ(model.mesh_names[1], "");
    EXPECT_EQ(model.mesh_names[2], "");
    EXPECT_EQ(Body().meshes.items(), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(Body().materials.items(), (std::vector<std::int32_t>{0, 1, 0}));
    EXPECT_EQ(Body().textures.items(), (std::vector<std::int32_t>{0, 0, 0}));
    ASSERT_EQ(model.texture_names.count(), 1);
    EXPECT_EQ(model.texture_names[0], "rock");
    // The texture is made once, at its first use, and logged then.
    EXPECT_EQ(Log(), "Autocreating texture viper.mshs rock\n");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(model.failed);

    // Finishing packs the mesh file and the texture's members, named after its stem rock, into the
    // archive.
    ASSERT_TRUE(FinishExport(model));
    PakArchive archive;
    ASSERT_TRUE(archive.Open(At("viper.pak"), PAK_MODE_READ));
    for (const char* member : {"viper.mshs", "rock_8x4_32.tga", "rock_8x4_8.tga", "rock.tx"})
        EXPECT_TRUE(archive.Contains(member)) << member;
}

TEST_F(MeshExportTest, LevelExportsWriteTheIndexedLayout)
{
    // A Level export writes each distinct vertex once, plus an index list.
    model.options.export_type = kExportLevel;
    MeshExport(model, Cube());
    const std::vector<std::uint8_t> bytes = MeshFile();
    // Each side has 4 distinct (position, coordinates) corners; corner 0 with (0, 0) is on three
    // sides and corner 7 with (1, 1) too, so 24 - 4 = 20 vertices.
    ASSERT_EQ(bytes.size(), 24u + 20 * 36 + 36 * 4);
    EXPECT_EQ(bytes[3], 2);
    EXPECT_EQ(bytes[0], 12);
    EXPECT_EQ(bytes[20], 20);
    EXPECT_EQ(Body().meshes.items(), std::vector<std::int32_t>{0});
}

// Refused meshes: nothing written, nothing registered, one ERROR line, the export failed.
TEST_F(MeshExportTest, MeshesThatCannotBeWrittenAreRefused)
{
    // 20001 distinct positions, one over the Level limit. 6667 faces of three indices cover
    // positions 0 to 20000, each once.
    std::vector<Float3> many(20001);
    std::vector<IndexTriple> separate(6667);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = {float(i), 1.0f, 2.0f};
    for (std::size_t f = 0; f < separate.size(); ++f)
        separate[f] = {{int(3 * f), int(3 * f + 1), int(std::min<std::size_t>(3 * f + 2, 20000))}};
    // Index 8 is one past the cube's eight positions.
    const std::vector<IndexTriple> past_the_end{{{0, 1, 8}}};

    struct Case {
        const char* name;
        std::int32_t export_type;
        MeshGeometry geometry;
        std::string log;
    };
    // Neither geometry has texture coordinates, hence the UVW line before each refusal.
    const std::vector<Case> cases = {
        {"more than 20,000 vertices in a Level mesh", kExportLevel,
         {.positions = many, .faces = separate},
         "Error:  The object Body doesn't have proper UVW mapping!\n"
         "ERROR: The mesh of Body was not written: it has more than 20000 distinct vertices, the most a "
         "Level mesh can hold.\n"},
        {"an index past the positions", kExportCar,
         {.positions = cube.positions, .faces = past_the_end, .normals = cube.normals, .normal_faces = past_the_end},
         "Error:  The object Body doesn't have proper UVW mapping!\n"
         "ERROR: The mesh of Body was not written: face 0 uses position 8, but there are 8.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log and the failed flag are reset, so each case is checked against its own output
        // only.
        ClearExportLog();
        model.failed = false;
        model.options.export_type = c.export_type;
        MeshExport(model, {c.geometry, {}});
        EXPECT_EQ(Log(), c.log);
        EXPECT_TRUE(model.failed);
        // Nothing reaches the file, and none of Body's lists gets an index.
        EXPECT_TRUE(MeshFile().empty());
        EXPECT_EQ(model.mesh_names.count(), 0);
        EXPECT_TRUE(Body().meshes.empty() && Body().materials.empty() && Body().textures.empty());
    }
}

TEST_F(MeshExportTest, AMeshFileThatCannotBeWrittenFailsTheExport)
{
    // A directory where the mesh file should go makes the write fail, and the system's error text
    // ends the log line.
    std::filesystem::create_directory(WorkingPath(model, "viper.mshs"));
    MeshExport(model, Cube());
    EXPECT_EQ(Log(), "ERROR: The mesh of Body was not written: cannot write " +
                         WorkingPath(model, "viper.mshs").string() + ": Is a directory.\n");
    EXPECT_TRUE(model.failed);
    EXPECT_EQ(model.mesh_names.count(), 0);
    EXPECT_TRUE(Body().meshes.empty() && Body().textures.empty());
}

TEST_F(MeshExportTest, TheMaterialTableFullRefusesTheMesh)
{
    // Fills all kMaterialTableCapacity slots with distinct colours, so one more new material
    // cannot fit.
    for (std::uint32_t i = 0; i < kMaterialTableCapacity; ++i) {
        MaterialRecord grey;
        grey.colour = {float(i), 0.5f, 0.5f, 1.0f};
        ASSERT_EQ(RegisterMaterial(model, grey), std::int32_t(i));
    }
    MeshInput input = Cube();
    // A red of -1 differs from every registered colour, so this material is new rather than a
    // reuse.
    input.material.colour = {-1.0f, 0.0f, 0.0f, 1.0f};
    MeshExport(model, input);
    EXPECT_EQ(Log(), "ERROR: More than 1024 materials: the material of Body does not fit the material table.\n");
    EXPECT_TRUE(model.failed);
    EXPECT_TRUE(MeshFile().empty());
    EXPECT_TRUE(Body().materials.empty());
}

TEST_F(MeshExportTest, UnsupportedExportTypeWritesNothing)
{
    // An unknown export type is only shown in a message box, yet it fails the export.
    model.options.export_type = kExportNone;
    MeshExport(model, Cube());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], std::make_pair(std::string("Unsupported export type"), std::string("Export type error")));
    EXPECT_TRUE(MeshFile().empty());
    EXPECT_TRUE(model.failed);
}

// What each texture name gives: the index, the message box, the log, and whether the export
// failed.
TEST_F(MeshExportTest, TextureNames)
{
    // Files for the cases: an upper-case extension, bytes that are no TGA, a name that is only an
    // extension, and names holding a quote or a newline.
    WriteBytes(root / "Bark.TGA", TgaBytes(4, 4));
    WriteBytes(root / "broken.tga", AsBytes("not a picture"));
    WriteBytes(root / ".tga", TgaBytes(2, 2));
    WriteBytes(root / "ro\"ck.tga", TgaBytes(2, 2));
    WriteBytes(root / "ro\nck.tga", TgaBytes(2, 2));
    struct Case {
        std::string texture;
        std::int32_t index;
        std::string message;  // caption "Error"; empty: none
        std::string log;
        bool failed;
    };
    // Bark.TGA is accepted despite the case and made once, so its second use logs nothing and
    // keeps index 0. wood.bmp only shows a box and leaves the export intact. The other cases log
    // an error and fail the export; a missing file also shows a box, and an unreadable TGA shows
    // the reader's truncation text.
    const std::vector<Case> cases = {
        {At("Bark.TGA"), 0, "", "Autocreating texture viper.mshs Bark\n", false},
        {At("Bark.TGA"), 0, "", "", false},
        {At("wood.bmp"), -1,
         " Error: The texture " + At("wood.bmp") + " is not of the TGA format. \nThis exporter only supports TGA textures.",
         "", false},
        {At("gone.tga"), -1, " Error: The texture " + At("gone.tga") + " cannot be found.",
         " Error: The texture " + At("gone.tga") + " cannot be found.\n", true},
        {At(".tga"), -1, "",
         "ERROR: The texture " + At(".tga") + " has no name to store it under; it is not in the archive.\n", true},
        {At("ro\"ck.tga"), -1, "",
         "ERROR: The texture " + At("ro\"ck.tga") +
             " has a \" or a control character in its name, which the hierarchy file cannot quote; it is not in "
             "the archive.\n",
         true},
        {At("ro\nck.tga"), -1, "",
         "ERROR: The texture " + At("ro\nck.tga") +
             " has a \" or a control character in its name, which the hierarchy file cannot quote; it is not in "
             "the archive.\n",
         true},
        {At("broken.tga"), -1, std::string(kTgaTruncatedText),
         "ERROR: The texture " + At("broken.tga") + " is no TGA image this exporter can read; it is not in the "
         "archive.\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texture);
        ClearExportLog();
        messages.shown.clear();
        model.failed = false;
        MeshExport(model, Cube(c.texture));
        // Every case appends one texture entry, -1 when the texture is refused.
        EXPECT_EQ(Body().textures.items().back(), c.index);
        if (c.message.empty()) {
            EXPECT_TRUE(messages.shown.empty());
        } else {
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].first, c.message);
            EXPECT_EQ(messages.shown[0].second, "Error");
        }
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(model.failed, c.failed);
    }
}

TEST_F(MeshExportTest, NoTextureNameAndNoMapping)
{
    MeshInput untextured = Cube();
    untextured.material.texture_name.clear();
    // Without a texture name the mesh gets only a box, with no log line.
    MeshExport(model, untextured);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].first, " Error: The model Body doesn't have a texture.\nAll models must be textured.");

    // Without mapping the texture is not even looked at.
    MeshInput unmapped = Cube(At("gone.tga"));
    unmapped.geometry.texture_coordinates = {};
    MeshExport(model, unmapped);
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(Log(), "Error:  The object Body doesn't have proper UVW mapping!\n");
    // Both meshes record texture -1, and neither case fails the export.
    EXPECT_EQ(Body().textures.items(), (std::vector<std::int32_t>{-1, -1}));
    EXPECT_FALSE(model.failed);
}

// Two files with one stem would be one set of archive members: the second is registered and
// reported, but not made again.
TEST_F(MeshExportTest, TexturesSharingAStem)
{
    // other/rock.tga is a second file with the stem rock.
    Put("other/rock.tga", "");
    WriteBytes(root / "other/rock.tga", TgaBytes(2, 2));
    MeshExport(model, Cube());
    MeshExport(model, Cube(At("other/rock.tga")));
    // The second texture still gets its own index 1, although its archive members would be the
    // first one's.
    EXPECT_EQ(Body().textures.items(), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(Log(), "Autocreating texture viper.mshs rock\n"
                     "ERROR: The textures " + At("rock.tga") + " and " + At("other/rock.tga") +
                     " share the name rock; only one of them can be stored.\n");
    EXPECT_TRUE(model.failed);
}

// A colour-mapped TGA reads as an indexed image, which texture output refuses fatally.
TEST_F(MeshExportTest, ColourMappedTextureEndsTheExport)
{
    WriteBytes(root / "mapped.tga", TgaBytes(4, 4, ImageKind::Indexed));
    // Rather than being logged and refused, the indexed image raises ErrorException out of
    // MeshExport.
    EXPECT_THROW(MeshExport(model, Cube(At("mapped.tga"))), ErrorException);
}
