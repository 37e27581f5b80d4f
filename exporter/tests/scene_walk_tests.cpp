// The scene walk and the export sequence on scenes built in memory through the host's
// interfaces, with a scripted user interface.
#include "exporter/scene_walk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "exporter/export_log.h"
#include "exporter/export_sequence.h"
#include "exporter/node_geometry.h"
#include "host/scene_file.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using host::Matrix3;
using host::Point3;
using host_scene::LoadedScene;
using host_scene::SceneNode;

// The option bit that restricts the export to the single selected node.
constexpr std::uint32_t kExportSelected = 1;
// The bitmap named by the material every test cube shares.
const fs::path kTexture = fs::path(VELMAR_SAMPLE_SCENES) / "textures" / "car_tyre.tga";

// Records what an export shows; chooses the options it is given.
class ScriptedUi : public ExportUi {
public:
    void ShowMessage(std::string_view text, std::string_view caption) override {
        messages.push_back(std::string(caption) + ": " + std::string(text));
    }
    // Returning false aborts like a cancelled dialog. Otherwise only the type, the LOD prefix flag
    // and the three LOD distances are copied into what the export uses.
    bool ChooseOptions(ExportOptions& chosen) override {
        if (!accept) return false;
        chosen.export_type = options.export_type;
        chosen.use_lod_prefix = options.use_lod_prefix;
        chosen.auto_lod1 = options.auto_lod1;
        chosen.auto_lod2 = options.auto_lod2;
        chosen.auto_lod3 = options.auto_lod3;
        return true;
    }
    // Keeps the export's cancel flag so that ReportProgress can set it, as a Cancel button would.
    void OpenProgress(bool& flag) override { cancelled = &flag; ++opened; }
    void CloseProgress() override { ++closed; }
    void ReportProgress(const std::string& name, int number) override {
        progress.emplace_back(name, number);
        // With cancel_after at 0 nothing is ever cancelled. Otherwise the flag is raised during
        // the report whose count equals cancel_after.
        if (cancel_after > 0 && int(progress.size()) == cancel_after) *cancelled = true;
    }
    int PumpMessages() override { return 1; }

    // A car export with LOD prefixes off and auto LOD distances of 10, 20 and 30.
    ExportOptions options{kExportCar, false, 10.0f, 20.0f, 30.0f, false};
    bool accept = true;
    int cancel_after = 0;
    bool* cancelled = nullptr;
    int opened = 0, closed = 0;
    std::vector<std::string> messages;
    std::vector<std::pair<std::string, int>> progress;
};

Matrix3 Moved(float x, float y, float z) { return Matrix3({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, y, z}); }

class WalkTest : public FolderTest {
protected:
    // Declared before registry, which reads store's path when it is initialised; members are built
    // in declaration order.
    TempFolder store;
    ScopedEnv registry{"VELMAR_REGISTRY", store.File("registry.reg")};
    LoadedScene scene;
    // The unnamed root; nodes added under it are the scene's top-level nodes.
    SceneNode* root = scene.AddNode(nullptr, "");
    ScriptedUi ui;
    ExportModel model;

    // A textured unit cube (8 points, 12 faces) as the node's object.
    host::TriObject* Cube(SceneNode* node) {
        auto object = std::make_unique<host::TriObject>();
        host::Mesh& mesh = object->mesh;
        // Each point takes the bits of its number as x, y and z, so point 6 (binary 110) is (0, 1,
        // 1).
        for (int i = 0; i < 8; ++i) mesh.points.push_back(Point3(float(i & 1), float((i >> 1) & 1), float(i >> 2)));
        const std::uint32_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                            {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
        for (const auto& f : faces) {
            mesh.faces.push_back({{f[0], f[1], f[2]}});
            // Texture corners reuse the low two bits of the point number, so each of the four
            // texture vertices is shared by two points.
            mesh.texture_faces.push_back({{f[0] & 3, f[1] & 3, f[2] & 3}});
        }
        mesh.texture_vertices = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(1, 1, 0)};
        auto* tri = static_cast<host::TriObject*>(scene.AddObject(std::move(object)));
        node->SetObject(tri);
        // The material is created on first use and then shared by every cube in the test.
        if (!material_) {
            host_scene::MaterialValues values;
            values.bitmap = kTexture.string();
            material_ = scene.AddMaterial(std::make_unique<host_scene::SceneMaterial>(values));
        }
        node->SetMaterial(material_);
        return tri;
    }
    // world becomes the node's world transform; with mesh false the node gets no object.
    SceneNode* Add(SceneNode* parent, const std::string& name, const Matrix3& world = Matrix3(), bool mesh = true) {
        SceneNode* node = scene.AddNode(parent, name);
        node->SetWorldTransform(world);
        if (mesh) Cube(node);
        return node;
    }
    ExportOutcome Export(std::uint32_t options = 0) {
        // Every export goes to viper.pak in the test folder, and the expected matrix names start
        // with that file's stem.
        return RunExport(model, At("viper.pak").c_str(), scene, options, ui);
    }
    std::string Log() { return ReadFileText(ExportLogPath()); }
    std::vector<std::string> MatrixNames() {
        std::vector<std::string> names;
        // Reads the names in the order the walk stored them.
        for (std::size_t i = 0; i < std::size_t(model.matrix_text_names.count()); ++i) names.push_back(model.matrix_text_names[i]);
        return names;
    }

private:
    host::Material* material_ = nullptr;
};

TEST_F(WalkTest, OnlyTheFirstTopLevelNodeAndItsSubtreeAreExported) {
    SceneNode* car = Add(root, "car", Moved(0, 0, 5));
    Add(car, "wheel", Moved(1, 0, 5));
    Add(root, "truck");
    EXPECT_EQ(Export(), ExportOutcome::kExported);
    EXPECT_EQ(MatrixNames(), (std::vector<std::string>{"viper_car", "viper_wheel"}));
    // The wheel's transform is relative to the car.
    EXPECT_EQ(model.matrices[1][12], 1.0f);
    EXPECT_EQ(model.matrices[1][14], 0.0f);
    EXPECT_EQ(model.matrices[0][14], 5.0f);
    // The first progress report names the top node, with number 0.
    EXPECT_EQ(ui.progress.front(), (std::pair<std::string, int>{"viper_car", 0}));
    EXPECT_EQ(ui.opened, 1);
    EXPECT_EQ(ui.closed, 1);
    EXPECT_TRUE(fs::exists(At("viper.pak")));
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
}

TEST_F(WalkTest, ExportSelectedNeedsExactlyOneNodeAndLeavesTheArchiveAloneOtherwise) {
    SceneNode* car = Add(root, "car");
    SceneNode* wheel = Add(car, "wheel");
    SceneNode* door = Add(car, "door");
    ASSERT_EQ(Export(), ExportOutcome::kExported);
    const auto before = ReadBytes(At("viper.pak"));

    // Zero selected nodes and two selected nodes are both refused with the same message, and each
    // leaves the archive from the first export unchanged byte for byte.
    for (int selected : {0, 2}) {
        SCOPED_TRACE(selected);
        ui.messages.clear();
        wheel->SetSelected(selected > 0);
        door->SetSelected(selected > 1);
        EXPECT_EQ(Export(kExportSelected), ExportOutcome::kNothingToDo);
        EXPECT_EQ(ui.messages, std::vector<std::string>{
                                   "Error: Please select only one node when using\nthe Export selected option."});
        EXPECT_EQ(ReadBytes(At("viper.pak")), before);
    }
    door->SetSelected(false);
    wheel->SetSelected(true);
    ui.messages.clear();
    EXPECT_EQ(Export(kExportSelected), ExportOutcome::kExported);
    // With exactly one node selected, only that node is exported, even though it is not top-level.
    EXPECT_EQ(MatrixNames(), std::vector<std::string>{"viper_wheel"});
}

TEST_F(WalkTest, DuplicateNamesAndUnfrozenScaleAreReportedAndStillExported) {
    SceneNode* doors = Add(root, "doors");
    Add(doors, "Door Left");
    Add(doors, "Door-Left");
    Add(doors, "Hood/Left");  // names that cannot be file names are stored with "_"
    Add(doors, "Hood:Left");
    // An x scale of 1.0005 passes without a report while 1.002 is reported, so the tolerance lies
    // between the two.
    Add(doors, "nearly", Matrix3({1.0005f, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}));
    Add(doors, "stretched", Matrix3({1.002f, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}));
    EXPECT_EQ(Export(), ExportOutcome::kExported);
    EXPECT_EQ(ui.messages,
              (std::vector<std::string>{
                  "Error: Error: Duplicate name detected on object Door-Left!\nPlease correct this and export again.",
                  "Error: Error: Duplicate name detected on object Hood:Left!\nPlease correct this and export again.",
                  "Error:  Error:  Please freeze all scale transforms on stretched before exporting!"}));
    // All seven nodes get matrices despite the reported problems.
    EXPECT_EQ(model.matrices.count(), 7);
    // Index 3 is Hood/Left, the fourth node walked, with its slash replaced.
    EXPECT_EQ(model.matrix_text_names[3], "viper_Hood_Left");
    EXPECT_NE(Log().find("Duplicate name detected on object Door-Left!"), std::string::npos);
}

TEST_F(WalkTest, CollisionNodesGetNoMatrixAndTheirChildrenAreWalked) {
    SceneNode* car = Add(root, "car");
    SceneNode* hull = Add(car, "hull");
    // The block makes hull a collision node, stored as a collision file instead of a matrix or
    // mesh.
    hull->SetPropertyText("[CollisionData]\n100.0 AUTO AUTO AUTO 0.5 AUTO AUTO AUTO\n");
    Add(hull, "inside");
    SceneNode* helper = Add(car, "helper", Moved(0, 1, 0), false);
    helper->SetObject(scene.AddObject(std::make_unique<host_scene::HelperObject>()));
    // Property text that is only whitespace counts as no collision block, and the helper's matrix
    // text comes out as None.
    helper->SetPropertyText(" \t\r\n");
    EXPECT_EQ(Export(), ExportOutcome::kExported);
    // The hull is skipped, but its child inside follows car, and helper comes last as the car's
    // second child.
    EXPECT_EQ(MatrixNames(), (std::vector<std::string>{"viper_car", "viper_inside", "viper_helper"}));
    EXPECT_EQ(model.matrix_texts[2], "None");
    ASSERT_EQ(model.collision_names.count(), 1);
    EXPECT_EQ(model.collision_names[0], "viper_hull.zoro");
    EXPECT_EQ(model.mesh_names.count(), 2);  // car and inside; the helper has no mesh
}

TEST_F(WalkTest, LodPrefixedNamesGetTheirRanges) {
    ui.options.use_lod_prefix = true;
    SceneNode* car = Add(root, "car");
    // Only three of these names produce a LOD range, and the prefix's case does not matter: lod11,
    // LOD12 and Lod22 all count.
    for (const char* name : {"lod11_x", "LOD12_a", "Lod22_b", "lod21_c", "lod5_dd", "lod12-e"}) Add(car, name);
    EXPECT_EQ(Export(), ExportOutcome::kExported);
    ASSERT_EQ(model.expressions.count(), 3);
    EXPECT_EQ(model.expressions[0].high, -1.0f);  // lod11: the coarsest of its set
    EXPECT_EQ(model.expressions[0].low, -1.0f);
    EXPECT_EQ(model.expressions[1].high, 10.0f);  // LOD12: level 1 of 2
    EXPECT_EQ(model.expressions[1].low, -1.0f);
    EXPECT_EQ(model.expressions[2].high, -1.0f);  // Lod22: level 2 of 2
    EXPECT_EQ(model.expressions[2].low, 10.0f);

    ui.options.use_lod_prefix = false;
    // Each export fills the model afresh, so turning the prefix off leaves no ranges from the
    // previous run.
    EXPECT_EQ(Export(), ExportOutcome::kExported);
    EXPECT_EQ(model.expressions.count(), 0);
}

TEST_F(WalkTest, CancelStopsAtTheNextNodeAndWritesWhatWasCollected) {
    SceneNode* car = Add(root, "car");
    for (int i = 0; i < 5; ++i) Add(car, "part" + std::to_string(i));
    ui.cancel_after = 3;  // Cancel clicked while the third node is reported
    EXPECT_EQ(Export(), ExportOutcome::kExported);
    // Three reports were made: car, part0 and part1.
    EXPECT_EQ(ui.progress.size(), 3u);
    // part1, the node whose report raised the flag, is not stored, yet the archive is still
    // written with what was collected before it.
    EXPECT_EQ(MatrixNames(), (std::vector<std::string>{"viper_car", "viper_part0"}));
    EXPECT_TRUE(fs::exists(At("viper.pak")));
}

TEST_F(WalkTest, CancelledOptionsWriteNothing) {
    Add(root, "car");
    ui.accept = false;
    // Refusing the options ends the export before any progress window is opened or any file is
    // written.
    EXPECT_EQ(Export(), ExportOutcome::kNothingToDo);
    EXPECT_FALSE(fs::exists(At("viper.pak")));
    EXPECT_EQ(ui.opened, 0);
}

// A node whose transform fails inside the host.
class FailingNode : public SceneNode {
public:
    host::Matrix3 Transform(host::TimeValue) const override { throw std::runtime_error("host failure"); }
};

TEST_F(WalkTest, AFailureAbandonsTheExportAndKeepsThePreviousArchive) {
    SceneNode* car = Add(root, "car");
    ASSERT_EQ(Export(), ExportOutcome::kExported);
    const auto before = ReadBytes(At("viper.pak"));
    // The malformed block makes the walk throw, and RunExport lets the exception out to its
    // caller.
    Add(car, "wheel")->SetPropertyText("[CollisionData]\n100 AUTO");  // a malformed block
    EXPECT_THROW(Export(), std::exception);
    // Equal open and close counts show the progress window is closed on the failing path too.
    EXPECT_EQ(ui.closed, ui.opened);  // the progress window went
    EXPECT_EQ(ReadBytes(At("viper.pak")), before);
    // After the failure the model is left marked as not prepared.
    EXPECT_FALSE(model.prepared);
}

TEST_F(WalkTest, DeepAndWideTreesNeedNoRecursion) {
    // The chain nodes have no mesh, which keeps the deep tree cheap; a recursive walk would need
    // one stack frame per level.
    SceneNode* chain = Add(root, "chain", Matrix3(), false);
    SceneNode* node = chain;
    for (int i = 0; i < 100000; ++i) node = Add(node, "c" + std::to_string(i), Matrix3(), false);
    EXPECT_EQ(Export(), ExportOutcome::kExported);
    // The chain head plus its 100000 descendants give 100001 matrices.
    EXPECT_EQ(model.matrices.count(), 100001);

    LoadedScene wide;
    // A separate scene whose first top-level node has 100000 direct children.
    SceneNode* top = wide.AddNode(wide.AddNode(nullptr, ""), "fan");
    for (int i = 0; i < 100000; ++i) wide.AddNode(top, "f" + std::to_string(i));
    EXPECT_EQ(RunExport(model, At("fan.pak").c_str(), wide, 0, ui), ExportOutcome::kExported);
    // The same model is reused, and the count is again 100001 rather than a running total, so each
    // export starts from an empty model.
    EXPECT_EQ(model.matrices.count(), 100001);
}

TEST(NodeGeometry, BadFacesAreSkippedAndNormalsAreNeverNaN) {
    TempFolder logs;
    ScopedEnv log_dir{"VELMAR_LOG_DIR", logs.path().string()};
    host::TriObject object;
    host::Mesh& mesh = object.mesh;
    mesh.points = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(5, 5, 5), Point3(2, 2, 2)};
    // Point 3 belongs to no face, and point 4 only to the face whose three corners are all 4.
    mesh.faces = {{{0, 1, 2}}, {{0, 1, 9}}, {{0, 0, 1}}, {{4, 4, 4}}};  // good, out of range, no area x2
    NodeGeometry geometry;
    CopyMeshGeometry(object, "thing", geometry);
    // Only the out-of-range face is dropped; the faces without area are kept.
    ASSERT_EQ(geometry.faces.size(), 3u);
    // Normals are kept per point, one for each of the five points, not per face.
    ASSERT_EQ(geometry.normals.size(), 5u);
    const Float3 up{0, 0, 1};
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(geometry.normals[std::size_t(i)].z, up.z) << i;
    }
    for (int i : {3, 4}) {  // used by no face with area
        const Float3& n = geometry.normals[std::size_t(i)];
        // A point with no face of nonzero area gets a zero normal rather than the NaN that
        // normalising zero would give.
        EXPECT_TRUE(n.x == 0 && n.y == 0 && n.z == 0) << i;
    }
    // The dropped face is reported in the log with its index and the node's name.
    EXPECT_NE(ReadFileText(logs / "Dravex.log").find("face 1 of thing has a point index out of range"),
              std::string::npos);
}

TEST(NodeGeometry, OnePassNormalsEqualThePerPointSumsBitForBit) {
    // A crumpled grid, so sums have many terms of every direction.
    std::vector<Float3> positions;
    std::vector<IndexTriple> faces;
    const int n = 40;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            positions.push_back({float(x), float(y), std::sin(float(x * 7 + y * 3)) * 0.7f});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // a and b are neighbours on row y, and c and d are the same columns on row y+1; each
            // cell splits into two triangles along a–d.
            const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            faces.push_back(IndexTriple{{a, b, d}});
            faces.push_back(IndexTriple{{a, d, c}});
        }
    const std::vector<Float3> fast = PointNormals(positions, faces);
    // Only every 37th point is checked, which keeps the slow per-point sums cheap.
    for (std::size_t p = 0; p < positions.size(); p += 37) {
        Float3 sum{0, 0, 0};
        for (const IndexTriple& face : faces) {  // the formula: every face once per point
            if (face.corner[0] != int(p) && face.corner[1] != int(p) && face.corner[2] != int(p)) continue;
            const Float3& a = positions[std::size_t(face.corner[0])];
            const Float3& b = positions[std::size_t(face.corner[1])];
            const Float3& c = positions[std::size_t(face.corner[2])];
            // The face normal is the cross product of b−a and c−b, scaled to unit length before it
            // is added.
            const Float3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - b.x, c.y - b.y, c.z - b.z};
            const Float3 cross{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
            const float length = std::sqrt(cross.x * cross.x + cross.y * cross.y + cross.z * cross.z);
            sum = {sum.x + cross.x / length, sum.y + cross.y / length, sum.z + cross.z / length};
        }
        const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
        // Exact equality holds only if the fast code adds the same unit face normals in the same
        // face order, since float addition is not associative.
        EXPECT_EQ(fast[p].x, sum.x / length) << p;
        EXPECT_EQ(fast[p].y, sum.y / length) << p;
        EXPECT_EQ(fast[p].z, sum.z / length) << p;
    }
}

TEST(NodeGeometry, MappingsAndColoursAreCopiedAsTheWriterWantsThem) {
    host::TriObject object;
    host::Mesh& mesh = object.mesh;
    mesh.points = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
    mesh.faces = {{{0, 1, 2}}};
    mesh.texture_vertices = {Point3(0.25f, 0.75f, 0)};
    mesh.texture_faces = {{{0, 0, 0}}};
    mesh.colour_vertices = {Point3(0.1f, 0.2f, 0.3f)};
    mesh.colour_faces = {{{0, 0, 0}}};
    NodeGeometry geometry;
    CopyMeshGeometry(object, "thing", geometry);
    ASSERT_EQ(geometry.texture_coordinates.size(), 1u);
    EXPECT_EQ(geometry.texture_coordinates[0].x, 0.25f);
    EXPECT_EQ(geometry.texture_coordinates[0].y, 0.25f);  // 1 - v
    ASSERT_EQ(geometry.colours.size(), 1u);
    EXPECT_EQ(geometry.colours[0].x, 0.3f);  // blue first
    EXPECT_EQ(geometry.colours[0].z, 0.1f);
    // The alpha component is set to 1.
    EXPECT_EQ(geometry.colours[0].w, 1.0f);
}

TEST(NodeGeometry, OnlyAStandardMaterialGivesItsValues) {
    ExportModel model;
    // No material gives opaque white.
    EXPECT_EQ(MaterialFor(model, nullptr).colour, (std::array<float, 4>{1, 1, 1, 1}));
    host_scene::MaterialValues values;
    values.colour = Point3(0.5f, 0.25f, 0.125f);
    values.opacity = 0.5f;
    values.two_sided = true;
    values.reflection_map = true;
    values.bitmap = "/maps/paint.tga";
    host_scene::SceneMaterial standard(values);
    const MaterialRecord record = MaterialFor(model, &standard);
    // The colour is the material's colour values, with opacity as the fourth component.
    EXPECT_EQ(record.colour, (std::array<float, 4>{0.5f, 0.25f, 0.125f, 0.5f}));
    // With two_sided and reflection_map set, the flags come out as 1, 1, 0, 0.
    EXPECT_EQ(record.flags, (std::array<std::uint8_t, 4>{1, 1, 0, 0}));
    EXPECT_EQ(record.texture_name, "/maps/paint.tga");
    host_scene::SceneMultiMaterial multi({&standard, &standard});
    // A multi-material is not a standard material, so it gets no texture and no flags, even though
    // both of its entries are standard.
    const MaterialRecord fallback = MaterialFor(model, &multi);
    EXPECT_EQ(fallback.texture_name, "");
    EXPECT_EQ(fallback.flags, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

}  // namespace
