// dravex-export: see host/export_command.h.
#include <QApplication>

#include <cstdlib>
#include <iostream>
#include <new>
#include <memory>
#include <string_view>

#include "host/export_command.h"

namespace {

// Dialogs need a screen the user can see: a display server, and a Qt platform that draws on it.
bool HasDisplay() {
    // An offscreen or minimal Qt platform draws on no screen, so either counts as no display
    // whatever DISPLAY says.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && (std::string_view(platform).starts_with("offscreen") ||
                     std::string_view(platform).starts_with("minimal")))
        return false;
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        // A variable counts only when set to a non-empty value.
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Help is recognised only as the sole argument; among others "--help" reaches the parser,
    // which refuses it as an unknown option.
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << kExportUsage;
        return kExitClean;
    }
    std::string error;
    const auto command = ParseExportCommand(arguments, error);
    if (!command) {
        std::cerr << "dravex-export: " << error << "\n" << kExportUsage;
        return kExitUsage;
    }
    // Dialogs are possible only for a scene export without --batch; --check sets batch itself.
    const bool interactive = !command->plugin_info && !command->batch && HasDisplay();
    std::unique_ptr<QApplication> application;
    // The QApplication exists only for interactive runs, is made before the export starts, and
    // lives until main returns.
    if (interactive) application = std::make_unique<QApplication>(argc, argv);
    try {
        return RunExportCommand(*command, argv[0], interactive, std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        // --plugin-info runs have no scene, so the scene prefix is left out for them.
        std::cerr << "dravex-export: " << (command->scene.empty() ? "" : command->scene + ": ")
                  << "out of memory; nothing was exported\n";
        return kExitFailed;
    } catch (const std::exception& failure) {
        std::cerr << "dravex-export: " << failure.what() << "\n";
        return kExitFailed;
    }
}
