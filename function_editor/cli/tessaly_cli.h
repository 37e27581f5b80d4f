// tessaly-cli: function files from the command line.
//
//   tessaly-cli new FILE.func                 write a new default function (refuses to
//                                             overwrite an existing file)
//   tessaly-cli info FILE.func                print the flag, titles, transforms and points
//   tessaly-cli sample FILE.func X...         world Y of the curve at each world X
//   tessaly-cli bake FILE.func --from A --to B --count N [--csv]
//                                             N evenly spaced world X from A to B inclusive,
//                                             as "x,y" lines (a header line with --csv)
//
// Exit status: 0 success, 1 failure (one line on `err` naming the file and the problem),
// 2 wrong usage (the usage text on `err`).
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace tessaly {

// `args` excludes the program name.
int run_tessaly_cli(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace tessaly
