// The stand-in host's scene: a scene file read with the Open Asset Import Library and
// presented through the host's scene interfaces (host/sdk/scene.h).
//
// How each host value is taken from the file:
//   node tree    the importer's nodes. The importer's root is the host's invisible root, except
//                for a glTF scene whose single root node is the user's own: that node is kept
//                as the one top-level node under a new invisible root.
//   name         the node's name.
//   transform    the product of the node's own transforms along its parents (row vectors,
//                local x parent = world); the root's own transform (an up-axis or unit
//                correction) is left out, so top-level nodes keep their own transforms.
//   object       a triangle object for a node with at least one triangle, else a helper object
//                that cannot become a mesh. The node's meshes are joined; positions are welded
//                by their exact bytes in order of first appearance, texture coordinates
//                (channel 0) and colours (set 0, red green blue) into their own lists with
//                their own faces. Faces that are not triangles (lines, points) are left out.
//   property     the node's metadata "UserProperties" (a text; the first non-empty one), with
//   text         the FBX escapes &cr; &lf; &quot; decoded. COLLADA, OBJ and 3DS carry none.
//   material     none without meshes; a standard material when all the node's meshes use one
//                material (diffuse colour, opacity (1.0 when absent), two-sided, the first
//                diffuse texture as the bitmap of map 1, map channel 9 when the material has a
//                reflection texture); a multi-material when they use several.
//   texture      "\" becomes "/", then the name is tried against the scene's folder, then
//   path         its bare name in the scene's folder and in its "textures" folder; the first
//                that exists is given as an absolute path, else the first candidate. Embedded
//                textures ("*0") are given as they are.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/sdk/scene.h"

namespace host_scene {

class SceneNode;

class LoadedScene : public host::Scene {
public:
    ~LoadedScene() override;

    // Visits every node below the invisible root, depth first, without recursion.
    bool EnumerateTree(host::TreeEnumerator& enumerator) override;

    host::Node* Root() const;
    // Top-level nodes, in order.
    std::vector<host::Node*> TopLevelNodes() const;
    // Every node of that name, in tree order.
    std::vector<SceneNode*> FindNodes(const std::string& name) const;
    std::size_t NodeCount() const { return nodes_.size(); }
    // Notes for the user about what the reading left out (one line each).
    const std::vector<std::string>& Notes() const { return notes_; }

    // For building scenes (the reader and tests).
    SceneNode* AddNode(SceneNode* parent, std::string name);
    host::Material* AddMaterial(std::unique_ptr<host::Material> material);
    host::Object* AddObject(std::unique_ptr<host::Object> object);
    void AddNote(std::string note) { notes_.push_back(std::move(note)); }

private:
    std::vector<std::unique_ptr<SceneNode>> nodes_;  // nodes_[0] is the invisible root
    std::vector<std::unique_ptr<host::Material>> materials_;
    std::vector<std::unique_ptr<host::Object>> objects_;
    std::vector<std::string> notes_;
};

class SceneNode : public host::Node {
public:
    const char* Name() const override { return name_.c_str(); }
    bool IsSelected() const override { return selected_; }
    host::ObjectState EvaluateWorldState(host::TimeValue) override { return host::ObjectState(object_); }
    host::Matrix3 Transform(host::TimeValue) const override { return world_; }
    host::Node* Parent() const override { return parent_; }
    void UserPropertyText(host::CStr& text) const override { text = property_text_; }
    int ChildCount() const override { return int(children_.size()); }
    host::Node* Child(int i) const override;
    host::Material* NodeMaterial() const override { return material_; }

    void SetSelected(bool selected) { selected_ = selected; }
    void SetWorldTransform(const host::Matrix3& world) { world_ = world; }
    void SetPropertyText(std::string text) { property_text_ = std::move(text); }
    void SetObject(host::Object* object) { object_ = object; }
    void SetMaterial(host::Material* material) { material_ = material; }
    SceneNode* ParentNode() const { return parent_; }
    const std::vector<SceneNode*>& Children() const { return children_; }

private:
    friend class LoadedScene;
    std::string name_;
    SceneNode* parent_ = nullptr;
    std::vector<SceneNode*> children_;
    bool selected_ = false;
    host::Matrix3 world_;
    std::string property_text_;
    host::Object* object_ = nullptr;
    host::Material* material_ = nullptr;
};

// An object that cannot become a triangle mesh (an empty helper, a light, a camera).
class HelperObject : public host::Object {
public:
    static constexpr host::Class_ID kClassId{0x876234, 0};
    host::Class_ID ClassId() const override { return kClassId; }
    bool CanConvertTo(const host::Class_ID&) const override { return false; }
    host::Object* ConvertTo(host::TimeValue, const host::Class_ID&) override { return nullptr; }
};

class SceneBitmap : public host::BitmapTexture {
public:
    explicit SceneBitmap(std::string file) : file_(std::move(file)) {}
    const char* BitmapFileName() const override { return file_.c_str(); }

private:
    std::string file_;
};

struct MaterialValues {
    std::string name;
    host::Point3 colour{1.0f, 1.0f, 1.0f};
    float opacity = 1.0f;
    bool two_sided = false;
    bool reflection_map = false;
    std::string bitmap;  // empty: no diffuse map
};

class SceneMaterial : public host::StandardMaterial {
public:
    explicit SceneMaterial(MaterialValues values);
    const char* Name() const override { return values_.name.c_str(); }
    host::TextureMap* SubTextureMap(int i) const override;
    host::Point3 Colour(host::TimeValue) const override { return values_.colour; }
    float Opacity(host::TimeValue) const override { return values_.opacity; }
    bool MapChannelEnabled(int i) const override { return i == 9 && values_.reflection_map; }
    bool IsTwoSided() const override { return values_.two_sided; }

private:
    MaterialValues values_;
    std::unique_ptr<SceneBitmap> bitmap_;
};

class SceneMultiMaterial : public host::Material {
public:
    explicit SceneMultiMaterial(std::vector<host::Material*> parts) : parts_(std::move(parts)) {}
    host::Class_ID ClassId() const override { return host::kMultiMaterialClassId; }
    const char* Name() const override { return "Multi"; }
    const std::vector<host::Material*>& Parts() const { return parts_; }

private:
    std::vector<host::Material*> parts_;
};

struct SceneLoadResult {
    std::unique_ptr<LoadedScene> scene;
    std::string error;  // when there is no scene: why, naming the file
};

SceneLoadResult LoadSceneFile(const std::filesystem::path& file);

// The texture path resolution described above, on its own.
std::string ResolveTexturePath(const std::string& name, const std::filesystem::path& scene_folder);
// The FBX escapes of a property text decoded.
std::string DecodePropertyText(const std::string& text);

}  // namespace host_scene
