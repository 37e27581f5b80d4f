#include "host/export_command.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "common/log_folder.h"
#include "exporter/option_text.h"
#include "host/plugin_loader.h"
#include "host/scene_file.h"

namespace fs = std::filesystem;

const char* const kExportUsage =
    "usage: dravex-export SCENE OUT.pak [--type car|level|dingable] [--select NODE]...\n"
    "                     [--lod-prefix] [--lod A,B,C] [--batch]\n"
    "       dravex-export --plugin-info\n";

std::optional<ExportCommand> ParseExportCommand(const std::vector<std::string>& arguments,
                                                std::string& error) {
    ExportCommand command;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const auto value = [&]() -> const std::string* {
            if (i + 1 < arguments.size()) return &arguments[++i];
            error = argument + " needs a value";
            return nullptr;
        };
        if (argument == "--plugin-info") {
            command.plugin_info = true;
        } else if (argument == "--batch") {
            command.batch = true;
        } else if (argument == "--lod-prefix") {
            command.lod_prefix = true;
        } else if (argument == "--type") {
            const std::string* type = value();
            if (!type) return std::nullopt;
            if (!ExportTypeFromName(*type)) {
                error = "unknown export type \"" + *type + "\" (car, level or dingable)";
                return std::nullopt;
            }
            command.type = *type;
        } else if (argument == "--select") {
            const std::string* node = value();
            if (!node) return std::nullopt;
            command.select.push_back(*node);
        } else if (argument == "--lod") {
            const std::string* lod = value();
            if (!lod) return std::nullopt;
            if (!ParseLodList(*lod)) {
                error = "--lod takes three numbers separated by commas, not \"" + *lod + "\"";
                return std::nullopt;
            }
            command.lod = *lod;
        } else if (argument.size() > 1 && argument[0] == '-') {
            error = "unknown option " + argument;
            return std::nullopt;
        } else {
            positional.push_back(argument);
        }
    }
    if (command.plugin_info) {
        if (!positional.empty() || arguments.size() != 1) {
            error = "--plugin-info takes nothing else";
            return std::nullopt;
        }
        return command;
    }
    if (positional.size() != 2) {
        error = positional.size() < 2 ? "a scene file and an output archive are needed"
                                      : "unexpected argument " + positional[2];
        return std::nullopt;
    }
    command.scene = positional[0];
    command.output = positional[1];
    return command;
}

namespace {

// The host interface the plug-in sees: the command line's options, and every message it
// gives, printed and counted.
class CommandLineHost : public host::HostInterface {
public:
    CommandLineHost(const ExportCommand& command, std::ostream& err) : err_(err) {
        options_ = {{"ExportType", command.type},
                    {"UseLODPrefix", command.lod_prefix ? "1" : "0"},
                    {"AutoLOD", command.lod.value_or("-1,-1,-1")}};
    }
    const char* GetExportOption(const char* name) const override {
        for (const auto& [key, value] : options_)
            if (key == name) return value.c_str();
        return nullptr;
    }
    void ReportMessage(const char* caption, const char* text) override {
        err_ << caption << ": " << text << "\n";
        ++messages_;
    }
    int messages() const { return messages_; }

private:
    std::ostream& err_;
    std::vector<std::pair<std::string, std::string>> options_;
    int messages_ = 0;
};

class SceneExportInterface : public host::ExportInterface {
public:
    explicit SceneExportInterface(host::Scene& scene) : scene_(scene) {}
    host::Scene* GetScene() override { return &scene_; }

private:
    host::Scene& scene_;
};

struct ExporterObject {
    void operator()(host::SceneExport* exporter) const { delete exporter; }
};
using ExporterPtr = std::unique_ptr<host::SceneExport, ExporterObject>;

std::unique_ptr<LoadedPlugin> LoadExporter(const std::string& program, std::ostream& err,
                                           host::ClassDescriptor*& descriptor) {
    std::string error;
    auto plugin = LoadedPlugin::Load(FindExporterPlugin(program), error);
    if (!plugin) {
        err << "dravex-export: " << error << "\n";
        return nullptr;
    }
    descriptor = plugin->SceneExportDescriptor();
    if (!descriptor) {
        err << "dravex-export: " << plugin->file().string() << ": the plug-in offers no scene exporter\n";
        return nullptr;
    }
    return plugin;
}

const char* Shown(const char* text) { return text ? text : "(null)"; }

int PrintPluginInfo(const std::string& program, std::ostream& out, std::ostream& err) {
    host::ClassDescriptor* descriptor = nullptr;
    auto plugin = LoadExporter(program, err, descriptor);
    if (!plugin) return kExitFailed;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "0x%08X (release %u, interface %u)", unsigned(plugin->Version()),
                  unsigned(host::VersionRelease(plugin->Version())),
                  unsigned(host::VersionInterface(plugin->Version())));
    out << "Plug-in:          " << plugin->file().string() << "\n"
        << "Description:      " << Shown(plugin->Description()) << "\n"
        << "Version stamp:    " << stamp << "\n"
        << "Classes:          " << plugin->ClassCount() << "\n";
    const host::Class_ID id = descriptor->ClassId();
    char text[64];
    out << "Class name:       " << Shown(descriptor->ClassName()) << "\n"
        << "Category:         " << Shown(descriptor->Category()) << "\n";
    std::snprintf(text, sizeof text, "0x%08X", unsigned(descriptor->SuperClass()));
    out << "Super class:      " << text << "\n";
    std::snprintf(text, sizeof text, "0x%08X, 0x%08X", unsigned(id.PartA()), unsigned(id.PartB()));
    out << "Class id:         " << text << "\n"
        << "Public:           " << descriptor->IsPublic() << "\n";
    ExporterPtr exporter(static_cast<host::SceneExport*>(descriptor->Create(false)));
    if (!exporter) {
        err << "dravex-export: the plug-in could not create its exporter\n";
        return kExitFailed;
    }
    out << "Extensions:      ";
    for (int i = 0; i < exporter->ExtensionCount(); ++i) out << " " << Shown(exporter->Extension(i));
    out << "\n"
        << "Long description: " << Shown(exporter->LongDescription()) << "\n"
        << "Short description:" << " " << Shown(exporter->ShortDescription()) << "\n"
        << "Author:           " << Shown(exporter->AuthorName()) << "\n"
        << "Legal notice:     " << Shown(exporter->LegalNotice()) << "\n"
        << "Exporter version: " << exporter->Version() << "\n"
        << "Export selected:  " << (exporter->SupportsOptions(0, host::SceneExport::kExportSelected) ? "supported" : "not supported")
        << "\n";
    return kExitClean;
}

// Prints the export log (the problems of the export just run) and says whether it holds an
// error line.
bool ShowExportLog(std::ostream& err) {
    const fs::path folder = LogFolder();
    if (folder.empty()) return false;
    std::ifstream log(folder / "Dravex.log");
    bool errors = false;
    std::string line;
    while (std::getline(log, line)) {
        if (line.empty()) continue;
        err << "Dravex.log: " << line << "\n";
        errors = errors || line.find("ERROR") != std::string::npos;
    }
    return errors;
}

// Marks the nodes named on the command line selected; false (with a message) for a name that
// names no node.
bool SelectNodes(host_scene::LoadedScene& scene, const ExportCommand& command, std::ostream& err) {
    for (const std::string& name : command.select) {
        const auto nodes = scene.FindNodes(name);
        if (nodes.empty()) {
            err << "dravex-export: " << command.scene << ": no node is named \"" << name << "\"\n";
            return false;
        }
        for (host_scene::SceneNode* node : nodes) node->SetSelected(true);
    }
    return true;
}

void SayWhatIsExported(const host_scene::LoadedScene& scene, const ExportCommand& command,
                       std::ostream& err) {
    const auto top = scene.TopLevelNodes();
    if (top.empty()) {
        err << "dravex-export: " << command.scene << " holds no node to export\n";
    } else if (top.size() > 1 && command.select.empty()) {
        err << "dravex-export: " << command.scene << " has " << top.size()
            << " top-level nodes; only the first, \"" << top.front()->Name()
            << "\", is exported with its subtree (--select NODE exports another)\n";
    }
}

}  // namespace

int RunExportCommand(const ExportCommand& command, const std::string& program, bool interactive,
                     std::ostream& out, std::ostream& err) {
    if (command.plugin_info) return PrintPluginInfo(program, out, err);

    auto loaded = host_scene::LoadSceneFile(command.scene);
    if (!loaded.scene) {
        err << "dravex-export: " << loaded.error << "\n";
        return kExitFailed;
    }
    host_scene::LoadedScene& scene = *loaded.scene;
    for (const std::string& note : scene.Notes()) err << "dravex-export: " << note << "\n";
    if (!SelectNodes(scene, command, err)) return kExitFailed;
    SayWhatIsExported(scene, command, err);

    host::ClassDescriptor* descriptor = nullptr;
    auto plugin = LoadExporter(program, err, descriptor);
    if (!plugin) return kExitFailed;
    ExporterPtr exporter(static_cast<host::SceneExport*>(descriptor->Create(false)));
    if (!exporter) {
        err << "dravex-export: the plug-in could not create its exporter\n";
        return kExitFailed;
    }

    const fs::path output = fs::absolute(command.output).lexically_normal();
    std::error_code error;
    const auto before = fs::exists(output, error) ? fs::last_write_time(output, error)
                                                   : fs::file_time_type::min();
    CommandLineHost host(command, err);
    SceneExportInterface export_interface(scene);
    const std::uint32_t options = command.select.empty() ? 0 : host::SceneExport::kExportSelected;
    const int result = exporter->Export(output.c_str(), &export_interface, &host, !interactive, options);
    exporter.reset();
    const bool log_errors = ShowExportLog(err);
    if (result == 0) {
        err << "dravex-export: the export of " << command.scene << " failed; " << output.string()
            << " was not written\n";
        return kExitFailed;
    }
    if (!fs::exists(output, error) || fs::last_write_time(output, error) == before) {
        err << "dravex-export: nothing was exported\n";
        return kExitFailed;
    }
    if (host.messages() > 0 || log_errors) return kExitWithErrors;
    return kExitClean;
}
