/*
 * Reads a scene file through the importer and turns it into the host's scene. LoadSceneFile checks
 * the file, imports it triangulated and validated, and hands the importer's scene to SceneBuilder.
 * SceneBuilder walks the node tree depth first and adds one SceneNode per importer node to a
 * LoadedScene. For each node it works out the world transform from the parent's world transform,
 * which is already set, and copies the user property text. It then gives the node either a welded
 * triangle object with a standard or multi material, or one helper object shared by every node
 * without triangles. LoadedScene owns every node, material and object; nodes and multi-materials
 * refer to them only through raw pointers into those lists, so all of them live exactly as long as
 * the LoadedScene.
 */
#include "host/scene_file.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <system_error>

#include "host/vertex_welder.h"

namespace host_scene {
namespace fs = std::filesystem;

// --- LoadedScene -------------------------------------------------------------------------

LoadedScene::~LoadedScene() = default;

// nodes_[0] is the invisible root because Build adds it first; a scene with no nodes has no root
// and answers null.
host::Node* LoadedScene::Root() const { return nodes_.empty() ? nullptr : nodes_.front().get(); }

// The new node is appended to its parent's children, so child order is call order. Its pointer
// stays valid while nodes_ grows, because only the unique_ptr moves, not the node. A null parent
// makes an unlinked node, as Build does for the root.
SceneNode* LoadedScene::AddNode(SceneNode* parent, std::string name) {
    auto node = std::make_unique<SceneNode>();
    node->name_ = std::move(name);
    node->parent_ = parent;
    if (parent) parent->children_.push_back(node.get());
    nodes_.push_back(std::move(node));
    return nodes_.back().get();
}

// Materials stay owned by the scene; the returned pointer is shared by nodes and multi-materials
// until the scene is destroyed.
host::Material* LoadedScene::AddMaterial(std::unique_ptr<host::Material> material) {
    materials_.push_back(std::move(material));
    return materials_.back().get();
}

host::Object* LoadedScene::AddObject(std::unique_ptr<host::Object> object) {
    objects_.push_back(std::move(object));
    return objects_.back().get();
}

// Only the direct children of nodes_[0], in the order they were added.
std::vector<host::Node*> LoadedScene::TopLevelNodes() const {
    std::vector<host::Node*> top;
    if (!nodes_.empty())
        for (SceneNode* child : nodes_.front()->children_) top.push_back(child);
    return top;
}

// A scene with no nodes counts as finished. The result is false only when the enumerator asks to
// stop, and the invisible root itself is never visited.
bool LoadedScene::EnumerateTree(host::TreeEnumerator& enumerator) {
    if (nodes_.empty()) return true;
    // An explicit stack of (node, next child): a chain of any depth costs no call stack.
    std::vector<std::pair<SceneNode*, std::size_t>> stack{{nodes_.front().get(), 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next == node->children_.size()) {
            stack.pop_back();
            continue;
        }
        // next is advanced before emplace_back because the push may reallocate the stack and leave
        // the node and next references dangling.
        SceneNode* child = node->children_[next++];
        // Each node is visited before its children. For root children A (with child A1) and B, the
        // order is A, A1, B.
        if (enumerator.Visit(child) == host::TreeEnumerator::kStop) return false;
        stack.emplace_back(child, 0);
    }
    return true;
}

// Starts at index 1 to skip the invisible root. Creation order is the depth-first tree order when
// Build made the scene.
std::vector<SceneNode*> LoadedScene::FindNodes(const std::string& name) const {
    std::vector<SceneNode*> found;
    for (std::size_t i = 1; i < nodes_.size(); ++i)
        if (nodes_[i]->name_ == name) found.push_back(nodes_[i].get());
    return found;
}

// Out-of-range indices, negative ones included, give null.
host::Node* SceneNode::Child(int i) const {
    return i >= 0 && std::size_t(i) < children_.size() ? children_[std::size_t(i)] : nullptr;
}

// A bitmap exists only when a texture path was found, so an empty path leaves map 1 absent.
SceneMaterial::SceneMaterial(MaterialValues values) : values_(std::move(values)) {
    if (!values_.bitmap.empty()) bitmap_ = std::make_unique<SceneBitmap>(values_.bitmap);
}

// Only map 1 carries the diffuse bitmap; every other index, and map 1 without a bitmap, gives
// null.
host::TextureMap* SceneMaterial::SubTextureMap(int i) const { return i == 1 ? bitmap_.get() : nullptr; }

// --- Values from the file ----------------------------------------------------------------

std::string DecodePropertyText(const std::string& text) {
    // Escapes are tried at each position in table order. An ampersand that starts no known escape
    // is copied as it is, so "&amp;" stays unchanged.
    static const std::pair<std::string_view, char> escapes[] = {
        {"&cr;", '\r'}, {"&lf;", '\n'}, {"&quot;", '"'}};
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool matched = false;
        for (const auto& [escape, character] : escapes) {
            // compare clamps the count at the end of the text, so an escape cut short by the end
            // of the text does not match.
            if (text.compare(i, escape.size(), escape) == 0) {
                decoded += character;
                i += escape.size();
                matched = true;
                break;
            }
        }
        if (!matched) decoded += text[i++];
    }
    return decoded;
}

namespace {

// Any filesystem error reads as "not a file" instead of throwing.
bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

std::string PercentDecoded(const std::string& text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two hex digits must follow the percent sign; "%4" at the end, or "%zz", is copied
        // literally. "a%20b" becomes "a b".
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            decoded += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

}  // namespace

std::string ResolveTexturePath(const std::string& name, const fs::path& scene_folder) {
    // Empty names and embedded-texture references starting with '*' are returned untouched, with
    // no filesystem lookup.
    if (name.empty() || name.front() == '*') return name;
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    std::vector<fs::path> candidates;
    // The slashed name and its percent-decoded form each give three candidates, six in all, tried
    // in order. For "maps\wood.png" in folder /s, these are /s/maps/wood.png, /s/wood.png and
    // /s/textures/wood.png, then the same for the decoded form.
    for (const std::string& form : {slashed, PercentDecoded(slashed)}) {
        const fs::path path(form);
        candidates.push_back(path.is_absolute() ? path : scene_folder / path);
        candidates.push_back(scene_folder / path.filename());
        candidates.push_back(scene_folder / "textures" / path.filename());
    }
    for (const fs::path& candidate : candidates)
        if (Exists(candidate)) return fs::absolute(candidate).lexically_normal().string();
    // When no candidate exists, the first one (the name as written, against the folder) is
    // returned normalised, so the path still points where the file said.
    return candidates.front().lexically_normal().string();
}

namespace {

// The extension is compared with its dot and in lower case, so "scene.FBX" matches ".fbx".
bool HasExtension(const fs::path& file, std::initializer_list<std::string_view> extensions) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// The 3 x 3 part is transposed and the importer's fourth column (a4, b4, c4) becomes the
// translation row; the bottom row is not used.
host::Matrix3 ToHostMatrix(const aiMatrix4x4& m) {
    // The importer's matrices act on column vectors; the host's rows are the columns here.
    return host::Matrix3({m.a1, m.b1, m.c1}, {m.a2, m.b2, m.c2}, {m.a3, m.b3, m.c3},
                         {m.a4, m.b4, m.c4});
}

// Takes the first UserProperties entry that is a non-empty string; entries of other types, or
// empty ones, are skipped so a later entry can still be used.
std::string UserPropertyText(const aiNode& node, bool fbx_escapes) {
    const aiMetadata* metadata = node.mMetaData;
    if (!metadata) return {};
    for (unsigned i = 0; i < metadata->mNumProperties; ++i) {
        if (std::string_view(metadata->mKeys[i].C_Str()) != "UserProperties") continue;
        if (metadata->mValues[i].mType != AI_AISTRING || !metadata->mValues[i].mData) continue;
        const auto* text = static_cast<const aiString*>(metadata->mValues[i].mData);
        if (text->length == 0) continue;
        std::string value(text->C_Str(), text->length);
        return fbx_escapes ? DecodePropertyText(value) : value;
    }
    return {};
}

// Builds the node's triangle object from its meshes, or nothing when they hold no triangle.
std::unique_ptr<host::TriObject> BuildTriObject(const aiScene& scene, const aiNode& node) {
    // The first pass only counts triangle corners and notes whether any mesh has UVs or colours.
    // The output is then reserved once, and a node with only lines or points gets no object.
    std::size_t corners = 0;
    bool any_uv = false, any_colour = false;
    for (unsigned m = 0; m < node.mNumMeshes; ++m) {
        const aiMesh* mesh = scene.mMeshes[node.mMeshes[m]];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f)
            if (mesh->mFaces[f].mNumIndices == 3) corners += 3;
        any_uv = any_uv || mesh->HasTextureCoords(0);
        any_colour = any_colour || mesh->HasVertexColors(0);
    }
    if (corners == 0) return nullptr;

    auto object = std::make_unique<host::TriObject>();
    host::Mesh& out = object->mesh;
    VertexWelder<3> positions(corners / 3), uvs(any_uv ? corners / 3 : 0),
        colours(any_colour ? corners / 3 : 0);
    out.faces.reserve(corners / 3);
    if (any_uv) out.texture_faces.reserve(corners / 3);
    if (any_colour) out.colour_faces.reserve(corners / 3);

    // Maps each vertex of the current mesh to its welded index. The lists are rebuilt for every
    // mesh because face indices are local to their mesh.
    std::vector<std::uint32_t> position_of, uv_of, colour_of;  // per vertex of one mesh
    for (unsigned m = 0; m < node.mNumMeshes; ++m) {
        const aiMesh* mesh = scene.mMeshes[node.mMeshes[m]];
        const unsigned count = mesh->mNumVertices;
        position_of.resize(count);
        uv_of.assign(count, 0);
        colour_of.assign(count, 0);
        for (unsigned v = 0; v < count; ++v) {
            const aiVector3D& p = mesh->mVertices[v];
            position_of[v] = positions.Add({p.x, p.y, p.z});
            if (any_uv) {
                // Once any mesh has UVs, every mesh feeds the UV list so that texture faces line
                // up with faces; meshes without UVs contribute (0, 0).
                const aiVector3D uv = mesh->HasTextureCoords(0) ? mesh->mTextureCoords[0][v] : aiVector3D();
                uv_of[v] = uvs.Add({uv.x, uv.y, 0.0f});
            }
            if (any_colour) {
                // Meshes without colours contribute white, for the same reason: colour faces must
                // exist for every face.
                const aiColor4D c = mesh->HasVertexColors(0) ? mesh->mColors[0][v] : aiColor4D(1, 1, 1, 1);
                colour_of[v] = colours.Add({c.r, c.g, c.b});
            }
        }
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices != 3) continue;
            const unsigned* i = face.mIndices;
            // A face indexing past its mesh's vertices is skipped together with its UV and colour
            // faces, so the three face lists stay the same length.
            if (i[0] >= count || i[1] >= count || i[2] >= count) continue;
            out.faces.push_back({{position_of[i[0]], position_of[i[1]], position_of[i[2]]}});
            if (any_uv) out.texture_faces.push_back({{uv_of[i[0]], uv_of[i[1]], uv_of[i[2]]}});
            if (any_colour) out.colour_faces.push_back({{colour_of[i[0]], colour_of[i[1]], colour_of[i[2]]}});
        }
    }
    // UVs were welded with z = 0, so texture vertices come out as (u, v, 0).
    const auto to_points = [](const std::vector<std::array<float, 3>>& values) {
        std::vector<host::Point3> points(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            points[i] = host::Point3(values[i][0], values[i][1], values[i][2]);
        return points;
    };
    out.points = to_points(positions.values());
    if (any_uv) out.texture_vertices = to_points(uvs.values());
    if (any_colour) out.colour_vertices = to_points(colours.values());
    return object;
}

// Holds per-load state: the absolute scene folder for texture lookup, whether the file is FBX (for
// escape decoding), the one shared helper object, and a cache of standard materials by importer
// index.
class SceneBuilder {
public:
    SceneBuilder(const aiScene& scene, const fs::path& file, LoadedScene& out)
        : scene_(scene), folder_(fs::absolute(file).parent_path()), out_(out),
          fbx_(HasExtension(file, {".fbx"})) {}

    void Build(bool keep_root_as_node) {
        // With keep_root_as_node, the new invisible root has an empty name and the importer's root
        // becomes its only child. Otherwise the importer's root is the invisible root itself and
        // keeps its name.
        SceneNode* root = out_.AddNode(nullptr, keep_root_as_node ? "" : scene_.mRootNode->mName.C_Str());
        // Each entry: the importer's node and the host node it becomes (its parent's made).
        std::vector<std::pair<const aiNode*, SceneNode*>> pending;
        const auto add_children = [&](const aiNode& from, SceneNode* to) {
            // Children are pushed from last to first, so the stack pops them first to last.
            for (unsigned i = from.mNumChildren; i-- > 0;) pending.emplace_back(from.mChildren[i], to);
        };
        if (keep_root_as_node)
            pending.emplace_back(scene_.mRootNode, root);
        else
            add_children(*scene_.mRootNode, root);
        // Depth first with an explicit stack, children pushed in reverse so they come in order.
        std::vector<SceneNode*> made;
        while (!pending.empty()) {
            auto [from, parent] = pending.back();
            pending.pop_back();
            SceneNode* node = out_.AddNode(parent, from->mName.C_Str());
            const host::Matrix3 local = ToHostMatrix(from->mTransformation);
            // Top-level nodes keep their local transform, which leaves out the importer root's own
            // transform. Deeper nodes use local times the parent's world transform, which is
            // already final because parents are made before their children.
            node->SetWorldTransform(parent == root ? local : local * parent->Transform(0));
            node->SetPropertyText(UserPropertyText(*from, fbx_));
            Fill(*from, *node);
            // Children of this node are added after it; pushing them now keeps depth-first order.
            add_children(*from, node);
        }
    }

private:
    // Nodes without triangles all share one helper object, made the first time it is needed. Nodes
    // with triangles each get their own object and a material.
    void Fill(const aiNode& from, SceneNode& node) {
        if (auto tri = BuildTriObject(scene_, from)) {
            node.SetObject(out_.AddObject(std::move(tri)));
            node.SetMaterial(MaterialOf(from, node));
        } else {
            if (!helper_) helper_ = out_.AddObject(std::make_unique<HelperObject>());
            node.SetObject(helper_);
        }
    }

    // Collects the distinct material indices of the node's meshes in first-use order. Indices 2,
    // 0, 2 give {2, 0}: a two-part multi-material plus a note. A single index returns that
    // standard material itself.
    host::Material* MaterialOf(const aiNode& from, const SceneNode& node) {
        std::vector<unsigned> used;
        for (unsigned m = 0; m < from.mNumMeshes; ++m) {
            const unsigned index = scene_.mMeshes[from.mMeshes[m]]->mMaterialIndex;
            if (std::find(used.begin(), used.end(), index) == used.end()) used.push_back(index);
        }
        if (used.size() == 1) return Standard(used.front());
        std::vector<host::Material*> parts;
        for (unsigned index : used) parts.push_back(Standard(index));
        out_.AddNote(std::string("node \"") + node.Name() + "\" uses " + std::to_string(used.size()) +
                     " materials: it gets a multi-material, exported with the default colour and no texture");
        return out_.AddMaterial(std::make_unique<SceneMultiMaterial>(std::move(parts)));
    }

    // Cached by index, so nodes using the same file material share one host material. An index
    // beyond the file's materials gives null and is not cached.
    host::Material* Standard(unsigned index) {
        if (auto found = standard_.find(index); found != standard_.end()) return found->second;
        if (index >= scene_.mNumMaterials) return nullptr;
        const aiMaterial& material = *scene_.mMaterials[index];
        MaterialValues values;
        aiString name;
        if (material.Get(AI_MATKEY_NAME, name) == AI_SUCCESS) values.name = name.C_Str();
        // Values the file lacks keep the MaterialValues defaults: white, opacity 1, one-sided.
        aiColor3D colour(1, 1, 1);
        if (material.Get(AI_MATKEY_COLOR_DIFFUSE, colour) == AI_SUCCESS)
            values.colour = host::Point3(colour.r, colour.g, colour.b);
        float opacity = 1.0f;
        if (material.Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS) values.opacity = opacity;
        int two_sided = 0;
        if (material.Get(AI_MATKEY_TWOSIDED, two_sided) == AI_SUCCESS) values.two_sided = two_sided != 0;
        values.reflection_map = material.GetTextureCount(aiTextureType_REFLECTION) > 0;
        aiString texture;
        if (material.GetTextureCount(aiTextureType_DIFFUSE) > 0 &&
            material.GetTexture(aiTextureType_DIFFUSE, 0, &texture) == AI_SUCCESS)
            values.bitmap = ResolveTexturePath(texture.C_Str(), folder_);
        host::Material* made = out_.AddMaterial(std::make_unique<SceneMaterial>(std::move(values)));
        standard_[index] = made;
        return made;
    }

    const aiScene& scene_;
    fs::path folder_;
    LoadedScene& out_;
    bool fbx_;
    host::Object* helper_ = nullptr;
    std::map<unsigned, host::Material*> standard_;
};

}  // namespace

SceneLoadResult LoadSceneFile(const fs::path& file) {
    SceneLoadResult result;
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
        result.error = file.string() + ": no such scene file";
        return result;
    }
    Assimp::Importer importer;
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    // Triangulation turns polygons into three-index faces, the only kind BuildTriObject keeps;
    // lines and points remain and are dropped there.
    const aiScene* scene =
        importer.ReadFile(file.string(), aiProcess_Triangulate | aiProcess_ValidateDataStructure);
    // An incomplete scene fails the same way as no scene or no root node.
    if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
        // The importer catches running out of memory itself and hands back the exception's name.
        const std::string reason = importer.GetErrorString();
        result.error = file.string() + (reason == "std::bad_alloc" ? ": out of memory; nothing was exported"
                                                                    : ": cannot read the scene: " + reason);
        return result;
    }
    result.scene = std::make_unique<LoadedScene>();
    // A glTF scene with one root node gives that node itself as the importer's root; with
    // several, a synthetic root named "ROOT" that holds them.
    const bool user_root = HasExtension(file, {".gltf", ".glb"}) && std::string_view(scene->mRootNode->mName.C_Str()) != "ROOT";
    // The builder lives only for this call; the filled scene is returned with an empty error.
    SceneBuilder(*scene, file, *result.scene).Build(user_root);
    return result;
}

}  // namespace host_scene
