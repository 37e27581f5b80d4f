// Ambrel, the collision property editor: `ambrel FILE.zoro` shows the editing dialog;
// `ambrel --info FILE.zoro` and `ambrel --set KEY=VALUE... FILE.zoro` work without a window.
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "core/batch_commands.h"
#include "gui/ambrel_dialog.h"
#include "gui/prompter.h"
#include "gui/start_up.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argc > 1 ? argv + 1 : argv, argc > 1 ? argv + argc : argv);
    try {
        ambrel::QtPrompter prompter;
        return ambrel::RunAmbrel(arguments, argc > 0 ? argv[0] : "ambrel", prompter, std::cout, std::cerr,
                                 [](ambrel::AmbrelDialog& dialog) { dialog.exec(); });
    } catch (const std::bad_alloc&) {
        // Printed without allocating. The file is only ever replaced whole, by renaming.
        std::fprintf(stderr, "ambrel: %s: out of memory; the command did not finish\n",
                     arguments.empty() ? "" : arguments.back().c_str());
        return ambrel::kExitFailure;
    }
}
