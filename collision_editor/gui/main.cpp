// Ambrel, the collision property editor: `ambrel FILE.zoro` shows the editing dialog;
// `ambrel --info FILE.zoro` and `ambrel --set KEY=VALUE... FILE.zoro` work without a window.
#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "core/batch_commands.h"
#include "core/command_line.h"
#include "core/zoro_document.h"
#include "gui/ambrel_dialog.h"
#include "gui/prompter.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (ambrel::IsBatchCommand(arguments)) return ambrel::RunBatchCommand(arguments, std::cout, std::cerr);
    if (arguments.empty()) {
        std::cerr << ambrel::BatchUsage();
        return ambrel::kExitUsage;
    }

    // The whole command line is the path; Qt sees only the program name, so no word of a
    // path is taken for one of its options.
    const std::string path = ambrel::PathFromCommandLine(ambrel::JoinArguments(arguments));
    ambrel::LoadResult loaded = ambrel::LoadZoroDocument(path);
    if (!loaded.document) return 0;  // a file that cannot be opened ends the program silently

    int qt_argc = 1;
    QApplication application(qt_argc, argv);
    ambrel::QtPrompter prompter;
    ambrel::AmbrelDialog dialog(std::move(*loaded.document), prompter);
    dialog.exec();
    return 0;
}
