// The hierarchy file (<base>.hie), the property files (<model name>.txt) and the node header
// (<base>.h): the text outputs made from the export model after the walk.
//
//   BuildNodeList(model);                        // places every record; logs what it refuses
//   std::string hie = HierarchyText(model, [&](const std::string& file, const std::string& text) {
//       StoreOutputBytes(model, file, AsBytes(text), false);    // one per property text
//   });
//   std::string header = HeaderText(model);
//
// FinishExport (exporter/export_output.h) runs all of it through WriteHierarchyOutputs.
//
// The hierarchy file and the header are Windows text: every line ends in CR LF. Property
// files hold the property text's own bytes. Numbers are written in the C locale.
//
// The node list: each model is a chain of entries, the model entry (type 1, or 7 for a
// collision model), its LOD range (4) when it has one, then material (5), texture (2) and
// mesh (3) entries per mesh, the last of them leading to its children. A level of the tree is
// listed from the last visited child back to the first, through the model entries' siblings.
// A record without a matrix, or with more than one, is refused with "ERROR: Model without
// matrix!\n" / "ERROR: More than 1 matrix per model!\n" and "In model with SubName %s\n" in
// the export log (and tried again later, so the lines can appear twice); the links that would
// have named it hold -1. These lines are part of the file format's history and do not make the
// export fail. Unequal mesh, material and texture lists are logged as warnings.
#pragma once

#include "exporter/export_model.h"

#include <functional>
#include <string>

// Builds model.nodes from model.records. Placing marks the records.
void BuildNodeList(ExportModel& model);

// Called for each matrix with a property text, in matrix order, with the property file's name
// (text name + ".txt") and the text.
using PropertyFileSink = std::function<void(const std::string& file_name, const std::string& text)>;

// The hierarchy file's text (after BuildNodeList).
std::string HierarchyText(const ExportModel& model, const PropertyFileSink& property_file);

// The node header's text: "#define <NAME>        <position>" for every named node-list entry.
// Names are upper-cased in model.nodes, as the header shows them. When two entries give one
// identifier, only the first is defined and the export log gets "Warning: The nodes <a> and <b>
// share the name <NAME> in <base>.h; only <a> is defined." (none when the model names are
// equal: the duplicate-name check has reported those).
std::string HeaderText(ExportModel& model);

// A node name as a C identifier: upper-cased, every byte that cannot be in an identifier
// turned into "_", and a "_" in front of a leading digit.
std::string HeaderIdentifier(std::string_view node_name);

// Builds the node list, stores the property files, the hierarchy file (compressed) and, when a
// mesh was written, the mesh file (compressed) into the archive, and returns the header text.
std::string WriteHierarchyOutputs(ExportModel& model);
