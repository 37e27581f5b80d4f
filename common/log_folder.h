// The folder of the toolchain's fixed log files ("dbg.txt", the exporter's logs).
#pragma once

#include <filesystem>

// $VELMAR_LOG_DIR when set and not empty, else ${XDG_STATE_HOME:-$HOME/.local/state}/velmar-games,
// else (no HOME either) <system temporary folder>/velmar-games. The folder is created on each
// call when missing; a folder that cannot be created is still returned, and the caller's open
// or change of directory reports the problem.
std::filesystem::path LogFolder();
