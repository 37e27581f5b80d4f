/*
 * Tests how an export is packaged. PrepareExport makes a working folder under the system temporary
 * directory and starts a new archive. The writers put files there and store them into the archive.
 * FinishExport switches the new archive into place and leaves a header beside it, while
 * AbandonExport discards the work. An archive-switch hook lets tests stop or fail any RebuildStep
 * to show that the old archive survives. FolderTest provides the export folder root, the log
 * folder and At for building paths inside root.
 */
#include "exporter/export_log.h"
#include "exporter/export_model.h"
#include "exporter/export_output.h"
#include "exporter/hierarchy_writer.h"

#include "archive/compressed_file.h"
#include "archive/pak_archive.h"
#include "imaging/message_reporter.h"
#include "imaging/texture_output.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Keeps each message text and drops the caption, so tests can check whether anything was reported.
class RecordingReporter : public MessageReporter {
public:
    void ShowMessage(std::string_view text, std::string_view) override { shown.emplace_back(text); }
    std::vector<std::string> shown;
};

// Identity transform for nodes whose placement does not matter to the archive.
Matrix4 Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Member name -> stored bytes of the archive `pak`; empty when it cannot be opened.
std::map<std::string, std::string> Members(const fs::path& pak) {
    // An empty map stands for an archive that could not be opened. Each member is sliced from the
    // archive's bytes by its offset and length, so the bytes are as stored, compressed or not.
    PakArchive archive;
    std::map<std::string, std::string> members;
    if (!archive.Open(pak.string(), PAK_MODE_READ)) return members;
    const auto bytes = archive.pak_bytes();
    for (const PakEntry& entry : archive.ListEntries())
        members[entry.name] = std::string(reinterpret_cast<const char*>(bytes.data()) + entry.offset, entry.length);
    return members;
}

// Returns an empty string if decompression fails, so a member that was stored uncompressed
// compares unequal to its expected content.
std::string Restored(const std::string& stored) {
    const std::optional<Buffer> content = DecompressBuffer(AsBytes(stored));
    return content ? std::string(reinterpret_cast<const char*>(content->data()), content->size()) : std::string();
}

// Folder entries other than `expected`.
std::vector<std::string> Others(const fs::path& folder, const std::vector<std::string>& expected) {
    // Used to prove that an export leaves no temporary files in a folder.
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) others.push_back(name);
    }
    return others;
}

class PackagingTest : public FolderTest {
protected:
    // Messages go to the recording reporter, and the car type is set so that exports have a type
    // to work with.
    PackagingTest() {
        model.messages = &reporter;
        model.options.export_type = kExportCar;
    }
    // Clears the archive-switch hook so that a hook set by one test cannot reach the next test.
    ~PackagingTest() override { SetArchiveSwitchHook(nullptr); }

    // The path the user chose. Its stem "viper" names the members and the header defines.
    std::string Chosen() const { return At("viper.pak"); }
    std::string Log() const { return ReadFileText(logs / kExportLogName); }

    // What the walk and the writers would do for a small car: a textured mesh node with a
    // property text, a child without geometry, and a collision node.
    void WalkSmallCar(const std::string& mesh_bytes = std::string(3000, 'm')) {
        ModelRecord& body = RegisterNode(model, "Body");
        RecordTransform(model, Identity(), "Speed 3\r\n");
        // The mesh goes into the working folder under the model's mesh name, and mesh_written
        // tells FinishExport to pack it.
        WriteFileText(WorkingPath(model, MeshFileName(model)), mesh_bytes);
        model.mesh_names.Append(MeshFileName(model));
        model.mesh_written = true;
        body.meshes.Append(0);
        body.materials.Append(RegisterMaterial(model, MaterialRecord{}));
        body.textures.Append(-1);
        LinkIntoParent(model, body, nullptr);

        ModelRecord& lamp = RegisterNode(model, "Lamp");
        RecordTransform(model, Identity(), "");
        LinkIntoParent(model, lamp, &body);

        ModelRecord& crate = RegisterNode(model, "Crate");
        WriteFileText(WorkingPath(model, "viper_Crate.zoro"), "zoro bytes");
        // Stores the collision file into the archive right away; the test at 462 shows the working
        // copy is already gone.
        StoreOutputFile(model, "viper_Crate.zoro", false);
        RegisterCollisionMesh(model, "viper_Crate.zoro");
        // Crate's previous sibling is set to Lamp before linking, so the two children are chained
        // in that order.
        crate.previous_sibling = lamp.index;
        LinkIntoParent(model, crate, &body);
    }

    bool ExportSmallCar() {
        // FinishExport is still called when preparation fails, so it can report the failure and
        // clean up; it then returns false.
        if (!PrepareExport(model, Chosen())) return FinishExport(model);
        WalkSmallCar();
        return FinishExport(model);
    }

    RecordingReporter reporter;
    ExportModel model;
};

// Checks a successful export. The working folder is removed, the current directory is unchanged,
// only the pak, dir and header files remain, and no log is written. The property text is stored
// raw, while the mesh and the hierarchy are stored compressed.
TEST_F(PackagingTest, AnExportFillsTheArchiveAndLeavesTheHeaderBeside) {
    const fs::path start = fs::current_path();
    ASSERT_TRUE(PrepareExport(model, Chosen()));
    const fs::path working = model.working_folder;
    EXPECT_TRUE(fs::is_directory(working));
    EXPECT_EQ(working.parent_path(), fs::temp_directory_path());
    WalkSmallCar();
    EXPECT_FALSE(fs::exists(working / "viper_Crate.zoro"));  // stored and deleted at once
    ASSERT_TRUE(FinishExport(model));

    EXPECT_EQ(fs::current_path(), start);
    EXPECT_FALSE(fs::exists(working));
    EXPECT_TRUE(Others(root.path(), {"viper.pak", "viper.dir", "viper.h"}).empty());
    EXPECT_FALSE(fs::exists(logs / kExportLogName));  // no messages, no log

    const std::map<std::string, std::string> members = Members(root / "viper.pak");
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members.at("viper_Crate.zoro"), "zoro bytes");
    EXPECT_EQ(members.at("viper_Body.txt"), "Speed 3\r\n");  // the text's own bytes, not compressed
    EXPECT_EQ(Restored(members.at("viper.mshs")), std::string(3000, 'm'));
    const std::string hierarchy = Restored(members.at("viper.hie"));
    EXPECT_NE(hierarchy.find("\"viper_Body.txt\"\r\n"), std::string::npos);
    EXPECT_NE(hierarchy.find("    \"viper_Crate.zoro\"\r\n"), std::string::npos);
    EXPECT_EQ(ReadFileText(root / "viper.h"),
              "\r\n// Node identifiers for viper hierarchy\r\n\r\n#define VIPER_BODY        0\r\n"
              "#define VIPER_CRATE        4\r\n#define VIPER_LAMP        5\r\n\r\n\r\n");
}

// The read-only permissions on the old pak and dir files do not stop the replacement. A single
// node with no mesh gives an archive holding just the hierarchy.
TEST_F(PackagingTest, ExportingTwiceReplacesTheArchiveEvenAReadOnlyOne) {
    ASSERT_TRUE(ExportSmallCar());
    ::chmod((root / "viper.dir").c_str(), 0444);
    ::chmod((root / "viper.pak").c_str(), 0444);

    ASSERT_TRUE(PrepareExport(model, Chosen()));
    RegisterNode(model, "Only");
    RecordTransform(model, Identity(), "");
    ASSERT_TRUE(FinishExport(model));
    EXPECT_TRUE(reporter.shown.empty());
    const std::map<std::string, std::string> members = Members(root / "viper.pak");
    ASSERT_EQ(members.size(), 1u);
    EXPECT_TRUE(members.count("viper.hie"));
    EXPECT_NE(ReadFileText(root / "viper.h").find("VIPER_ONLY"), std::string::npos);
}

// Files with member names that already sit in the export folder are neither read nor changed,
// because members are built in the working folder.
TEST_F(PackagingTest, TheUsersFilesInTheExportFolderAreNeverTouched) {
    for (const char* name : {"viper.mshs", "viper_Body.txt", "viper_Crate.zoro", "viper.hie"})
        WriteFileText(root / name, "the user's own");
    ASSERT_TRUE(ExportSmallCar());
    for (const char* name : {"viper.mshs", "viper_Body.txt", "viper_Crate.zoro", "viper.hie"})
        EXPECT_EQ(ReadFileText(root / name), "the user's own") << name;
    EXPECT_EQ(Restored(Members(root / "viper.pak").at("viper.mshs")), std::string(3000, 'm'));
}

// Names with wildcard characters are taken literally, so other.zoro is not picked up. Storing a
// name that is already present returns true but keeps the first content; the three members are the
// two files and the hierarchy.
TEST_F(PackagingTest, MembersAreStoredUnderTheirLiteralNames) {
    WriteFileText(root / "other.zoro", "not ours");
    ASSERT_TRUE(PrepareExport(model, Chosen()));
    for (const char* name : {"*.zoro", ".hidden?.zoro"}) {
        WriteFileText(WorkingPath(model, name), name);
        EXPECT_TRUE(StoreOutputFile(model, name, false));
    }
    EXPECT_TRUE(StoreOutputBytes(model, "*.zoro", AsBytes("second"), false));  // present: kept
    ASSERT_TRUE(FinishExport(model));
    const std::map<std::string, std::string> members = Members(root / "viper.pak");
    EXPECT_EQ(members.size(), 3u);
    EXPECT_EQ(members.at("*.zoro"), "*.zoro");
    EXPECT_EQ(members.at(".hidden?.zoro"), ".hidden?.zoro");
}

// Storing a file that was never written fails, and that makes FinishExport fail. The old pak, dir
// and header then stay byte for byte as they were. The log starts with the read error and names
// the archive that was left alone.
TEST_F(PackagingTest, AFailedExportLeavesThePreviousArchiveAsItWas) {
    ASSERT_TRUE(ExportSmallCar());
    const std::string old_pak = ReadFileText(root / "viper.pak");
    const std::string old_dir = ReadFileText(root / "viper.dir");
    const std::string old_header = ReadFileText(root / "viper.h");

    ASSERT_TRUE(PrepareExport(model, Chosen()));
    RegisterNode(model, "Other");
    RecordTransform(model, Identity(), "");
    EXPECT_FALSE(StoreOutputFile(model, "never_written.zoro", false));
    EXPECT_FALSE(FinishExport(model));

    EXPECT_EQ(ReadFileText(root / "viper.pak"), old_pak);
    EXPECT_EQ(ReadFileText(root / "viper.dir"), old_dir);
    EXPECT_EQ(ReadFileText(root / "viper.h"), old_header);
    EXPECT_TRUE(Others(root.path(), {"viper.pak", "viper.dir", "viper.h"}).empty());
    const std::string log = Log();
    EXPECT_EQ(log.rfind("ERROR: Cannot read ", 0), 0u) << log;
    EXPECT_NE(log.find("The export failed: " + fs::absolute(root.path()).string() + "/viper.pak was left as it was.\n"),
              std::string::npos)
        << log;
}

// Abandoning an export keeps the old archive and removes the working folder; WorkingPath returns
// empty afterwards.
TEST_F(PackagingTest, AnAbandonedExportLeavesThePreviousArchiveAndNoLeftovers) {
    ASSERT_TRUE(ExportSmallCar());
    const std::string old_dir = ReadFileText(root / "viper.dir");
    ASSERT_TRUE(PrepareExport(model, Chosen()));
    const fs::path working = model.working_folder;
    WalkSmallCar();
    AbandonExport(model);  // what the host does when an exception ends the export
    EXPECT_EQ(ReadFileText(root / "viper.dir"), old_dir);
    EXPECT_FALSE(fs::exists(working));
    EXPECT_TRUE(Others(root.path(), {"viper.pak", "viper.dir", "viper.h"}).empty());
    EXPECT_TRUE(WorkingPath(model, "x").empty());
}

// Each chosen name is refused before any working folder exists. FinishExport still returns false,
// and the log must begin with the given text. Nothing is created in root by any case.
TEST_F(PackagingTest, ChosenNamesThatGiveNoArchiveFailTheExport) {
    const struct {
        std::string chosen;
        std::string log_start;
    } cases[] = {
        {"viper.pak", "Error in filename viper.pak, no \\ characters detected.\n"},
        {At("pak"), "ERROR: The file name "},
        {At("missing/viper.pak"), "ERROR: The export folder "},
        {At("vi\"per.pak"), "ERROR: The file name " + At("vi\"per.pak") + " has a \" or a control character"},
        {At("vi\nper.pak"), "ERROR: The file name " + At("vi\nper.pak") + " has a \" or a control character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_FALSE(PrepareExport(model, c.chosen));
        EXPECT_TRUE(WorkingPath(model, "viper.mshs").empty());
        EXPECT_FALSE(FinishExport(model));
        EXPECT_EQ(Log().rfind(c.log_start, 0), 0u) << Log();
    }
    EXPECT_TRUE(Others(root.path(), {}).empty());
}

TEST_F(PackagingTest, ANewArchiveThatCannotBeMadeFailsThePreparation) {
    // A directory with the name of the new archive's temporary file blocks creating it.
    fs::create_directory(root / ".viper.exporting.pak");  // in the way of the new PAK
    EXPECT_FALSE(PrepareExport(model, Chosen()));
    const fs::path working = model.working_folder;
    EXPECT_FALSE(FinishExport(model));
    EXPECT_EQ(Log().rfind("ERROR: Cannot create the new archive ", 0), 0u) << Log();
    // The working folder was made before the failure and must be gone afterwards.
    EXPECT_FALSE(working.empty() || fs::exists(working));  // made, then removed again
}

TEST_F(PackagingTest, TexturesGoThroughTheWorkingFolderIntoTheArchive) {
    WriteFileText(root / "tree.tx", "the user's own");
    ASSERT_TRUE(PrepareExport(model, Chosen()));
    Image image = MakeImage(ImageKind::TrueColour, 3, 2);
    // Sets every fourth byte, starting at index 3, to the opaque value, so every pixel of the 3 by
    // 2 image is opaque.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = kOpaqueAlpha;
    const CookedTexture cooked = TextureOutput("tree", image, TextureContext(model));
    // TextureOutput has already stored its files and cleared them from the working folder. The
    // user's tree.tx in root is not used.
    EXPECT_TRUE(Others(model.working_folder, {}).empty());
    ASSERT_TRUE(FinishExport(model));
    const std::map<std::string, std::string> members = Members(root / "viper.pak");
    for (const std::string& name : cooked.file_names) EXPECT_TRUE(members.count(name)) << name;
    EXPECT_EQ(ReadFileText(root / "tree.tx"), "the user's own");
}

// A crash at each step of the switch leaves, once the archive is next opened, either the old
// archive or the new one, whole.
TEST_F(PackagingTest, ACrashDuringTheSwitchLeavesTheOldOrTheNewArchive) {
    // Steps up to and including kCommit must leave the old archive; kReplacePak and every later
    // step must leave the new one.
    const struct {
        RebuildStep step;
        bool new_archive;
    } cases[] = {
        {RebuildStep::kWriteNewPak, false}, {RebuildStep::kWriteNewDir, false},
        {RebuildStep::kSyncFolder, false},  {RebuildStep::kCommit, false},
        {RebuildStep::kReplacePak, true},   {RebuildStep::kReplaceDir, true},
        {RebuildStep::kFinish, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(RebuildStepName(c.step));
        ASSERT_TRUE(ExportSmallCar());
        const std::map<std::string, std::string> old_members = Members(root / "viper.pak");
        // Stdio buffers are flushed before fork, so output still pending is not written twice by
        // the parent and the child.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child ends with exit code 0 exactly when the chosen step is reached, so the
            // parent can tell a real stop at that step from exit code 3.
            SetArchiveSwitchHook([&](RebuildStep step) {
                if (step == c.step) ::_exit(0);
                return true;
            });
            PrepareExport(model, Chosen());
            RegisterNode(model, "New");
            RecordTransform(model, Identity(), "");
            FinishExport(model);
            ::_exit(3);  // the hook never ran
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        const std::map<std::string, std::string> members = Members(root / "viper.pak");
        if (c.new_archive) {
            ASSERT_EQ(members.size(), 1u);
            // The new archive has the single node "New", and its hierarchy records one node.
            EXPECT_NE(Restored(members.at("viper.hie")).find("// Number of nodes\r\n\r\n    1\r\n"),
                      std::string::npos);
        } else {
            EXPECT_EQ(members, old_members);
        }
        // The next export clears what the crash left behind.
        ASSERT_TRUE(ExportSmallCar());
        EXPECT_TRUE(Others(root.path(), {"viper.pak", "viper.dir", "viper.h"}).empty());
    }
}

TEST_F(PackagingTest, AFailedSwitchFailsTheExportAndKeepsTheOldArchive) {
    ASSERT_TRUE(ExportSmallCar());
    const std::string old_pak = ReadFileText(root / "viper.pak");
    // The hook fails kCommit only, which must fail the export, keep the old pak and leave no
    // temporary files.
    SetArchiveSwitchHook([](RebuildStep step) { return step != RebuildStep::kCommit; });
    ASSERT_TRUE(PrepareExport(model, Chosen()));
    RegisterNode(model, "New");
    RecordTransform(model, Identity(), "");
    EXPECT_FALSE(FinishExport(model));
    EXPECT_EQ(ReadFileText(root / "viper.pak"), old_pak);
    EXPECT_TRUE(Others(root.path(), {"viper.pak", "viper.dir", "viper.h"}).empty());
    EXPECT_EQ(Log().rfind("ERROR: Cannot replace the archive ", 0), 0u) << Log();
}

}  // namespace
