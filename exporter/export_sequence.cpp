/*
 * Runs one export: the options dialog, the progress window, the selection check when bit 0 asks
 * for it, then prepare, walk and finish. The progress window is held by a guard whose destructor
 * closes it on every return or throw.
 */
#include "exporter/export_sequence.h"

#include "exporter/export_output.h"
#include "exporter/scene_walk.h"

namespace {

// Closes the progress window on every way out.
class ProgressWindow {
public:
    ProgressWindow(ExportUi& ui, bool& cancelled) : ui_(ui) {
        ui_.OpenProgress(cancelled);
        ui_.PumpMessages();
    }
    ~ProgressWindow() { ui_.CloseProgress(); }
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

private:
    ExportUi& ui_;
};

}  // namespace

ExportOutcome RunExport(ExportModel& model, const char* file_name, host::Scene& scene,
                        std::uint32_t options, ExportUi& ui) {
    model.options.cancelled = false;
    // The UI also serves as the model's message reporter, so errors during the walk reach the user
    // through it.
    model.messages = &ui;
    if (!ui.ChooseOptions(model.options)) return ExportOutcome::kNothingToDo;

    NodeEnumerator enumerator(model, &ui);
    // It is built only after the options are confirmed, so a cancelled dialog never opens a
    // window.
    ProgressWindow progress(ui, model.options.cancelled);
    enumerator.options = options;

    const bool selected_only = (options & 1) != 0;
    if (selected_only) {
        // Counted before anything is prepared, so a wrong selection never touches the archive.
        enumerator.selected_count = 0;
        scene.EnumerateTree(enumerator);
        if (enumerator.selected_count != 1) {
            ui.ShowMessage("Please select only one node when using\nthe Export selected option.", "Error");
            return ExportOutcome::kNothingToDo;
        }
    }
    try {
        if (PrepareExport(model, file_name)) {
            if (selected_only)
                enumerator.ExportSelectedNode();
            else
                scene.EnumerateTree(enumerator);
        }
        // This is reached even when preparing failed, so FinishExport removes whatever
        // PrepareExport made.
        return FinishExport(model) ? ExportOutcome::kExported : ExportOutcome::kFailed;
    } catch (...) {
        AbandonExport(model);
        throw;
    }
}
