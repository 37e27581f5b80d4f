#include "gui/start_up.h"

#include <QApplication>

#include <optional>
#include <ostream>

#include "core/batch_commands.h"
#include "core/command_line.h"
#include "core/zoro_document.h"
#include "gui/ambrel_dialog.h"

namespace ambrel {

int RunAmbrel(std::span<const std::string> arguments, const char* program_name, Prompter& prompter,
              std::ostream& out, std::ostream& err, const ShowDialog& show_dialog) {
    if (arguments.size() == 1 && arguments[0] == "--help") {
        out << BatchUsage();
        return kExitOk;
    }
    if (IsBatchCommand(arguments)) return RunBatchCommand(arguments, out, err);

    const std::string path = PathFromCommandLine(JoinArguments(arguments));
    LoadResult loaded = LoadZoroDocument(path);
    if (!loaded.document) return kExitOk;  // a file that cannot be read ends the program silently

    int qt_argc = 1;
    char* qt_argv[] = {const_cast<char*>(program_name), nullptr};
    std::optional<QApplication> application;
    if (!QCoreApplication::instance()) application.emplace(qt_argc, qt_argv);
    AmbrelDialog dialog(std::move(*loaded.document), prompter);
    show_dialog(dialog);
    return kExitOk;
}

}  // namespace ambrel
