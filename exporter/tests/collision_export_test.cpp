/*
 * Tests CollisionExport end to end in a temporary folder, from PrepareExport through FinishExport
 * into an archive named viper. The fixture records messages in place of showing them and registers
 * each node before exporting it, so files are named viper_ plus the node name. Members reads the
 * finished archive back into bytes per member. The tests check that the zoro member decodes and
 * the hierarchy lists it, how a duplicate name, a malformed block or bad geometry is handled and
 * logged, and that left-out geometry still gives readable files.
 */
#include "exporter/collision_export.h"

#include "exporter/export_log.h"
#include "exporter/export_output.h"

#include "archive/compressed_file.h"
#include "archive/pak_archive.h"
#include "collision_editor/core/batch_commands.h"
#include "common/error.h"
#include "imaging/message_reporter.h"
#include "testing/test_support.h"
#include "zoro/zoro_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <map>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kAutoBlock = "[CollisionData]\n100.0 AUTO AUTO AUTO 0.5 AUTO AUTO AUTO\n";

// The unit square as two triangles.
const std::vector<float> kSquare = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
// Triangles (0, 1, 2) and (0, 2, 3) share the edge from 0 to 2 walked in opposite directions. They
// merge into one quad, hence one polygon with four edges below.
const std::vector<std::int32_t> kSquareFaces = {0, 1, 2, 0, 2, 3};

class RecordingReporter : public MessageReporter {
public:
    void ShowMessage(std::string_view text, std::string_view caption) override
    {
        shown.push_back(std::string(caption) + ": " + std::string(text));
    }
    std::vector<std::string> shown;
};

class CollisionExportTest : public FolderTest {
protected:
    CollisionExportTest()
    {
        model.messages = &reporter;
        model.options.export_type = kExportCar;
    }

    std::string Pak() const { return (root / "viper.pak").string(); }
    std::string Log() const { return ReadFileText(logs / kExportLogName); }

    bool Export(const std::string& node, std::string_view text, std::span<const float> positions,
                std::span<const std::int32_t> faces)
    {
        // Registration makes the node current, so CollisionExport names its file after it.
        RegisterNode(model, node);
        return CollisionExport(model, text, positions, faces);
    }

    // The members of the finished archive with their bytes.
    std::map<std::string, std::vector<std::uint8_t>> Members() const
    {
        PakArchive archive;
        std::map<std::string, std::vector<std::uint8_t>> members;
        if (!archive.Open(Pak(), PAK_MODE_READ)) return members;
        const std::vector<std::uint8_t> pak = ReadBytes(Pak());
        for (const PakEntry& entry : archive.ListEntries()) {
            // Each member is sliced out of the whole archive's bytes by its entry offset and
            // length.
            members[entry.name].assign(pak.begin() + entry.offset, pak.begin() + entry.offset + entry.length);
        }
        return members;
    }

    RecordingReporter reporter;
    ExportModel model;
};

TEST_F(CollisionExportTest, ZoroFileGoesIntoTheArchiveAndReadsBack)
{
    ASSERT_TRUE(PrepareExport(model, Pak()));
    ASSERT_TRUE(Export("wheel", kAutoBlock, kSquare, kSquareFaces));
    // The loose file in the working folder moves into the archive and leaves the folder empty.
    EXPECT_TRUE(fs::is_empty(model.working_folder));  // the loose file is gone
    ASSERT_EQ(model.collision_names.count(), 1);
    EXPECT_EQ(model.collision_names[0], "viper_wheel.zoro");
    EXPECT_EQ(model.CurrentModel().collisions.items(), (std::vector<std::int32_t>{0}));
    ASSERT_TRUE(FinishExport(model));

    const auto members = Members();
    ASSERT_EQ(members.count("viper_wheel.zoro"), 1u);
    const std::vector<std::uint8_t>& bytes = members.at("viper_wheel.zoro");
    const zoro::ReadResult read = zoro::ReadZoro(bytes);
    ASSERT_TRUE(read.file) << read.error;
    const zoro::ZoroFile& file = *read.file;
    EXPECT_EQ(file.physical.mass, 100.0f);
    // With AUTO, the unit square's box gives lengths (1, 1, 0) and a centre of mass of (0.5, 0.5,
    // 0).
    EXPECT_EQ(file.physical.inertial_length, (zoro::Vec3{1, 1, 0}));
    EXPECT_EQ(file.physical.restitution, 0.5f);
    EXPECT_EQ(file.physical.center_of_mass, (zoro::Vec3{0.5f, 0.5f, 0}));
    EXPECT_EQ(file.box.half_extents, (zoro::Vec3{0.5f, 0.5f, 0}));
    ASSERT_EQ(file.polygons.size(), 1u);
    EXPECT_EQ(file.edges.size(), 4u);
    // The member's length equals the encoded size, so nothing trails the file.
    EXPECT_EQ(bytes.size(), zoro::EncodedSize(file));
    // No log file is written when the export has nothing to report.
    EXPECT_FALSE(fs::exists(logs / kExportLogName));

    // The hierarchy file lists it as a collision model.
    std::vector<std::uint8_t> hierarchy = members.at("viper.hie");
    std::uint32_t length = 0;
    // The hierarchy member may be stored compressed. It is decompressed only when its header
    // parses.
    if (ParseCompressedHeader(hierarchy, length)) {
        const auto restored = DecompressBuffer(hierarchy);
        ASSERT_TRUE(restored);
        hierarchy.assign(restored->bytes().begin(), restored->bytes().end());
    }
    const std::string text(hierarchy.begin(), hierarchy.end());
    EXPECT_NE(text.find("// Collision Data list\r\n\r\n    \"viper_wheel.zoro\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    7    0    NULL    NULL\r\n"), std::string::npos) << text;

    // The collision property editor reads it too.
    const fs::path extracted = root / "wheel.zoro";
    WriteBytes(extracted, bytes);
    std::ostringstream out, err;
    const std::vector<std::string> arguments = {"--info", extracted.string()};
    // The editor's batch command reads the extracted file in-process. Its output must mention the
    // mass of 100.
    EXPECT_EQ(ambrel::RunBatchCommand(arguments, out, err), ambrel::kExitOk) << err.str();
    EXPECT_NE(out.str().find("100"), std::string::npos) << out.str();
#ifdef AMBREL_PROGRAM
    // When the program's path is built in, the standalone program must print exactly what the
    // in-process run did.
    const ProgramRun run = RunProgram({AMBREL_PROGRAM, "--info", extracted.string()}, root.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, out.str());
#endif
}

// Two nodes whose model names are equal make the same file: the member stays the first one's,
// and the second loose file is still deleted.
TEST_F(CollisionExportTest, ExistingMemberIsNotAddedAgain)
{
    ASSERT_TRUE(PrepareExport(model, Pak()));
    ASSERT_TRUE(Export("door", kAutoBlock, kSquare, kSquareFaces));
    // The second door has a different mass. The archive keeps the first member with mass 100, yet
    // both names are counted.
    ASSERT_TRUE(Export("door", "[CollisionData] 7.0 1.0 1.0 1.0 0.5 0.0 0.0 0.0", kSquare, kSquareFaces));
    EXPECT_TRUE(fs::is_empty(model.working_folder));
    EXPECT_EQ(model.collision_names.count(), 2);
    ASSERT_TRUE(FinishExport(model));
    const auto members = Members();
    const zoro::ReadResult read = zoro::ReadZoro(members.at("viper_door.zoro"));
    ASSERT_TRUE(read.file);
    EXPECT_EQ(read.file->physical.mass, 100.0f);
}

// A malformed block ends the export before any file is made: the message is logged, the
// exception goes on to the caller (the plug-in shows it), and abandoning the export keeps
// the archive of the previous export whole.
TEST_F(CollisionExportTest, MalformedBlockEndsTheExportAndKeepsThePreviousArchive)
{
    ASSERT_TRUE(PrepareExport(model, Pak()));
    ASSERT_TRUE(Export("wheel", kAutoBlock, kSquare, kSquareFaces));
    ASSERT_TRUE(FinishExport(model));
    const std::vector<std::uint8_t> old_pak = ReadBytes(Pak());
    const std::vector<std::uint8_t> old_dir = ReadBytes(root / "viper.dir");

    ASSERT_TRUE(PrepareExport(model, Pak()));
    const char* broken = "[CollisionData]\n100.0 AUTO AUTO 5 0.5 AUTO AUTO AUTO";
    EXPECT_THROW(Export("wheel", broken, kSquare, kSquareFaces), ErrorException);
    EXPECT_TRUE(fs::is_empty(model.working_folder));
    EXPECT_EQ(model.collision_names.count(), 0);
    EXPECT_TRUE(model.failed);
    AbandonExport(model);

    EXPECT_EQ(ReadBytes(Pak()), old_pak);
    EXPECT_EQ(ReadBytes(root / "viper.dir"), old_dir);
    // substr(15) drops the 15 characters of "[CollisionData]", so the report shows the text after
    // the tag.
    const std::string report = "Application Exception:\nError! Line: 2:\nCurrent Line:5\nFile Data:\n" +
                               std::string(broken).substr(15) + "\n\n";
    EXPECT_EQ(Log(), "ERROR: Collision data of viper_wheel cannot be read:\n" + report);
    // The log has the message, but the reporter shows nothing here.
    EXPECT_TRUE(reporter.shown.empty());  // the plug-in shows it, once
}

// What the game must never get, and how each is reported: warnings for what is left out,
// errors (the export fails, the walk goes on) where no file can be made.
TEST_F(CollisionExportTest, BadGeometryIsLeftOutOrRefusedWithALogLine)
{
    ASSERT_TRUE(PrepareExport(model, Pak()));
    ASSERT_TRUE(Export("empty", kAutoBlock, {}, {}));
    const std::vector<float> flat = {0, 0, 0, 1, 0, 0, 2, 0, 0, 1, 1, 0};
    // Points 0, 1 and 2 lie on the x axis, so face 0 has no area. Face 2 names point 9 of four.
    // Both are left out with warnings, face 1 remains, and the export still succeeds.
    ASSERT_TRUE(Export("flat", kAutoBlock, flat, std::vector<std::int32_t>{0, 1, 2, 0, 1, 3, 1, 0, 9}));
    const std::vector<float> infinite = {0, 0, 0, 1, 0, 0, 0, 1, std::numeric_limits<float>::infinity()};
    // An infinite coordinate refuses the whole node with an error, and no file is made.
    EXPECT_FALSE(Export("infinite", kAutoBlock, infinite, std::vector<std::int32_t>{0, 1, 2}));
    // A folder already at the file's path makes creating the file fail.
    fs::create_directory(WorkingPath(model, "viper_blocked.zoro"));  // the file cannot be made
    EXPECT_FALSE(Export("blocked", kAutoBlock, kSquare, kSquareFaces));
    // Only empty and flat are named. infinite and blocked made no file.
    EXPECT_EQ(model.collision_names.count(), 2);
    const std::string log = Log();
    EXPECT_NE(log.find("Warning: Collision model viper_empty has no points; viper_empty.zoro is empty.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Warning: Collision model viper_flat: triangles without area left out: faces 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Warning: Collision model viper_flat: triangles naming a missing point left out: faces 2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR: Collision model viper_infinite has a point that is not a finite number"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR: Cannot create the collision file " + WorkingPath(model, "viper_blocked.zoro").string() + ": "), std::string::npos) << log;
    // The errors logged above make FinishExport fail.
    EXPECT_FALSE(FinishExport(model));
}

// The files of a node without points and of a node with only flat triangles read back: an
// empty one of 72 bytes, and one whose normals are all finite.
TEST_F(CollisionExportTest, LeftOutGeometryStillGivesValidFiles)
{
    ASSERT_TRUE(PrepareExport(model, Pak()));
    ASSERT_TRUE(Export("empty", kAutoBlock, {}, {}));
    const std::vector<float> flat = {0, 0, 0, 1, 0, 0, 2, 0, 0, 1, 1, 0};
    ASSERT_TRUE(Export("flat", kAutoBlock, flat, std::vector<std::int32_t>{0, 1, 2, 0, 1, 3}));
    ASSERT_TRUE(FinishExport(model));
    const auto members = Members();
    const zoro::ReadResult empty = zoro::ReadZoro(members.at("viper_empty.zoro"));
    ASSERT_TRUE(empty.file) << empty.error;
    // A file with no points is 72 bytes. Its empty box gives AUTO lengths of zero.
    EXPECT_EQ(members.at("viper_empty.zoro").size(), 72u);
    EXPECT_EQ(empty.file->physical.inertial_length, (zoro::Vec3{0, 0, 0}));
    const zoro::ReadResult flat_file = zoro::ReadZoro(members.at("viper_flat.zoro"));
    ASSERT_TRUE(flat_file.file) << flat_file.error;
    ASSERT_EQ(flat_file.file->polygons.size(), 1u);
    // The remaining triangle (0,0,0), (1,0,0), (1,1,0) turns counterclockwise in the xy plane,
    // giving normal (0, 0, 1) and three edges.
    EXPECT_EQ(flat_file.file->polygons[0].normal, (zoro::Vec3{0, 0, 1}));
    EXPECT_EQ(flat_file.file->edges.size(), 3u);
}

}  // namespace
