/*
 * Turns the dravex-export command line into an ExportCommand and runs it. Plug-in info loads the
 * exporter plug-in and prints what its descriptor and a freshly created exporter say about
 * themselves. A scene run loads the scene, marks the --select nodes, loads the plug-in and creates
 * its scene exporter, picks the output (a private temporary folder with its own log folder for
 * --check), then calls Export with a CommandLineHost that answers option queries from the command
 * line and records each message. Afterwards the Dravex.log lines and the host's messages are
 * classified into an ExportSummary, which decides what is printed, whether a JSON report is
 * written and the exit status.
 */
#include "host/export_command.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "common/log_folder.h"
#include "exporter/option_text.h"
#include "host/export_summary.h"
#include "host/plugin_loader.h"
#include "host/scene_file.h"

namespace fs = std::filesystem;

const char* const kExportUsage =
    "usage: dravex-export SCENE OUT.pak [--type car|level|dingable] [--select NODE]...\n"
    "                     [--lod-prefix] [--lod A,B,C] [--batch] [--report FILE.json]\n"
    "       dravex-export --check SCENE [--type ...] [--select NODE]... [--lod-prefix] [--lod A,B,C]\n"
    "       dravex-export --plugin-info\n";

// Options may come in any order among the positional arguments; an option taking a value consumes
// the next argument, a repeated --type, --report or --lod keeps the last, and each --select adds a
// name. On failure the result is empty and error says why.
std::optional<ExportCommand> ParseExportCommand(const std::vector<std::string>& arguments,
                                                std::string& error) {
    ExportCommand command;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const auto value = [&]() -> const std::string* {
            // Advancing i here keeps the value from being read as an argument of its own, so
            // "--select --batch" selects a node named "--batch".
            if (i + 1 < arguments.size()) return &arguments[++i];
            error = argument + " needs a value";
            return nullptr;
        };
        if (argument == "--plugin-info") {
            command.plugin_info = true;
        } else if (argument == "--batch") {
            command.batch = true;
        } else if (argument == "--check") {
            command.check = true;
        } else if (argument == "--report") {
            const std::string* report = value();
            if (!report) return std::nullopt;
            command.report = *report;
        } else if (argument == "--lod-prefix") {
            command.lod_prefix = true;
        } else if (argument == "--type") {
            const std::string* type = value();
            if (!type) return std::nullopt;
            // The type is only checked here and kept as text; the plug-in receives it as the
            // ExportType option.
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
            // The list is also kept as typed and handed on unchanged as the AutoLOD option.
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
        // The size test also refuses any other option next to it, such as --plugin-info --batch.
        if (!positional.empty() || arguments.size() != 1) {
            error = "--plugin-info takes nothing else";
            return std::nullopt;
        }
        return command;
    }
    if (command.check) {
        // --check takes a scene but no output, since it exports into a temporary folder; --type,
        // --select and --lod still apply.
        if (positional.size() != 1 || command.report) {
            error = positional.size() != 1 ? "--check takes one scene file" : "--check writes no report";
            return std::nullopt;
        }
        command.scene = positional[0];
        // A check never opens dialogs.
        command.batch = true;
        return command;
    }
    if (positional.size() != 2) {
        // With three or more positionals the error names the third.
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
    // These are the options the plug-in can ask for; without --lod, AutoLOD is "-1,-1,-1".
    CommandLineHost(const ExportCommand& command, std::ostream& err) : err_(err) {
        options_ = {{"ExportType", command.type},
                    {"UseLODPrefix", command.lod_prefix ? "1" : "0"},
                    {"AutoLOD", command.lod.value_or("-1,-1,-1")}};
    }
    const char* GetExportOption(const char* name) const override {
        // A linear search over the three entries; an unknown name gives nullptr, and the returned
        // text lives as long as the host.
        for (const auto& [key, value] : options_)
            if (key == name) return value.c_str();
        return nullptr;
    }
    void ReportMessage(const char* caption, const char* text) override {
        // Each message is printed at once and also kept, for ClassifyProblems and for the exit
        // status, where any message at all counts.
        err_ << caption << ": " << text << "\n";
        messages_.push_back(std::string(caption) + ": " + text);
    }
    const std::vector<std::string>& messages() const { return messages_; }

private:
    std::ostream& err_;
    std::vector<std::pair<std::string, std::string>> options_;
    std::vector<std::string> messages_;
};

class SceneExportInterface : public host::ExportInterface {
public:
    // Holds a reference, so the scene must outlive the interface, as it does in RunExportCommand.
    explicit SceneExportInterface(host::Scene& scene) : scene_(scene) {}
    host::Scene* GetScene() override { return &scene_; }

private:
    host::Scene& scene_;
};

struct ExporterObject {
    // ExporterPtr frees the object the descriptor's Create returned with delete through its
    // SceneExport pointer.
    void operator()(host::SceneExport* exporter) const { delete exporter; }
};
using ExporterPtr = std::unique_ptr<host::SceneExport, ExporterObject>;

// FindExporterPlugin searches from the program's path; any failure is printed and gives nullptr.
// On success descriptor points into the plug-in, so the plug-in must outlive every exporter it
// creates; both callers declare the exporter after the plug-in, so the exporter is destroyed
// first.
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

// Streaming a null char pointer is undefined, so plug-in strings pass through here.
const char* Shown(const char* text) { return text ? text : "(null)"; }

int PrintPluginInfo(const std::string& program, std::ostream& out, std::ostream& err) {
    host::ClassDescriptor* descriptor = nullptr;
    auto plugin = LoadExporter(program, err, descriptor);
    if (!plugin) return kExitFailed;
    char stamp[64];
    // Shows the raw version in hex with the release and interface numbers the host helpers take
    // from it; the longest form is 53 characters, within the 64 bytes.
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
    // An exporter is created only to ask about its extensions, descriptions and options, and it is
    // freed on return.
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

// Prints the export log (the problems of the export just run) and returns its lines.
std::vector<std::string> ShowExportLog(std::ostream& err) {
    // An empty path means no log folder, and a missing log file reads as no lines; blank lines are
    // skipped.
    std::vector<std::string> lines;
    const fs::path folder = LogFolder();
    if (folder.empty()) return lines;
    std::ifstream log(folder / "Dravex.log");
    std::string line;
    while (std::getline(log, line)) {
        if (line.empty()) continue;
        err << "Dravex.log: " << line << "\n";
        lines.push_back(line);
    }
    return lines;
}

// A problem's further lines indented under its first in the --check list.
std::string Indented(const std::string& problem) {
    std::string text;
    for (char c : problem) {
        text += c;
        // Eleven spaces line continuation lines up under the text after "  error:   " and "
        // warning: ", both 11 characters long.
        if (c == '\n') text += "           ";
    }
    return text;
}

// The node an export walks: the one selected node, or the first top-level node.
host::Node* ExportedRoot(const host_scene::LoadedScene& scene, const ExportCommand& command) {
    // With --select, a root exists only when one name is given and it names exactly one node; two
    // names, or a name shared by several nodes, give nullptr.
    if (!command.select.empty()) {
        const auto nodes = scene.FindNodes(command.select.front());
        return command.select.size() == 1 && nodes.size() == 1 ? nodes.front() : nullptr;
    }
    const auto top = scene.TopLevelNodes();
    return top.empty() ? nullptr : top.front();
}

// Writes `text` to `file` through a temporary file renamed over it.
bool WriteReport(const std::string& file, const std::string& text, std::ostream& err) {
    // The report goes to FILE.part first and is renamed over FILE only once fully written, so a
    // failed write leaves any earlier report as it was and removes the part file.
    const std::string temporary = file + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        // Flushing first makes a failed write show in the stream's state before the check.
        if (!out) {
            err << "dravex-export: " << file << ": cannot write the report\n";
            std::remove(temporary.c_str());
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, file, error);
    if (error) {
        err << "dravex-export: " << file << ": cannot write the report: " << error.message() << "\n";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// A private folder for a check run, removed with everything in it at the end.
class CheckFolder {
public:
    CheckFolder() {
        std::string pattern = (fs::temp_directory_path() / "dravex-check-XXXXXX").string();
        // mkdtemp fills in the six X characters and creates the folder; on failure path_ stays
        // empty, which RunExportCommand checks before a check export.
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~CheckFolder() {
        std::error_code error;
        // The error_code overload keeps remove_all from throwing in a destructor; a failed removal
        // is ignored.
        if (!path_.empty()) fs::remove_all(path_, error);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Points the log folder somewhere else until the end of the scope.
class LogFolderOverride {
public:
    explicit LogFolderOverride(const fs::path& folder) {
        // An earlier value is remembered so the destructor restores it, and the variable is unset
        // only when there was none.
        if (const char* old = std::getenv("VELMAR_LOG_DIR")) old_ = old;
        setenv("VELMAR_LOG_DIR", folder.c_str(), 1);
    }
    ~LogFolderOverride() {
        if (old_)
            setenv("VELMAR_LOG_DIR", old_->c_str(), 1);
        else
            unsetenv("VELMAR_LOG_DIR");
    }

private:
    std::optional<std::string> old_;
};

// Marks the nodes named on the command line selected; false (with a message) for a name that
// names no node.
bool SelectNodes(host_scene::LoadedScene& scene, const ExportCommand& command, std::ostream& err) {
    for (const std::string& name : command.select) {
        // Every node with that name is selected; the first name matching no node stops the run,
        // with nodes of earlier names already marked.
        const auto nodes = scene.FindNodes(name);
        if (nodes.empty()) {
            err << "dravex-export: " << command.scene << ": no node is named \"" << name << "\"\n";
            return false;
        }
        for (host_scene::SceneNode* node : nodes) node->SetSelected(true);
    }
    return true;
}

// Only warns, about a scene without top-level nodes or about several of them without --select; the
// export goes on either way.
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
    // Plug-in info needs no scene.
    if (command.plugin_info) return PrintPluginInfo(program, out, err);

    auto loaded = host_scene::LoadSceneFile(command.scene);
    if (!loaded.scene) {
        err << "dravex-export: " << loaded.error << "\n";
        return kExitFailed;
    }
    host_scene::LoadedScene& scene = *loaded.scene;
    // Notes from loading the scene are printed but do not stop the run.
    for (const std::string& note : scene.Notes()) err << "dravex-export: " << note << "\n";
    // The exporter later gets this same scene, with the selection already set.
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

    CheckFolder check_folder;
    // Declared after check_folder, check_logs is destroyed first, so the log variable is restored
    // before the folder holding the logs is removed.
    std::optional<LogFolderOverride> check_logs;
    fs::path output;
    // An export writes to the absolute, normalised form of OUT.pak, which is also the path
    // reported.
    if (!command.check) output = fs::absolute(command.output).lexically_normal();
    if (command.check) {
        if (check_folder.path().empty()) {
            err << "dravex-export: cannot make a temporary folder for the check\n";
            return kExitFailed;
        }
        // For example, scene "cars/red.scene" is checked into red.pak in the temporary folder,
        // with its logs in a logs folder beside it.
        output = check_folder.path() / (fs::path(command.scene).stem().string() + ".pak");
        check_logs.emplace(check_folder.path() / "logs");
    }
    std::error_code error;
    // The modification time before the export, or the earliest time when there is no file, so any
    // file present afterwards counts as new; the error code keeps exists and last_write_time from
    // throwing.
    const auto before = fs::exists(output, error) ? fs::last_write_time(output, error)
                                                   : fs::file_time_type::min();
    CommandLineHost host(command, err);
    SceneExportInterface export_interface(scene);
    // The exporter is told to export the selection only when nodes were named.
    const std::uint32_t options = command.select.empty() ? 0 : host::SceneExport::kExportSelected;
    const int result = exporter->Export(output.c_str(), &export_interface, &host, !interactive, options);
    exporter.reset();
    // The log is read after the exporter has been destroyed.
    const std::vector<std::string> log_lines = ShowExportLog(err);

    ExportSummary summary;
    summary.scene = command.scene;
    summary.archive = command.check ? std::string() : output.string();
    // A non-zero result alone is not enough: the archive must exist and its time must have
    // changed, so an old archive left in place does not count as exported.
    summary.exported = result != 0 && fs::exists(output, error) && fs::last_write_time(output, error) != before;
    CountSubtree(ExportedRoot(scene, command), summary);
    ClassifyProblems(host.messages(), log_lines, summary);
    // Archive counts are read only from an archive this run wrote.
    if (summary.exported) ReadArchiveCounts(output, summary);

    if (command.check) {
        const std::size_t problems = summary.errors.size() + summary.warnings.size();
        // For example "red.scene: 1 problem", then each error and warning with its further lines
        // indented.
        out << command.scene << ": " << problems << (problems == 1 ? " problem" : " problems") << "\n";
        for (const std::string& problem : summary.errors) out << "  error:   " << Indented(problem) << "\n";
        for (const std::string& problem : summary.warnings) out << "  warning: " << Indented(problem) << "\n";
        // A failure with no errors or warnings gets a failed status rather than clean; a failure
        // with problems still ends in kExitWithErrors below, after the note that the archive would
        // be left as it was.
        if (result == 0 && problems == 0) return kExitFailed;  // failed without saying why
        if (result == 0) out << "  an export would fail and leave the archive as it was\n";
        return problems == 0 ? kExitClean : kExitWithErrors;
    }
    // The summary is printed and the report written before the failure checks, so a failed export
    // still reports.
    out << SummaryText(summary);
    if (command.report && !WriteReport(*command.report, SummaryJson(summary), err)) return kExitFailed;
    if (result == 0) {
        err << "dravex-export: the export of " << command.scene << " failed; " << output.string()
            << " was not written\n";
        return kExitFailed;
    }
    if (!summary.exported) {
        err << "dravex-export: nothing was exported\n";
        return kExitFailed;
    }
    // Any log line containing ERROR, or any host message at all, turns a successful export's
    // status into kExitWithErrors.
    const bool log_errors = std::any_of(log_lines.begin(), log_lines.end(), [](const std::string& line) {
        return line.find("ERROR") != std::string::npos;
    });
    if (!host.messages().empty() || log_errors) return kExitWithErrors;
    return kExitClean;
}
