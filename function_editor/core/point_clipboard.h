// Points as plain text, for the Clipboard and for export: one point per line, world x and y
// separated by a tab (what spreadsheets paste as two columns), numbers written in the
// shortest form that reads back exactly and always with '.' as the decimal point.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/function_data.h"
#include "core/transform_bar.h"
#include "core/view_geometry.h"

namespace tessaly {

// The world positions of the selected points, in order; empty when none is selected.
std::string selected_points_text(const CFunctionData& function);

// Reads lines of two numbers separated by a tab, a comma, a semicolon or blanks; blank lines
// and a first line that holds letters and is not two finite numbers (a header) are skipped. False when another line does
// not hold exactly two finite numbers; `points` then is left empty.
bool parse_points_text(std::string_view text, std::vector<WorldPoint>& points);

// Clears the selection, then inserts each world point (through the inverse function
// transform) at its place in x, selected. Points whose local position is not finite are
// left out. Returns how many were inserted.
std::size_t paste_points_into(CFunctionData& function, const std::vector<WorldPoint>& points);

// The curve as the view of that client size draws it: "x,y" and one line per pixel column
// of the plot with the column's world x and the curve's world y. Only the header without a
// curve (fewer than 2 points, or a camera or function transform that cannot be drawn).
std::string curve_csv_text(const CFunctionData& function, const ClientRect& client);

std::string shortest_number(double value);

}  // namespace tessaly
