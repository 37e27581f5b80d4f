// The commands of kelvane2-cli, the archive manager's command-line twin: a thin shell over
// the archive library. Each command is one row of the table in cli_commands.cpp; a new
// command adds a row and a handler.
//
// Exit codes: 0 success; 1 failure (one line on standard error: the library's own message, or the
// command's when it refuses before the library is called); 2 wrong usage (with a usage line).
#pragma once

#include "archive_manager/cli_args.h"

#include <span>
#include <string>
#include <vector>

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct CliCommand {
    const char* name;
    const char* usage;                   // the arguments after the name, for the usage line
    std::vector<const char*> options;    // allowed options, without "--"
    std::size_t min_positionals;
    std::size_t max_positionals;         // SIZE_MAX: no limit
    int (*run)(const CliArgs& args);
};

std::span<const CliCommand> CliCommands();

// Runs the command line `args` (without the program name) and returns the exit code.
int RunCli(std::span<const std::string> args);
