// Ambrel, the collision property editor: `ambrel FILE.zoro` shows the editing dialog;
// `ambrel --info FILE.zoro` and `ambrel --set KEY=VALUE... FILE.zoro` work without a window.
#include <iostream>
#include <string>
#include <vector>

#include "gui/ambrel_dialog.h"
#include "gui/prompter.h"
#include "gui/start_up.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argc > 1 ? argv + 1 : argv, argc > 1 ? argv + argc : argv);
    ambrel::QtPrompter prompter;
    return ambrel::RunAmbrel(arguments, argc > 0 ? argv[0] : "ambrel", prompter, std::cout, std::cerr,
                             [](ambrel::AmbrelDialog& dialog) { dialog.exec(); });
}
