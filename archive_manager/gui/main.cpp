// Kelvane2, the archive manager: `kelvane2 [ARCHIVE]` opens the window, with ARCHIVE (any file
// of a PAK/DIR pair, optionally in double quotes) loaded before it shows.
#include "gui/main_window.h"
#include "gui/start_up.h"

#include <QApplication>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Answered before any window or display is needed.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << "usage: kelvane2 [ARCHIVE]\n"
                     "Opens the archive manager, with ARCHIVE (NAME, NAME.pak or NAME.dir) loaded.\n";
        return 0;
    }
    const std::vector<std::string> arguments(argc > 1 ? argv + 1 : argv, argc > 1 ? argv + argc : argv);
    return kelvane2::RunKelvane2(arguments, argc > 0 ? argv[0] : "kelvane2", nullptr,
                                 [](kelvane2::MainWindow& window) {
                                     window.show();
                                     window.raise();
                                     window.activateWindow();  // keys reach it also without a window manager
                                     return QApplication::exec();
                                 });
}
