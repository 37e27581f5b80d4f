// The host's scene as an exporter sees it: nodes in a tree, the objects they hold, triangle
// meshes and materials. Everything is owned by the host; a plug-in keeps pointers only for the
// length of one export, and frees only what a conversion made for it (ReferenceMaker::DeleteMe).
//
// Every query takes the animation time; an exporter asks at time 0.
#pragma once

#include <cstdint>
#include <vector>

#include "host/sdk/class_id.h"
#include "host/sdk/cstr.h"
#include "host/sdk/geometry.h"

namespace host {

using TimeValue = int;

// Anything the host keeps in its scene. DeleteMe frees an object that a conversion created for
// the caller; it must not be called on an object the scene itself holds.
class ReferenceMaker {
public:
    virtual ~ReferenceMaker() = default;
    virtual void DeleteMe() { delete this; }
};

// A geometric (or non-geometric: light, camera, helper) object at the end of a node's
// evaluation.
class Object : public ReferenceMaker {
public:
    virtual Class_ID ClassId() const = 0;
    // Whether ConvertTo can make an object of class `id` from this one.
    virtual bool CanConvertTo(const Class_ID& id) const = 0;
    // The converted object: this object itself when it already is of that class, else a new
    // object that the caller frees with DeleteMe. Null when it cannot be converted.
    virtual Object* ConvertTo(TimeValue t, const Class_ID& id) = 0;
};

// The result of evaluating a node: the object as it stands after the node's modifiers.
// Copies share the object; the object belongs to the host.
class ObjectState {
public:
    ObjectState() = default;
    explicit ObjectState(Object* object_) : object(object_) {}
    ObjectState(const ObjectState& other) = default;
    ObjectState& operator=(const ObjectState& other) = default;

    Object* object = nullptr;
};

// A triangle's three point indices; texture and colour faces have the same shape and index the
// texture and colour vertex lists instead.
struct Face {
    std::uint32_t v[3] = {0, 0, 0};
};
struct TextureFace {
    std::uint32_t t[3] = {0, 0, 0};
};

// A triangle mesh: points and faces, with optional texture vertices (u, v, w) and colour
// vertices (red, green, blue), each with one face per point face when present. Indices are the
// host's and are not promised to be in range: a careful reader checks them.
class Mesh {
public:
    int PointCount() const { return int(points.size()); }
    int FaceCount() const { return int(faces.size()); }
    int TextureVertexCount() const { return int(texture_vertices.size()); }
    int ColourVertexCount() const { return int(colour_vertices.size()); }

    std::vector<Point3> points;
    std::vector<Face> faces;
    std::vector<Point3> texture_vertices;
    std::vector<TextureFace> texture_faces;  // empty, or one per face
    std::vector<Point3> colour_vertices;
    std::vector<TextureFace> colour_faces;   // empty, or one per face
};

// The object class triObjectClassID: a triangle mesh in the object's own space.
class TriObject : public Object {
public:
    Class_ID ClassId() const override { return triObjectClassID; }
    bool CanConvertTo(const Class_ID& id) const override { return id == triObjectClassID; }
    Object* ConvertTo(TimeValue, const Class_ID& id) override {
        return id == triObjectClassID ? this : nullptr;
    }

    int PointCount() const { return mesh.PointCount(); }
    Point3 Point(int i) const { return mesh.points[std::size_t(i)]; }
    // Whether the mesh carries texture vertices and texture faces.
    bool HasTextureCoordinates() const { return !mesh.texture_vertices.empty(); }
    Mesh& TriangleMesh() { return mesh; }

    Mesh mesh;
};

// A texture map; the class kBitmapTextureClassId is a BitmapTexture.
class TextureMap : public ReferenceMaker {
public:
    virtual Class_ID ClassId() const = 0;
};

class BitmapTexture : public TextureMap {
public:
    Class_ID ClassId() const override { return kBitmapTextureClassId; }
    // The picture's file name as the scene gives it, resolved to an existing file where the
    // host could find one.
    virtual const char* BitmapFileName() const = 0;
};

// A material; the class kStandardMaterialClassId is a StandardMaterial.
class Material : public ReferenceMaker {
public:
    virtual Class_ID ClassId() const = 0;
    virtual const char* Name() const = 0;
};

class StandardMaterial : public Material {
public:
    Class_ID ClassId() const override { return kStandardMaterialClassId; }
    // Sub-texture map i (1 is the diffuse map), or null.
    virtual TextureMap* SubTextureMap(int i) const = 0;
    // The diffuse colour (red, green, blue from 0 to 1).
    virtual Point3 Colour(TimeValue t) const = 0;
    // The opacity from 0 (clear) to 1 (solid).
    virtual float Opacity(TimeValue t) const = 0;
    // Whether map channel i is in use (channel 9 is the reflection map).
    virtual bool MapChannelEnabled(int i) const = 0;
    // Whether both sides of each face are drawn.
    virtual bool IsTwoSided() const = 0;
};

// A node of the scene tree. The scene's root is invisible: top-level nodes have it as parent.
class Node {
public:
    virtual ~Node() = default;

    virtual const char* Name() const = 0;
    virtual bool IsSelected() const = 0;
    // Evaluates the node's object at time t.
    virtual ObjectState EvaluateWorldState(TimeValue t) = 0;
    // The node's world transform at time t (the scene root's is the identity).
    virtual Matrix3 Transform(TimeValue t) const = 0;
    // The parent node; the invisible root for a top-level node, null for the root itself.
    virtual Node* Parent() const = 0;
    // The user-defined property text ("" when the node has none).
    virtual void UserPropertyText(CStr& text) const = 0;
    virtual int ChildCount() const = 0;
    virtual Node* Child(int i) const = 0;
    // The node's material, or null.
    virtual Material* NodeMaterial() const = 0;
};

// The callback of a tree enumeration. Visit returns one of the values below.
class TreeEnumerator {
public:
    static constexpr int kContinue = 0;
    static constexpr int kStop = 2;

    virtual ~TreeEnumerator() = default;
    virtual int Visit(Node* node) = 0;
};

// The scene to export.
class Scene {
public:
    virtual ~Scene() = default;
    // Visits every node but the invisible root, depth first, each parent before its children
    // and children in order, until the Visit returns TreeEnumerator::kStop. Returns false
    // when it was stopped.
    virtual bool EnumerateTree(TreeEnumerator& enumerator) = 0;
};

// What the host hands to a scene exporter's export operation.
class ExportInterface {
public:
    virtual ~ExportInterface() = default;
    virtual Scene* GetScene() = 0;
};

// The host itself, as far as an exporter may use it.
class HostInterface {
public:
    virtual ~HostInterface() = default;
    // The value of an export option given to the host for an export without prompts (from its
    // command line or a script), or null when none was given. The names and values are the
    // plug-in's own (see its documentation).
    virtual const char* GetExportOption(const char* name) const = 0;
    // Every message the plug-in gives its user (caption and text) is also reported here, so
    // that the host can show it where prompts are suppressed and account for it.
    virtual void ReportMessage(const char* caption, const char* text) = 0;
};

}  // namespace host
