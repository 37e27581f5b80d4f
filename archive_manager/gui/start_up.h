// Kelvane2's start-up, from the words of its command line to its exit code. main() only hands
// over; tests call RunKelvane2 themselves.
#pragma once

#include <functional>
#include <span>
#include <string>

namespace kelvane2 {

class MainWindow;
class Prompter;

// Shows the window and runs until it is closed; returns the exit code. The program passes one
// that calls show() and QApplication::exec().
using RunWindow = std::function<int(MainWindow& window)>;

// Reads the extract folder and the recent list, makes the window, opens the archive the
// command line names (ArchiveFromCommandLine) before the window shows, then hands the window
// to `run`. A QApplication, with `program_name` as its only argument, is made when none exists
// yet; Qt never sees the path's words. A fatal error before the window runs shows its message
// and gives exit code 1. `prompter` null: real dialogs.
int RunKelvane2(std::span<const std::string> arguments, const char* program_name, Prompter* prompter,
                const RunWindow& run);

}  // namespace kelvane2
