// Tessaly, the function editor: `tessaly [FILE.func]`.
#include <QApplication>
#include <clocale>
#include <cstring>
#include <iostream>

#include "gui/prompter.h"
#include "gui/start_up.h"

int main(int argc, char** argv) {
    // Answered before any window or display is needed.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << "usage: tessaly [FILE.func]\n"
                     "Opens the function editor with FILE.func, or with a new function.\n";
        return 0;
    }
    // Qt sees only the program's name, so no file name is taken for one of its options.
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication application(qt_argc, qt_argv);
    QApplication::setApplicationName(QStringLiteral("Tessaly"));
    QApplication::setDesktopFileName(QStringLiteral("tessaly"));  // the desktop entry: icon, grouping
    // Qt sets the C library's locale from the environment; every number the editor reads or
    // writes uses '.', whatever the desktop's language.
    std::setlocale(LC_NUMERIC, "C");
    QStringList arguments;
    for (int k = 1; k < argc; ++k) arguments << QString::fromLocal8Bit(argv[k]);
    tessaly::QtPrompter prompter;
    return tessaly::run_tessaly(arguments, prompter);
}
