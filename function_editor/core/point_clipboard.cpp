/*
 * Turns the selected points into tab-separated world coordinates, reads such text back into world
 * points, inserts them into a function, and samples the drawn curve once per pixel column as CSV.
 * Copying sends each effective position through the function transform, and pasting inverts it, so
 * pasted text lands where it was copied from. parse_points_text produces the finite world points
 * that paste_points_into then inserts.
 */
#include "core/point_clipboard.h"

#include <charconv>
#include <cmath>

#include "core/curve.h"
#include "core/operations.h"

namespace tessaly {

// std::to_chars without a format writes the shortest text that reads back to the same double and
// never uses the locale, so '.' is always the decimal point; 64 characters hold any double.
std::string shortest_number(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string selected_points_text(const CFunctionData& function) {
    std::string text;
    const PlaneTransform& f = function.function_transform;
    function.points.for_each([&](const FunctionPoint& point) {
        if (!point.is_selected()) return;
        // The effective position is the local one after the selection transform; the function
        // transform then takes it to world, which is what the view shows.
        text += shortest_number(f.apply_x(function.effective_x(point))) + "\t" +
                shortest_number(f.apply_y(function.effective_y(point))) + "\n";
    });
    return text;
}

namespace {

// '\r' counts as a separator so lines ending in CRLF parse; '\n' never reaches here because the
// caller splits lines on it.
bool is_separator(char c) { return c == '\t' || c == ',' || c == ';' || c == ' ' || c == '\r'; }

// Exactly two finite numbers on the line.
bool parse_line(std::string_view line, WorldPoint& point) {
    double values[2];
    int count = 0;
    std::size_t at = 0;
    while (true) {
        while (at < line.size() && is_separator(line[at])) ++at;
        if (at == line.size()) break;
        // A third number on the line fails the line, so "1,2,3" is refused.
        if (count == 2) return false;
        const char* first = line.data() + at;
        // from_chars does not accept a leading '+', so it is stepped over: "+1.5" reads as 1.5.
        if (*first == '+') ++first;
        auto result = std::from_chars(first, line.data() + line.size(), values[count]);
        // from_chars accepts "inf" and "nan", so the finiteness check is what refuses them; a
        // value out of double range fails through ec.
        if (result.ec != std::errc() || !std::isfinite(values[count])) return false;
        at = static_cast<std::size_t>(result.ptr - line.data());
        // A number must end at a separator or the line's end: "1.5x" fails.
        if (at < line.size() && !is_separator(line[at])) return false;
        ++count;
    }
    if (count != 2) return false;
    point = {values[0], values[1]};
    return true;
}

}  // namespace

bool parse_points_text(std::string_view text, std::vector<WorldPoint>& points) {
    points.clear();
    bool first_line = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without '\n' is still read, and the loop then stops on the empty view.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Blank lines are skipped before first_line is cleared, so the header may follow blank
        // lines.
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        WorldPoint point;
        if (parse_line(line, point)) {
            points.push_back(point);
        } else if (!first_line || line.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") ==
                                      std::string_view::npos) {
            points.clear();
            return false;
        }
        first_line = false;
    }
    return true;
}

std::size_t paste_points_into(CFunctionData& function, const std::vector<WorldPoint>& points) {
    clear_selection(function);
    std::size_t inserted = 0;
    for (const WorldPoint& world : points) {
        FunctionPoint point;
        // Pasted text is in world units; the inverse function transform gives the local position
        // stored in the point.
        point.x = function.function_transform.invert_x(world.x);
        point.y = function.function_transform.invert_y(world.y);
        point.selected = 1;
        // Non-finite points are skipped and not counted in the returned number.
        if (!std::isfinite(point.x) || !std::isfinite(point.y)) continue;
        std::size_t k = 0;
        while (k < function.count() && function.effective_x(k) < point.x) ++k;
        function.points.insert(k, point);
        ++inserted;
    }
    return inserted;
}

std::string curve_csv_text(const CFunctionData& function, const ClientRect& client) {
    std::string text = "x,y\n";
    const PlotArea plot = plot_area(client);
    if (!plot.usable()) return text;
    auto world = world_mapping(plot, function.camera);
    if (!world) return text;
    auto effective = effective_mapping(*world, function.function_transform);
    auto sampler = CurveSampler::create_prepared(function);
    if (!effective || !sampler) return text;
    const PlaneTransform& f = function.function_transform;
    // Inverts the pixel mapping column = x * scale + offset; with offset 10 and scale 2, column 14
    // samples local x 2.
    const double inverse = 1 / effective->x.scale;
    for (int c = 0; c < plot.width(); ++c) {
        const double x = (c - effective->x.offset) * inverse;
        // Both the sampled x and the curve's y go through the function transform, so the file
        // holds world values.
        text += shortest_number(f.apply_x(x)) + "," + shortest_number(f.apply_y((*sampler)(x))) + "\n";
    }
    return text;
}

}  // namespace tessaly
