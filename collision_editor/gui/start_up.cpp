#include "gui/start_up.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>

#include "core/batch_commands.h"
#include "core/command_line.h"
#include "core/zoro_document.h"
#include "gui/ambrel_dialog.h"

namespace ambrel {
namespace {

bool IsSet(const char* name) { return !qEnvironmentVariableIsEmpty(name); }

QtMessageHandler previous_handler = nullptr;

// Qt ends a program that finds no usable display with a fatal message and an abort; while the
// application is being made, that message becomes one line and exit code 1 instead. Other
// messages go on as before.
void NoDisplayHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (previous_handler) previous_handler(type, context, message);
        return;
    }
    const QString first_line = message.section('\n', 0, 0);
    std::fprintf(stderr, "ambrel: no display is available: %s\n", first_line.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(kExitFailure);
}

}  // namespace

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
    if (!QCoreApplication::instance()) {
        if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY") && !IsSet("QT_QPA_PLATFORM")) {
            err << "ambrel: no display is available (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset); "
                   "--info and --set work without one\n";
            return kExitFailure;
        }
        previous_handler = qInstallMessageHandler(NoDisplayHandler);
        application.emplace(qt_argc, qt_argv);
        qInstallMessageHandler(previous_handler);
    }
    // The desktop entry's name, from which desktops take the window's icon and grouping.
    QGuiApplication::setDesktopFileName(QStringLiteral("ambrel"));
    AmbrelDialog dialog(std::move(*loaded.document), prompter);
    show_dialog(dialog);
    return kExitOk;
}

}  // namespace ambrel
