// The scene walk: visits the exported node and its descendants, depth first, registering a
// model record per node, recording transforms and property texts, and handing each mesh node's
// geometry to the mesh export or, for a node whose property text begins with
// "[CollisionData]", to the collision export.
//
//   NodeEnumerator enumerator(model, ui);
//   enumerator.options = options;
//   scene.EnumerateTree(enumerator);   // without "export selected": walks the first node
//
// The walk keeps its own stack, so a chain or a fan of any size costs no call stack and each
// node is visited once. It polls options.cancelled once per node and stops at the first node
// registered after Cancel; what was collected is still written.
#pragma once

#include <cstdint>

#include "exporter/export_model.h"
#include "exporter/export_ui.h"
#include "host/sdk/scene.h"

// The callback handed to the host's tree enumeration.
class NodeEnumerator : public host::TreeEnumerator {
public:
    NodeEnumerator(ExportModel& model, ExportUi* ui) : model_(model), ui_(ui) {}

    // Without "export selected" (bit 0 of options): walks the node with its subtree and stops
    // the enumeration. With it: counts the selected nodes and remembers the last one.
    int Visit(host::Node* node) override;
    // Walks the remembered selected node, if there is one.
    void ExportSelectedNode();

    std::uint32_t options = 0;
    std::int32_t selected_count = 0;
    host::Node* selected_node = nullptr;

private:
    ExportModel& model_;
    ExportUi* ui_;
};

// Walks `root` and its subtree. Returns the root's record index, or -1 when the walk was
// cancelled. `ui` (may be null) gets the progress reports.
std::int32_t WalkTree(ExportModel& model, host::Node* root, ExportUi* ui);

// The node's transform relative to its parent: its world transform times the inverse of its
// parent's, as the 4 x 4 matrix of the hierarchy file.
Matrix4 LocalTransform(const host::Node& node);
