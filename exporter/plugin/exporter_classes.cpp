/*
 * Implements the descriptor and scene exporter the host calls. Their texts come from
 * LoadPluginString, so they are null until the library entry point has stored the module handle,
 * and they share one buffer. Export picks the Qt interface when prompts are allowed and a
 * QApplication exists, otherwise the batch one, and passes it to RunWith, which calls RunExport
 * and turns every exception into a message and a 0 return.
 */
#include "exporter/plugin/exporter_classes.h"

#include <QApplication>

#include <exception>
#include <memory>
#include <new>
#include <string>

#include "exporter/batch_export_ui.h"
#include "exporter/export_sequence.h"
#include "exporter/plugin/plugin_module.h"
#include "exporter/ui/qt_export_ui.h"

host::PluginObject* ExporterClassDesc::Create(bool) { return new (std::nothrow) SceneExporter(); }
const char* ExporterClassDesc::ClassName() { return LoadPluginString(kClassNameString); }
host::Class_ID ExporterClassDesc::ClassId() { return kExporterClassId; }
const char* ExporterClassDesc::Category() { return LoadPluginString(kCategoryString); }

// A function-local static, built on the first call, so every LibClassDesc(0) gets the same
// address.
host::ClassDescriptor& ExporterClassDescriptor() {
    static ExporterClassDesc descriptor;
    return descriptor;
}

const char* SceneExporter::LongDescription() { return LoadPluginString(kLongDescriptionString); }
const char* SceneExporter::ShortDescription() { return LoadPluginString(kShortDescriptionString); }
const char* SceneExporter::AuthorName() { return LoadPluginString(kAuthorString); }
const char* SceneExporter::LegalNotice() { return LoadPluginString(kLegalNoticeString); }
unsigned int SceneExporter::Version() { return kExporterVersion; }

int SceneExporter::SupportsOptions(int extension, std::uint32_t options) {
    // The option bits must equal export-selected exactly; 0 or any extra bit gives 0.
    return extension == 0 && options == host::SceneExport::kExportSelected ? 1 : 0;
}

namespace {

int RunWith(ExportUi& ui, const char* name, host::ExportInterface* scene, std::uint32_t options) {
    try {
        host::Scene* the_scene = scene ? scene->GetScene() : nullptr;
        // Thrown so a missing argument takes the same message path as any other failure.
        if (!name || !the_scene) throw std::invalid_argument("The host gave no file name or no scene.");
        const ExportOutcome outcome = RunExport(TheExportModel(), name, *the_scene, options, ui);
        return outcome == ExportOutcome::kFailed ? 0 : 1;
    } catch (const std::exception& failure) {
        // Nothing crosses into the host: the export is abandoned and the reason shown.
        try {
            // Guarded, because a throw from inside a catch handler would reach the host.
            ui.ShowMessage(std::string("The export failed:\n") + failure.what(), "Export Error");
        } catch (...) {
        }
    } catch (...) {
        try {
            ui.ShowMessage("The export failed.", "Export Error");
        } catch (...) {
        }
    }
    return 0;
}

}  // namespace

int SceneExporter::Export(const char* name, host::ExportInterface* scene, host::HostInterface* host,
                          bool suppress_prompts, std::uint32_t options) {
    try {
        // qobject_cast gives null when there is no application object or it is not a QApplication,
        // so the batch interface is used.
        if (!suppress_prompts && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            // Declared before the interface it is passed to, so it is destroyed after it.
            dravex_ui::QtPrompter prompter;
            dravex_ui::QtExportUi ui(host, prompter);
            return RunWith(ui, name, scene, options);
        }
        BatchExportUi ui(host);
        return RunWith(ui, name, scene, options);
    } catch (...) {
        return 0;
    }
}
