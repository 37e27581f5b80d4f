/*
 * Walks a node and its subtree depth first without recursion. Each node goes through VisitNode,
 * which registers a model record, records the node's transform and property text, and hands
 * triangle geometry to either the collision export or the mesh export. WalkTree keeps an explicit
 * stack of frames. When a frame runs out of children, WalkTree pops it and chains the finished
 * record to the parent's previously finished child through previous_sibling. Cancellation is
 * checked once per node inside VisitNode, and WalkTree then returns -1 at once. NodeEnumerator
 * either walks the first node the host enumerates or collects the selected one for
 * ExportSelectedNode.
 */
#include "exporter/scene_walk.h"

#include <span>
#include <vector>

#include "exporter/collision_block.h"
#include "exporter/collision_export.h"
#include "exporter/mesh_export.h"
#include "exporter/node_geometry.h"

namespace {

// Only positions and faces are copied. They are then flattened into the layout CollisionExport
// takes: three floats per point and three indices per triangle, so two points become six floats.
void ExportCollisionNode(ExportModel& model, host::TriObject& object, const std::string& property_text) {
    NodeGeometry geometry;
    CopyPositionsAndFaces(object, model.current_object_name, geometry);
    std::vector<float> positions;
    positions.reserve(geometry.positions.size() * 3);
    for (const Float3& p : geometry.positions) positions.insert(positions.end(), {p.x, p.y, p.z});
    std::vector<std::int32_t> faces;
    faces.reserve(geometry.faces.size() * 3);
    for (const IndexTriple& f : geometry.faces) faces.insert(faces.end(), f.corner, f.corner + 3);
    CollisionExport(model, property_text, positions, faces);
}

void ExportMeshNode(ExportModel& model, host::Node& node, host::TriObject& object,
                    const std::string& property_text, ModelRecord& record) {
    // A collision node returns before RecordTransform and AddLodRange, so it gets neither a
    // transform nor an LOD range here.
    if (IsCollisionBlock(property_text)) {
        ExportCollisionNode(model, object, property_text);
        return;
    }
    RecordTransform(model, LocalTransform(node), property_text);
    NodeGeometry geometry;
    CopyMeshGeometry(object, model.current_object_name, geometry);
    MeshInput input;
    input.material = MaterialFor(model, node.NodeMaterial());
    AddLodRange(model, node.Name(), record);
    input.geometry.positions = geometry.positions;
    input.geometry.faces = geometry.faces;
    input.geometry.texture_coordinates = geometry.texture_coordinates;
    input.geometry.texture_faces = geometry.texture_faces;
    input.geometry.colours = geometry.colours;
    input.geometry.colour_faces = geometry.colour_faces;
    input.geometry.normals = geometry.normals;
    // Normals are looked up through the same face indices as the positions.
    input.geometry.normal_faces = geometry.faces;
    MeshExport(model, input);
}

// Steps 1 to 12 of one node: register, check, record, export the geometry, link into the
// parent. Returns the record's index, or -1 when the export was cancelled.
std::int32_t VisitNode(ExportModel& model, host::Node& node, std::int32_t parent, ExportUi* ui) {
    // The world state at time 0 supplies the object converted below. It is taken before the
    // progress report and registration.
    const host::ObjectState state = node.EvaluateWorldState(0);
    // The progress window shows the node before any message about it.
    if (ui) {
        ui->ReportProgress(ModelNameFor(model.base_name, node.Name()), model.model_count());
        ui->PumpMessages();
    }
    // Registration comes before the cancel check, so the node seen at cancel time still gets a
    // record linked into its parent before -1 ends the walk. Later steps find the record again by
    // index through model.records.
    ModelRecord& record = RegisterNode(model, node.Name());
    const std::int32_t index = record.index;
    // A parent of -1 marks the root, which has no parent record to link into.
    ModelRecord* parent_record = parent >= 0 ? &model.records[std::size_t(parent)] : nullptr;
    if (model.options.cancelled) {
        LinkIntoParent(model, record, parent_record);
        return -1;
    }
    host::CStr text;
    node.UserPropertyText(text);
    const std::string property_text(text.data(), text.Length());

    host::Object* object = state.object;
    // A node with no object, or whose object cannot become a triangle object, gets only its
    // transform. So does a failed conversion at 145.
    if (!object || !object->CanConvertTo(host::triObjectClassID)) {
        RecordTransform(model, LocalTransform(node), property_text);
    } else if (host::Object* converted = object->ConvertTo(0, host::triObjectClassID)) {
        // A conversion that made a new object is freed on every way out.
        struct Release {
            host::Object* converted;
            host::Object* evaluated;
            // ConvertTo may hand back the evaluated object itself, which is not deleted. A
            // distinct converted object is deleted by this destructor even when ExportMeshNode
            // throws, as CollisionExport does on a malformed block.
            ~Release() {
                if (converted != evaluated) converted->DeleteMe();
            }
        } release{converted, object};
        ExportMeshNode(model, node, static_cast<host::TriObject&>(*converted), property_text,
                       model.records[std::size_t(index)]);
    } else {
        RecordTransform(model, LocalTransform(node), property_text);
    }
    LinkIntoParent(model, model.records[std::size_t(index)], parent_record);
    return index;
}

}  // namespace

// For example, with no rotation, a node at world translation (5, 0, 0) under a parent at (2, 0, 0)
// gets a last row of (3, 0, 0, 1). The first three rows hold the axes with 0 in the fourth column.
Matrix4 LocalTransform(const host::Node& node) {
    host::Matrix3 local = node.Transform(0);
    if (const host::Node* parent = node.Parent()) local = local * host::Inverse(parent->Transform(0));
    Matrix4 matrix{};
    for (int row = 0; row < 4; ++row) {
        const host::Point3& r = row < 3 ? local.Row(row) : local.Translation();
        matrix[std::size_t(row * 4 + 0)] = r.x;
        matrix[std::size_t(row * 4 + 1)] = r.y;
        matrix[std::size_t(row * 4 + 2)] = r.z;
        matrix[std::size_t(row * 4 + 3)] = row < 3 ? 0.0f : 1.0f;
    }
    return matrix;
}

std::int32_t WalkTree(ExportModel& model, host::Node* root, ExportUi* ui) {
    if (!root) return -1;
    // The root is visited before the loop, so a cancel at the root returns -1 without any stack.
    const std::int32_t root_index = VisitNode(model, *root, -1, ui);
    if (root_index < 0) return -1;

    struct Frame {
        host::Node* node;
        std::int32_t record;
        int next_child = 0;
        std::int32_t previous_child = -1;
    };
    std::vector<Frame> stack{{root, root_index}};
    while (!stack.empty()) {
        // The reference is taken afresh on each pass because push_back at the end of the loop can
        // move the frames.
        Frame& frame = stack.back();
        // The number of children is asked again after each child, as the host may change it.
        if (frame.next_child >= frame.node->ChildCount()) {
            const std::int32_t finished = frame.record;
            stack.pop_back();
            if (stack.empty()) break;
            Frame& parent = stack.back();
            // For children A, B and C, this gives B.previous_sibling = A and C.previous_sibling =
            // B, while A keeps its own value. The check stops a record from becoming its own
            // previous sibling when the same index comes back for consecutive children.
            if (finished != parent.previous_child)
                model.records[std::size_t(finished)].previous_sibling = parent.previous_child;
            parent.previous_child = finished;
            continue;
        }
        // The counter advances before the null check, so a null child is skipped and not retried.
        host::Node* child = frame.node->Child(frame.next_child++);
        if (!child) continue;
        const std::int32_t index = VisitNode(model, *child, frame.record, ui);
        // A cancel deep in the tree abandons the remaining frames. The records made so far stay in
        // the model.
        if (index < 0) return -1;
        stack.push_back({child, index});
    }
    return root_index;
}

int NodeEnumerator::Visit(host::Node* node) {
    // Bit 0 clear: the first node enumerated is walked with its subtree, and kStop ends the host's
    // enumeration. The walk's result is not kept.
    if (!(options & 1)) {
        WalkTree(model_, node, ui_);
        return kStop;
    }
    // Each selected node overwrites selected_node, so the last one seen is what ExportSelectedNode
    // walks.
    if (node->IsSelected()) {
        ++selected_count;
        selected_node = node;
    }
    return kContinue;
}

void NodeEnumerator::ExportSelectedNode() {
    if (selected_node) WalkTree(model_, selected_node, ui_);
}
