// Ambrel's start-up, from the words of its command line to its exit code. The program's main()
// only hands over; tests call RunAmbrel themselves.
#pragma once

#include <functional>
#include <iosfwd>
#include <span>
#include <string>

namespace ambrel {

class AmbrelDialog;
class Prompter;

// Shows the dialog modally and returns once it has ended; the program passes one that calls
// exec().
using ShowDialog = std::function<void(AmbrelDialog& dialog)>;

// Runs Ambrel on `arguments`, the words after the program name, and returns the exit code:
//   --help                  the usage on `out`, exit 0
//   --info ... / --set ...  the batch commands, which need no display (RunBatchCommand)
//   anything else           the words joined again are the command line, and the command line
//                           is the path (PathFromCommandLine); an empty command line is the
//                           empty path. A path that cannot be read ends at once, silently, with
//                           exit code 0; else the dialog is shown and the exit code is 0.
//                           Without a display (none of DISPLAY, WAYLAND_DISPLAY and
//                           QT_QPA_PLATFORM set, or Qt finding none it can use) one line on
//                           `err` says so and the exit code is 1.
// A QApplication, with `program_name` as its only argument, is made for the dialog when none
// exists yet; Qt never sees the path's words, so none is taken for one of its options.
int RunAmbrel(std::span<const std::string> arguments, const char* program_name, Prompter& prompter,
              std::ostream& out, std::ostream& err, const ShowDialog& show_dialog);

}  // namespace ambrel
