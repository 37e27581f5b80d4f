// tessaly-cli render: the editor's view of a function file as a PNG or PDF, drawn by the same
// code as the window (gui/view_painter.h), without a display.
#pragma once

#include "cli/tessaly_cli.h"

namespace tessaly {

// Needs a QGuiApplication (the fonts); cli/main.cpp makes one on the offscreen platform.
int render_view_file(const RenderRequest& request, std::ostream& err);

}  // namespace tessaly
