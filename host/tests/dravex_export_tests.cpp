// dravex-export as a user runs it: exit codes, and the sample car's archive read back with the
// archive and ZORO readers (not the writers that made it).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include <sys/resource.h>

#include "archive/compressed_file.h"
#include "archive/pak_archive.h"
#include "testing/test_support.h"
#include "zoro/zoro_file.h"

namespace {

namespace fs = std::filesystem;

const fs::path kScenes = VELMAR_SAMPLE_SCENES;

class DravexExport : public FolderTest {
protected:
    TempFolder store;
    ScopedEnv registry{"VELMAR_REGISTRY", store.File("registry.reg")};

    ProgramRun Run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), DRAVEX_EXPORT_PROGRAM);
        return RunProgram(arguments, root.path());
    }
    ProgramRun Export(const std::string& scene, std::vector<std::string> more = {}) {
        std::vector<std::string> arguments{(kScenes / scene).string(), At("viper.pak"), "--batch"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return Run(arguments);
    }
    // The sample cube without its texture.
    static void CopyCubeWithoutTexture(const TempFolder& folder) {
        for (const char* file : {"cube.gltf", "cube.bin"}) fs::copy_file(kScenes / file, folder / file);
    }
    // The sample cube as a collision node whose block does not read.
    static void CopyCubeWithUnreadableBlock(const TempFolder& folder) {
        fs::copy_file(kScenes / "cube.bin", folder / "cube.bin");
        std::string cube = ReadFileText(kScenes / "cube.gltf");
        cube.insert(cube.find("\"mesh\": 0,"),
                    "\"extras\": {\"UserProperties\": \"[CollisionData]\\r\\n  \\r\\nheavy\\r\\n\"},\n   ");
        WriteFileText(folder / "cube.gltf", cube);
    }
};

TEST_F(DravexExport, ExitCodes) {
    const struct {
        std::vector<std::string> arguments;  // after the scene and the archive
        const char* scene;
        int exit_code;
        const char* says;  // on standard error
    } cases[] = {
        {{}, "car.gltf", 0, ""},
        {{}, "png_texture.gltf", 3, "is not of the TGA format"},
        {{}, "duplicates.gltf", 3, "Duplicate name detected on object Door-Left!"},
        {{}, "scaled.gltf", 3, "Please freeze all scale transforms on stretched before exporting!"},
        {{}, "two_roots.gltf", 0, "has 2 top-level nodes; only the first, \"first\", is exported"},
        {{"--select", "second"}, "two_roots.gltf", 0, ""},
        {{"--select", "first", "--select", "second"}, "two_roots.gltf", 1,
         "Please select only one node when using\nthe Export selected option."},
        {{"--select", "nothing"}, "two_roots.gltf", 1, "no node is named \"nothing\""},
        {{"--lod", "30,20,-1"}, "car.gltf", 1, "LOD 3 switches in before LOD 2"},
        {{}, "missing.gltf", 1, "no such scene file"},
        {{"--type", "truck"}, "car.gltf", 2, "unknown export type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        const ProgramRun run = Export(c.scene, c.arguments);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

TEST_F(DravexExport, RunningOutOfMemoryIsOneLineAndExitCodeOne) {
    if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's own allocations exceed any limit";
    std::string triangles;  // 1,200,000 points and 400,000 faces: far more than 16 MiB once read
    for (int i = 0; i < 400000; ++i) triangles += "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < 400000; ++i) triangles += "f 1 2 3\n";
    WriteFileText(At("big.obj"), triangles);
    const ProgramRun run =
        StartProgram({DRAVEX_EXPORT_PROGRAM, "big.obj", At("big.pak"), "--batch"}, root.path(), 16u << 20,
                     RLIMIT_DATA)
            .Wait();
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "dravex-export: big.obj: out of memory; nothing was exported\n");
    EXPECT_FALSE(fs::exists(At("big.pak")));
}

TEST_F(DravexExport, MissingOrRefusedPluginFails) {
    ScopedEnv missing{"DRAVEX_PLUGIN", At("nothing.so")};
    ProgramRun run = Export("cube.gltf");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("cannot load the plug-in"), std::string::npos) << run.err;
    run = Run({"--plugin-info"});
    EXPECT_EQ(run.exit_code, 1);
}

TEST_F(DravexExport, PluginInfo) {
    const ProgramRun run = Run({"--plugin-info"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const char* line : {"Description:      Dravex DLL (Velmar Games)",
                             "Version stamp:    0x0BB80700 (release 3000, interface 7)",
                             "Class id:         0x6CF800A1, 0x1A866865", "Extensions:       PAK",
                             "Short description: KVR3000"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
}

TEST_F(DravexExport, CheckListsEachProblemOnceAndWritesNothing) {
    TempFolder bare, unreadable;
    CopyCubeWithoutTexture(bare);
    CopyCubeWithUnreadableBlock(unreadable);
    const struct {
        std::string scene;
        std::vector<const char*> says;  // on standard output, in order
    } cases[] = {
        {(kScenes / "png_texture.gltf").string(),
         {"1 problem\n  error:   Error:  Error: The texture ", "checker.png is not of the TGA format. \n"
                                                             "           This exporter only supports TGA textures.\n"}},
        // Shown as a message and logged line by line: listed once.
        {(kScenes / "duplicates.gltf").string(),
         {"2 problems\n  error:   Error: Error: Duplicate name detected on object Door-Left!\n"
          "           Please correct this and export again.\n"
          "  error:   Error: Error: Duplicate name detected on object Door.Left!\n"}},
        // A problem that fails the export is still a problem found.
        {bare.File("cube.gltf"),
         {"1 problem\n  error:   Error:  Error: The texture ",
          "car_tyre.tga cannot be found.\n  an export would fail and leave the archive as it was\n"}},
        // Shown as a message and logged under a line naming the node: listed once, with that line.
        {unreadable.File("cube.gltf"),
         {"1 problem\n  error:   ERROR: Collision data of cube_cube cannot be read:\n"
          "           Export Error: The export failed:\n",
          "Current Line:heavy", "  an export would fail and leave the archive as it was\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        const ProgramRun run = Run({"--check", c.scene});
        EXPECT_EQ(run.exit_code, 3) << run.err;
        std::size_t at = 0;
        for (const char* text : c.says) {
            at = run.out.find(text, at);
            ASSERT_NE(at, std::string::npos) << text << "\n" << run.out;
        }
        EXPECT_EQ(run.out.find("was left as it was"), std::string::npos) << run.out;  // the log's closing line
    }
    const ProgramRun run = Run({"--check", (kScenes / "car.gltf").string(), "--lod-prefix", "--lod", "10,20,30"});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(fs::is_empty(root.path()));
    EXPECT_EQ(std::distance(fs::directory_iterator(bare.path()), fs::directory_iterator()), 2)
        << "nothing beside the scene";
    EXPECT_FALSE(fs::exists(logs / "Dravex.log"));  // the user's export log stays as it was
}

TEST_F(DravexExport, SummaryAndJsonReport) {
    const ProgramRun run = Export("car.gltf", {"--report", At("report.json")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("  triangles         252\n"), std::string::npos) << run.out;
    const std::string json = ReadFileText(root / "report.json");
    for (const char* field : {"\"exported\": true", "\"nodes\": 11", "\"meshes\": 8", "\"textures_cooked\": 3",
                              "\"collision_meshes\": 1", "\"warnings\": []", "\"errors\": []"})
        EXPECT_NE(json.find(field), std::string::npos) << field << "\n" << json;

    // A missing texture, shown and logged, fails the export: one error, and no warning for the
    // log's copy of it or for the line saying the export failed.
    TempFolder bare;
    CopyCubeWithoutTexture(bare);
    const ProgramRun failed = Run({bare.File("cube.gltf"), At("cube.pak"), "--batch"});
    EXPECT_EQ(failed.exit_code, 1) << failed.err;
    EXPECT_NE(failed.out.find("(not written, 0 bytes)"), std::string::npos) << failed.out;
    EXPECT_NE(failed.out.find("  warnings          0\n  errors            1\n"), std::string::npos) << failed.out;
}

// The archive's members, restored where they are stored compressed.
std::map<std::string, std::vector<std::uint8_t>> Members(const std::string& archive) {
    PakArchive pak;
    EXPECT_TRUE(pak.Open(archive, PAK_MODE_READ));
    std::map<std::string, std::vector<std::uint8_t>> members;
    for (const PakEntry& entry : pak.ListEntries()) {
        std::span<const std::uint8_t> stored = pak.pak_bytes().subspan(entry.offset, entry.length);
        std::uint32_t length = 0;
        if (ParseCompressedHeader(stored, length)) {
            auto restored = DecompressBuffer(stored);
            EXPECT_TRUE(restored) << entry.name;
            members[entry.name].assign(restored->data(), restored->data() + restored->size());
        } else {
            members[entry.name].assign(stored.begin(), stored.end());
        }
    }
    return members;
}

std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

TEST_F(DravexExport, SampleCarArchiveHoldsWhatTheGameLoads) {
    const ProgramRun run = Export("car.gltf", {"--lod-prefix", "--lod", "10,20,30"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto members = Members(At("viper.pak"));
    std::vector<std::string> names;
    for (const auto& [name, bytes] : members) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "car_glass.tx", "car_glass_4x2_32.tga", "car_glass_4x2_8.tga", "car_paint.tx",
                         "car_paint_8x8_32.tga", "car_paint_8x8_8.tga", "car_tyre.tx", "car_tyre_4x4_32.tga",
                         "car_tyre_4x4_8.tga", "viper.hie", "viper.mshs", "viper_body.txt",
                         "viper_collision_box.zoro"}));

    const std::string hie(members["viper.hie"].begin(), members["viper.hie"].end());
    EXPECT_EQ(hie.rfind("\r\n//Version Number\r\n\r\n\"Version\"\r\n\r\n2\r\n", 0), 0u);
    for (const char* part : {"    \"viper_collision_box.zoro\"\r\n",
                             "// Texture name list\r\n\r\n    \"car_paint\"\r\n    \"car_tyre\"\r\n    \"car_glass\"\r\n",
                             "\"viper_body.txt\"\r\n", "    10.000000    -1.000000\r\n    20.000000    10.000000\r\n"
                             "    -1.000000    20.000000\r\n",
                             "// Number of meshes\r\n\r\n    8\r\n", "// Number of nodes\r\n\r\n    38\r\n"})
        EXPECT_NE(hie.find(part), std::string::npos) << part;
    for (std::size_t i = hie.find('\n'); i != std::string::npos; i = hie.find('\n', i + 1))
        ASSERT_EQ(hie[i - 1], '\r') << "a line break without CR at " << i;

    // The body, first in the mesh file: flat layout, 12 faces, its 24 split corners welded to 8.
    const auto& mesh = members["viper.mshs"];
    EXPECT_EQ(Word(mesh, 0), 0x01000000u + 12);
    EXPECT_EQ(Word(mesh, 4), 8u);

    const auto zoro = zoro::ReadZoro(members["viper_collision_box.zoro"]);
    ASSERT_TRUE(zoro.file) << zoro.error;
    EXPECT_FLOAT_EQ(zoro.file->physical.mass, 1200.0f);
    EXPECT_FLOAT_EQ(zoro.file->physical.restitution, 0.35f);
    EXPECT_FLOAT_EQ(zoro.file->physical.inertial_length.y, 1.2f);  // AUTO: the box's height

    const auto& text = members["viper_body.txt"];
    EXPECT_EQ(std::string(text.begin(), text.end()), "Paint = red\r\nSeats = 2\r\n");
    const auto& picture = members["car_paint_8x8_32.tga"];
    EXPECT_EQ(picture[2], 2);   // true colour
    EXPECT_EQ(picture[16], 32); // bits per pixel

    // The node header stays beside the archive and compiles.
    ASSERT_TRUE(fs::exists(root / "viper.h"));
    const ProgramRun compile = RunProgram({CXX_COMPILER, "-fsyntax-only", "-x", "c++", At("viper.h")}, root.path());
    EXPECT_EQ(compile.exit_code, 0) << compile.err;
    EXPECT_NE(ReadFileText(root / "viper.h").find("#define VIPER_BODY        10\r\n"), std::string::npos);
}

// A flat mesh file's meshes, each as its bounding sphere followed by every face spelled out
// (face normal, then per corner its position, colour, texture coordinates and normal), so two
// files compare equal whatever order their point lists keep.
std::vector<std::vector<float>> FacesByValue(const std::vector<std::uint8_t>& file) {
    const auto number = [&](std::size_t at) {
        float value;
        std::memcpy(&value, file.data() + at, 4);
        return value;
    };
    std::vector<std::vector<float>> meshes;
    std::size_t at = 0;
    while (at + 24 <= file.size()) {
        const std::uint32_t faces = Word(file, at) & 0xFFFFFFu, points = Word(file, at + 4);
        std::vector<float> mesh{number(at + 8), number(at + 12), number(at + 16), number(at + 20)};
        const std::size_t positions = at + 24;
        at = positions + 12 * std::size_t(points);
        for (std::uint32_t face = 0; face < faces; ++face, at += 132) {
            if (at + 132 > file.size()) {
                ADD_FAILURE() << "the mesh file ends inside a face";
                return meshes;
            }
            for (int k = 0; k < 3; ++k) mesh.push_back(number(at + 4 * k));
            for (std::size_t corner = 0; corner < 3; ++corner) {
                const std::uint32_t index = Word(file, at + 12 + 4 * corner);
                if (index >= points) {
                    ADD_FAILURE() << "a face names point " << index << " of " << points;
                    return meshes;
                }
                for (int k = 0; k < 3; ++k) mesh.push_back(number(positions + 12 * index + 4 * k));
                for (int k = 0; k < 4; ++k) mesh.push_back(number(at + 24 + 16 * corner + 4 * k));
                for (int k = 0; k < 2; ++k) mesh.push_back(number(at + 72 + 8 * corner + 4 * k));
                for (int k = 0; k < 3; ++k) mesh.push_back(number(at + 96 + 12 * corner + 4 * k));
            }
        }
        meshes.push_back(std::move(mesh));
    }
    EXPECT_EQ(at, file.size());
    return meshes;
}

// The car written as FBX (shared control points, quads, texture names with backslashes, escaped
// property texts) gives the glTF car's archive: the same members; textures, property file and
// collision file byte for byte; the same faces. Two differences come from the formats: the
// importer reads no two-sided flag from FBX materials, so the glass is one-sided, and it gives
// the wheels' vertices in another order, so their welded points are listed in another order.
TEST_F(DravexExport, FbxCarGivesTheGltfCarsArchive) {
    std::map<std::string, std::map<std::string, std::vector<std::uint8_t>>> archives;
    for (const std::string format : {"gltf", "fbx"}) {
        fs::create_directory(root / format);
        const ProgramRun run = Run({(kScenes / ("car." + format)).string(), At(format + "/viper.pak"), "--batch",
                                    "--lod-prefix", "--lod", "10,20,30"});
        ASSERT_EQ(run.exit_code, 0) << format << ": " << run.err;
        archives[format] = Members(At(format + "/viper.pak"));
    }
    auto& gltf = archives["gltf"];
    auto& fbx = archives["fbx"];
    std::vector<std::string> gltf_names, fbx_names;
    for (const auto& [name, bytes] : gltf) gltf_names.push_back(name);
    for (const auto& [name, bytes] : fbx) fbx_names.push_back(name);
    ASSERT_EQ(fbx_names, gltf_names);
    for (const auto& [name, bytes] : gltf) {
        if (name == "viper.hie" || name == "viper.mshs") continue;
        EXPECT_EQ(fbx[name], bytes) << name;
    }

    std::string hie(gltf["viper.hie"].begin(), gltf["viper.hie"].end());
    const std::string two_sided_glass = "    0.600000     0.700000    0.800000    0.500000    1\r\n";
    const std::size_t glass = hie.find(two_sided_glass);
    ASSERT_NE(glass, std::string::npos) << hie;
    hie[glass + two_sided_glass.size() - 3] = '0';
    EXPECT_EQ(std::string(fbx["viper.hie"].begin(), fbx["viper.hie"].end()), hie);

    EXPECT_EQ(FacesByValue(fbx["viper.mshs"]), FacesByValue(gltf["viper.mshs"]));
    EXPECT_EQ(ReadFileText(root / "fbx" / "viper.h"), ReadFileText(root / "gltf" / "viper.h"));
}

}  // namespace
