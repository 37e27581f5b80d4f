// tessaly-cli: the command-line twin of the function editor (see cli/tessaly_cli.h).
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/tessaly_cli.h"

#ifdef TESSALY_CLI_RENDER
#include <QGuiApplication>
#include <memory>

#include "cli/render_command.h"
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    tessaly::RenderCommand render;
#ifdef TESSALY_CLI_RENDER
    std::unique_ptr<QGuiApplication> application;
    render = [&](const tessaly::RenderRequest& request, std::ostream& err) {
        // Drawing needs no display: the offscreen platform has the same fonts.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt's notes about the environment (no runtime folder, ...) are not the command's output.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << message.toStdString() << "\n";
        });
        int qt_argc = 1;
        char* qt_argv[] = {argv[0], nullptr};
        application = std::make_unique<QGuiApplication>(qt_argc, qt_argv);
        return tessaly::render_view_file(request, err);
    };
#endif
    int status = 1;
    try {
        status = tessaly::run_tessaly_cli(args, std::cout, std::cerr, render);
    } catch (const std::bad_alloc&) {
        // Printed without allocating. A file is only ever written whole, by renaming.
        std::fprintf(stderr, "tessaly-cli: %s: out of memory; the command did not finish\n",
                     args.size() > 1 ? args[1].c_str() : "");
        return 1;
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "tessaly-cli: cannot write the output\n";
        return 1;
    }
    return status;
}
