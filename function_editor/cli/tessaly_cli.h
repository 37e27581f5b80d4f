// tessaly-cli: function files from the command line.
//
//   tessaly-cli new FILE.func                 write a new default function (refuses to
//                                             overwrite an existing file)
//   tessaly-cli info FILE.func                print the flag, titles, transforms and points
//   tessaly-cli sample FILE.func X...         world Y of the curve at each world X
//   tessaly-cli bake FILE.func --from A --to B --count N [--csv]
//                                             N evenly spaced world X from A to B inclusive,
//                                             as "x,y" lines (a header line with --csv)
//   tessaly-cli render FILE.func OUT.png|OUT.pdf [--size WxH]
//                                             the editor's view of the function, drawn for a
//                                             client area of W x H pixels (800x600 when not
//                                             given); only where the program was built with
//                                             its drawing (RenderCommand)
//
// Exit status: 0 success, 1 failure (one line on `err` naming the file and the problem),
// 2 wrong usage (the usage text on `err`).
#pragma once

#include <functional>
#include <ostream>
#include <span>
#include <string>

namespace tessaly {

struct RenderRequest {
    std::string function_file, output_file;
    int width = 800, height = 600;
};
// Draws the view and writes the picture; returns the exit status, after one line on `err`
// naming the file and the problem on failure.
using RenderCommand = std::function<int(const RenderRequest& request, std::ostream& err)>;

// `args` excludes the program name. Without `render`, the render command is refused.
int run_tessaly_cli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                    const RenderCommand& render = {});

}  // namespace tessaly
