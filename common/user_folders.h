// Where the toolchain's per-user files go when the environment names folders loosely.
//
// Programs change their current folder all the time (Log itself does), so a relative folder
// from the environment is taken against the folder that was current when the program started,
// captured while the program loads, never against the one current at the call.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The current folder at program start; empty when it could not be read then.
const std::filesystem::path& StartFolder();

// `path` unchanged when absolute, else taken against StartFolder() (against the current
// folder only when the start folder is unknown).
std::filesystem::path FromStartFolder(const std::filesystem::path& path);

// "<system temporary folder>/velmar-games-<uid>", this user's own folder for when HOME is not
// set. Created with mode 0700 when missing. Refused, with the reason in `error`, when it cannot
// be created, or is not a folder (a symbolic link is refused too), belongs to another user, or
// can be written by others: anyone could have planted files or links in it.
std::optional<std::filesystem::path> PrivateTempFolder(std::string& error);
