// The folder of the toolchain's fixed log files ("dbg.txt", the exporter's logs).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// $VELMAR_LOG_DIR when set and not empty, else ${XDG_STATE_HOME:-$HOME/.local/state}/velmar-games,
// else (no HOME either) this user's private temporary folder (common/user_folders.h). The
// environment is read at each call; a relative value is taken against the folder that was
// current when the program started (common/user_folders.h), never the current one.
// The folder is created when missing. Nothing, with one line naming the folder and the reason
// in `error`, when it cannot be created or the private temporary folder is refused.
std::optional<std::filesystem::path> LogFolder(std::string& error);

// The same for callers that open files in it and report failures themselves: a folder that
// cannot be created is still returned (opening in it fails); empty when the private temporary
// folder is refused, so callers check empty() before using it.
std::filesystem::path LogFolder();
