// Ambrel without a window:
//   ambrel --info FILE.zoro              prints the information text, then the eight values
//   ambrel --set KEY=VALUE... FILE.zoro  rewrites the physical block as Save does
// Keys: mass, inertia-x, inertia-y, inertia-z, restitution, com-x, com-y, com-z. Values not
// named keep their exact bits.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace ambrel {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // one line on the error stream names the file and problem
inline constexpr int kExitUsage = 2;

// True when the arguments (after the program name) start with --info or --set.
bool IsBatchCommand(std::span<const std::string> arguments);

// Runs a batch command and returns the exit code. Never needs a display.
//   --info on a damaged file prints what was read, the damage, and exits 1.
//   --set on a file whose physical block is intact works even if later sections are damaged
//   (with a warning line), exactly as the dialog's Save.
int RunBatchCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

// The usage text, one line per form, ending with a newline.
std::string BatchUsage();

}  // namespace ambrel
