// One export from start to end, as the exporter's export operation runs it:
//
//   1. the options dialog (ui.ChooseOptions); cancelled: nothing is written, and that is no
//      failure;
//   2. the progress window;
//   3. with "export selected" (bit 0 of `options`): the selected nodes are counted first, and
//      anything but exactly one shows "Please select only one node when using\nthe Export
//      selected option." (caption "Error") and leaves the previous archive untouched;
//   4. preparing the archive, the walk (the one selected node, or the first top-level node),
//      finishing (hierarchy file, property files, header, the archive switched in);
//   5. the progress window goes.
//
// A failure anywhere (an exception) abandons the export: the archive being written is thrown
// away, the previous one stays, the progress window goes, and the exception is passed on.
#pragma once

#include <cstdint>

#include "exporter/export_model.h"
#include "exporter/export_ui.h"
#include "host/sdk/scene.h"

enum class ExportOutcome {
    kExported,        // the archive was written (the log may hold errors)
    kFailed,          // finishing failed: the previous archive stays (see the export log)
    kNothingToDo,     // the options were cancelled, or the selection was not one node
};

ExportOutcome RunExport(ExportModel& model, const char* file_name, host::Scene& scene,
                        std::uint32_t options, ExportUi& ui);
