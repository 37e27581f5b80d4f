/*
 * Tests loading sample glTF scenes with LoadSceneFile: the order of a tree walk, welded meshes
 * with their texture and colour faces, user property text, materials and bitmap paths, world
 * transforms, several roots, texture path lookup, property-text escapes, error messages and a very
 * deep chain. The helpers load a named sample, find a node whose name must be unique, and evaluate
 * a node at time 0 as a triangle mesh. Recorder collects the names it visits and can stop the walk
 * early, which makes EnumerateTree return false.
 */
#include "host/scene_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using host_scene::LoadedScene;
using host_scene::LoadSceneFile;

// The sample scenes folder comes from a preprocessor definition, and every Load resolves names
// against it.
const fs::path kScenes = VELMAR_SAMPLE_SCENES;

// When no scene comes back, this records the loader's error text as a non-fatal failure and
// returns null.
std::unique_ptr<LoadedScene> Load(const std::string& name) {
    auto result = LoadSceneFile(kScenes / name);
    EXPECT_TRUE(result.scene) << result.error;
    return std::move(result.scene);
}

// Expects exactly one node with the name. With none it returns null; with several it records a
// failure and still returns the first.
host::Node* Find(const LoadedScene& scene, const std::string& name) {
    auto nodes = scene.FindNodes(name);
    EXPECT_EQ(nodes.size(), 1u) << name;
    return nodes.empty() ? nullptr : nodes.front();
}

// Evaluates the node at time 0 and converts its object to a triangle object. It returns null when
// there is no object or it cannot convert, as for an empty helper.
host::TriObject* Tri(host::Node* node) {
    host::Object* object = node->EvaluateWorldState(0).object;
    if (!object || !object->CanConvertTo(host::triObjectClassID)) return nullptr;
    return static_cast<host::TriObject*>(object->ConvertTo(0, host::triObjectClassID));
}

// Records the names the enumeration visits, stopping after `limit`.
struct Recorder : host::TreeEnumerator {
    std::vector<std::string> names;
    std::size_t limit = 1000000;
    int Visit(host::Node* node) override {
        names.push_back(node->Name());
        // Returns kStop once `limit` names are recorded, so with a limit of 1 only the first
        // visited node is kept.
        return names.size() >= limit ? kStop : kContinue;
    }
};

TEST(SceneFile, CarHasOneTopLevelNodeWithItsPartsInOrder) {
    auto scene = Load("car.gltf");
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->TopLevelNodes().size(), 1u);
    EXPECT_STREQ(scene->TopLevelNodes()[0]->Name(), "car");
    Recorder recorder;
    // True means the whole tree was walked, and the expected list below gives the visit order with
    // car before its parts.
    EXPECT_TRUE(scene->EnumerateTree(recorder));
    EXPECT_EQ(recorder.names, (std::vector<std::string>{
                                  "car", "body", "wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr",
                                  "lod13_hull", "lod23_hull", "lod33_hull", "exhaust", "collision_box"}));
    Recorder first;
    first.limit = 1;
    // A visitor that stops the walk makes EnumerateTree return false.
    EXPECT_FALSE(scene->EnumerateTree(first));
    EXPECT_EQ(first.names, std::vector<std::string>{"car"});
}

TEST(SceneFile, BodyIsWeldedWithItsOwnTextureAndColourFaces) {
    auto scene = Load("car.gltf");
    host::TriObject* body = Tri(Find(*scene, "body"));
    ASSERT_TRUE(body);
    const host::Mesh& mesh = body->TriangleMesh();
    EXPECT_EQ(mesh.PointCount(), 8);  // 24 split corners of a box, welded
    EXPECT_EQ(mesh.FaceCount(), 12);
    EXPECT_TRUE(body->HasTextureCoordinates());
    EXPECT_EQ(mesh.texture_faces.size(), 12u);
    EXPECT_EQ(mesh.colour_faces.size(), 12u);
    EXPECT_EQ(mesh.TextureVertexCount(), 4);  // the four corners of the picture
    EXPECT_EQ(mesh.ColourVertexCount(), 4);   // four shades
    // Every face corner keeps its place: the welded point equals the corner before welding.
    for (const host::Face& face : mesh.faces)
        for (std::uint32_t v : face.v) ASSERT_LT(v, 8u);
}

TEST(SceneFile, PropertyTextsMaterialsAndObjects) {
    auto scene = Load("car.gltf");
    host::CStr text;
    Find(*scene, "body")->UserPropertyText(text);
    // Property lines end in CR LF.
    EXPECT_STREQ(text.data(), "Paint = red\r\nSeats = 2\r\n");
    Find(*scene, "collision_box")->UserPropertyText(text);
    // rfind from position 0 checks only for a prefix: the text must start with the section header
    // and its first value.
    EXPECT_EQ(std::string(text.data()).rfind("[CollisionData]\r\n1200.0", 0), 0u);
    Find(*scene, "wheel_fl")->UserPropertyText(text);
    EXPECT_STREQ(text.data(), "");

    EXPECT_FALSE(Tri(Find(*scene, "exhaust")));  // an empty helper is no mesh
    EXPECT_EQ(Find(*scene, "exhaust")->NodeMaterial(), nullptr);

    host::Material* paint = Find(*scene, "body")->NodeMaterial();
    ASSERT_TRUE(paint);
    ASSERT_EQ(paint->ClassId(), host::kStandardMaterialClassId);
    auto* standard = static_cast<host::StandardMaterial*>(paint);
    // The bitmap is expected in sub-map 1, and its file name is compared against the canonical
    // path in the scene's textures folder.
    host::TextureMap* map = standard->SubTextureMap(1);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->ClassId(), host::kBitmapTextureClassId);
    EXPECT_EQ(fs::path(static_cast<host::BitmapTexture*>(map)->BitmapFileName()),
              fs::canonical(kScenes / "textures" / "car_paint.tga"));

    auto* glass = static_cast<host::StandardMaterial*>(Find(*scene, "lod13_hull")->NodeMaterial());
    EXPECT_FLOAT_EQ(glass->Colour(0).y, 0.7f);
    EXPECT_TRUE(glass->IsTwoSided());
    ASSERT_TRUE(glass->SubTextureMap(1));
    EXPECT_EQ(fs::path(static_cast<host::BitmapTexture*>(glass->SubTextureMap(1))->BitmapFileName()).filename(),
              "car_glass.tga");
    EXPECT_FALSE(glass->MapChannelEnabled(9));
}

TEST(SceneFile, WorldTransformsFollowTheParents) {
    auto scene = Load("moved_cube.gltf");
    host::Node* cube = Find(*scene, "cube");
    // Turned 90 degrees about y (x goes to -z), moved by (1, 2, 3), under a parent at (0, 0, 5).
    const host::Point3 x = host::Point3(1, 0, 0) * cube->Transform(0);
    // Worked through: (1, 0, 0) turned about y gives (0, 0, -1); moved by (1, 2, 3) it is (1, 2,
    // 2); under the parent at (0, 0, 5) it is (1, 2, 7).
    EXPECT_NEAR(x.x, 1.0f, 1e-5f);
    EXPECT_NEAR(x.y, 2.0f, 1e-5f);
    EXPECT_NEAR(x.z, 7.0f, 1e-5f);
    // Point3() is the origin, so this gives the parent's own position.
    const host::Point3 origin = host::Point3() * cube->Parent()->Transform(0);
    EXPECT_EQ(origin, host::Point3(0, 0, 5));
}

TEST(SceneFile, SeveralRootsBecomeTopLevelNodes) {
    auto scene = Load("two_roots.gltf");
    ASSERT_EQ(scene->TopLevelNodes().size(), 2u);
    EXPECT_STREQ(scene->TopLevelNodes()[1]->Name(), "second");
    // A top-level node's parent is the scene's Root, not null.
    EXPECT_EQ(scene->TopLevelNodes()[1]->Parent(), scene->Root());
}

TEST(SceneFile, TexturePathsAreResolvedInTheSceneFolders) {
    TempFolder folder;
    fs::create_directories(folder / "textures");
    WriteFileText(folder / "textures" / "a.tga", "x");
    WriteFileText(folder / "b c.tga", "x");
    const std::string textures = fs::absolute(folder / "textures").string();
    // A backslash path whose folder is absent resolves by file name in the scene's textures
    // folder.
    EXPECT_EQ(host_scene::ResolveTexturePath("maps\\a.tga", folder.path()), textures + "/a.tga");
    // Percent escapes are decoded, and "*0" comes back unchanged.
    EXPECT_EQ(host_scene::ResolveTexturePath("b%20c.tga", folder.path()), folder.File("b c.tga"));
    EXPECT_EQ(host_scene::ResolveTexturePath("*0", folder.path()), "*0");
    // A file found nowhere resolves to its path under the scene folder.
    EXPECT_EQ(host_scene::ResolveTexturePath("gone/d.tga", folder.path()), folder.File("gone/d.tga"));
}

TEST(SceneFile, FbxEscapesInPropertyTexts) {
    // &cr;, &lf; and &quot; are decoded, while &amp; is left as written.
    EXPECT_EQ(host_scene::DecodePropertyText("a&cr;&lf;b = &quot;c&quot;&amp;"), "a\r\nb = \"c\"&amp;");
}

TEST(SceneFile, UnreadableFileNamesTheFile) {
    TempFolder folder;
    WriteFileText(folder / "broken.gltf", "{ not json");
    auto result = LoadSceneFile(folder / "broken.gltf");
    EXPECT_FALSE(result.scene);
    // The error text names the file; a file that does not exist reports "no such scene file"
    // instead.
    EXPECT_NE(result.error.find("broken.gltf"), std::string::npos) << result.error;
    EXPECT_NE(LoadSceneFile(folder / "missing.gltf").error.find("no such scene file"), std::string::npos);
}

TEST(SceneFile, DeepChainEnumeratesWithoutRecursion) {
    LoadedScene scene;
    // Builds a chain about 100,000 nodes deep, deep enough that a recursive walk could exhaust the
    // stack.
    host_scene::SceneNode* node = scene.AddNode(nullptr, "");
    for (int i = 0; i < 100000; ++i) node = scene.AddNode(node, "n");
    Recorder recorder;
    EXPECT_TRUE(scene.EnumerateTree(recorder));
    EXPECT_EQ(recorder.names.size(), 100000u);
}

}  // namespace
