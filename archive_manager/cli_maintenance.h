// The maintenance commands of kelvane2-cli, rows of the command table in cli_commands.cpp:
//
//   kelvane2-cli delete ARCHIVE NAME...   rebuild the archive without the named members
//   kelvane2-cli verify ARCHIVE           check the archive for damage and print a summary
//
// Member names may use `/` for the archive's `\`; letter case is ignored. Exit codes as for
// every command: 0 success, 1 failure or damage (a line naming the file and the problem on
// standard error), 2 wrong usage.
#pragma once

#include "archive_manager/cli_args.h"

// delete: nothing is rewritten when a name is not a member (each one is named on standard
// error). Compressed members stay compressed.
int RunDelete(const CliArgs& args);

// verify: one summary line on standard output
//   "<PAK path>: <n> members, <c> compressed, <p> PAK bytes, <u> used by no member, <verdict>"
// where the verdict is "no damage" or "<d> problems", each problem on its own line on standard
// error before it.
int RunVerify(const CliArgs& args);
