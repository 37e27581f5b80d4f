/*
 * Builds the GUI program's run around one ArchiveSession and one MainWindow on this function's
 * stack, so `run` must finish with the window before they are destroyed.
 */
#include "gui/start_up.h"

#include "common/error.h"
#include "core/archive_session.h"
#include "core/command_line.h"
#include "gui/main_window.h"
#include "gui/qt_prompter.h"

#include <QApplication>

#include <optional>

namespace kelvane2 {

int RunKelvane2(std::span<const std::string> arguments, const char* program_name, Prompter* prompter,
                const RunWindow& run) {
    // qt_argc and qt_argv are declared before `application` so they outlive it, since QApplication
    // keeps references to both.
    int qt_argc = 1;
    char* qt_argv[] = {const_cast<char*>(program_name), nullptr};
    std::optional<QApplication> application;
    if (!QCoreApplication::instance()) application.emplace(qt_argc, qt_argv);
    QApplication::setApplicationName("Kelvane2");
    QApplication::setDesktopFileName("kelvane2");

    QtPrompter qt_prompter;
    Prompter& dialogs = prompter ? *prompter : qt_prompter;
    try {
        ArchiveSession session(dialogs);
        session.LoadSettings();
        MainWindow window(session, dialogs);
        // Gives the fallback prompter's dialogs a parent window.
        qt_prompter.SetParent(&window);
        const std::string archive = ArchiveFromCommandLine(arguments);
        if (!archive.empty()) {
            session.LoadArchiveList(archive);
            window.Refresh();
        }
        const int code = run(window);
        // A window that reports failure turns any code from `run` into 1.
        return window.failed() ? 1 : code;
    } catch (const ErrorException& error) {
        dialogs.ShowMessage("Error", error.message(), MessageIcon::kWarning);
        return 1;
    }
}

}  // namespace kelvane2
