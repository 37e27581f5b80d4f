/*
 * Turns a client rectangle and the document's transforms into everything the plot view draws or
 * measures, with no window involved. plot_area() fixes the plot, world_mapping() turns the camera
 * into a per-axis pixel mapping, and effective_mapping() folds the function transform into it.
 * layout_grid() picks a step per axis through minimum_grid_step() and grid_step(), then lays the
 * lines out with lay_out_lines(). point_squares() and the curve_columns() family draw through the
 * effective mapping, and the gesture helpers invert the camera mapping for mouse input. No
 * function keeps state between calls; the grid's label spacing lives only inside a single layout
 * call.
 */
#include "core/view_geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/curve.h"

namespace tessaly {
namespace {

// Rejects NaN, infinities, zero and negatives in one test, which is what half-extents and grid
// spacings need.
bool finite_positive(double value) { return std::isfinite(value) && value > 0; }

// Truncation towards zero of a value already known to lie within a few plot sizes.
int truncated(double value) { return static_cast<int>(value); }

// Where a run of evenly spaced grid lines starts: at `position` (plot-relative pixels), unless
// round-off in huge coordinates put it more than one spacing before the plot; then it is
// moved forward by whole spacings (and the value with it), so no line is wasted off the plot.
void skip_to_plot(double& position, double& value, double spacing, double step) {
    if (position >= -spacing) return;
    // Example: position -100 and spacing 30 skip 3 spacings, so the position becomes -10 and the
    // value moves by 3 steps.
    const double skipped = std::floor(-position / spacing);
    position += skipped * spacing;
    value += skipped * step;
}

bool is_major(double value, double step) { return std::fmod(std::round(value / step), 2.0) == 0; }

// Grid lines are at least about 5 pixels apart; this bounds every loop even when round-off in
// extreme coordinates would bring them closer.
int line_limit(int pixels) { return pixels + 2; }

// One run of evenly spaced lines across a plot `length` pixels long: the first at `value`
// (plot-relative pixel `position`), then every `spacing` pixels, the value moving by `step`
// each time (negative for the horizontal lines, which go down in value). `place` sets the
// line's pixels and, on a major line, its label.
template <typename Place>
std::vector<GridLine> lay_out_lines(double value, double position, double spacing, double step, int length,
                                    Place place) {
    std::vector<GridLine> lines;
    // A non-finite start or a spacing that is not finite and positive gives no lines, rather than
    // a loop on a meaningless value.
    if (!std::isfinite(position) || !finite_positive(spacing)) return lines;
    skip_to_plot(position, value, spacing, step);
    // Both tests bound the loop: the plot length, and a count cap for when round-off makes spacing
    // tiny.
    for (int count = 0; position < length && count < line_limit(length); ++count) {
        GridLine line;
        line.major = is_major(value, step);
        place(line, truncated(position), value);
        lines.push_back(std::move(line));
        position += spacing;
        value += step;
    }
    return lines;
}

std::vector<GridLine> vertical_lines(const PlotArea& plot, const AxisMapping& x, double step,
                                     const MeasureText& measure) {
    // The world X at plot-relative pixel 0 is to_pixel inverted. The first line is the next
    // multiple of step: 2.3 with step 1 gives 3, and 2.0 gives 3, while -2.3 gives -2 and -2.0
    // gives -2.
    const double left_value = -x.offset / x.scale;
    const double first = (std::trunc(left_value / step) + (left_value >= 0 ? 1 : 0)) * step;
    // Starting at plot.left means even the first label must begin more than 5 pixels inside the
    // plot.
    int previous_label_right = plot.left;
    return lay_out_lines(first, x.to_pixel(first), x.scale * step, step, plot.width(),
                         [&](GridLine& line, int position, double value) {
                             line.at = plot.left + position;
                             line.from = plot.top;
                             line.to = plot.bottom;
                             if (!line.major) return;
                             std::string text = grid_label_text(value);
                             const TextSize size = measure(text);
                             const int left = line.at - size.width / 2;
                             const int right = left + size.width;
                             // A label is kept only with more than 5 pixels of clearance from the
                             // previous kept label and from the plot's right edge. Otherwise the
                             // major line stays unlabelled and keeps its full length. A labelled
                             // line gets a 5-pixel tick below the plot.
                             if (left - previous_label_right > 5 && right + 5 < plot.right) {
                                 line.label = GridLabel{std::move(text), left, plot.bottom + 8};
                                 line.to = plot.bottom + 5;
                                 previous_label_right = right;
                             }
                         });
}

std::vector<GridLine> horizontal_lines(const PlotArea& plot, const AxisMapping& y, double step,
                                       const MeasureText& measure) {
    const double top_value = -y.offset / y.scale;
    // The top value is the world Y at the plot's top. Its multiple is at or below it: 2.3 gives 2
    // and -2.3 gives -3. Because y.scale is negative, -y.scale*step is a positive pixel spacing
    // while the value falls by step per line.
    const double first = (std::trunc(top_value / step) - (top_value < 0 ? 1 : 0)) * step;
    int previous_label_bottom = plot.top;
    return lay_out_lines(first, y.to_pixel(first), -y.scale * step, -step, plot.height(),
                         [&](GridLine& line, int position, double value) {
                             line.at = plot.top + position;
                             line.from = plot.left;
                             line.to = plot.right;
                             if (!line.major) return;
                             std::string text = grid_label_text(value);
                             const TextSize size = measure(text);
                             const int top = line.at - size.height / 2;
                             const int bottom = top + size.height;
                             // The label is centred vertically on its line and set 8 pixels left
                             // of the plot. The line then starts 5 pixels outside the plot as a
                             // tick.
                             if (top - previous_label_bottom > 5 && bottom + 5 < plot.bottom) {
                                 line.label = GridLabel{std::move(text), plot.left - size.width - 8, top};
                                 line.from = plot.left - 5;
                                 previous_label_bottom = bottom;
                             }
                         });
}

// A set of square positions, one bit each, over the area where visible points can lie.
class SquareSet {
public:
    // The area is padded 7 pixels on every side, 15 columns and rows in all. That covers every
    // truncated position point_visible() lets through (-6 to W+6). Each position holds two bits,
    // unselected and selected, and the word count is rounded up.
    SquareSet(const PlotArea& plot)
        : left_(plot.left - 7), top_(plot.top - 7), columns_(plot.width() + 15),
          bits_((static_cast<std::size_t>(columns_) * (plot.height() + 15) * 2 + 63) / 64) {}
    // Adds the square; false when it was there already.
    bool insert(const PointSquare& square) {
        // Example: 100 columns and a selected square 3 columns right and 2 rows below the origin
        // give (2*100+3)*2+1 = 407, which is bit 23 of word 6.
        const std::size_t index =
            (static_cast<std::size_t>(square.y - top_) * columns_ + static_cast<std::size_t>(square.x - left_)) * 2 +
            (square.selected ? 1 : 0);
        std::uint64_t& word = bits_[index / 64];
        const std::uint64_t bit = std::uint64_t{1} << (index % 64);
        const bool fresh = (word & bit) == 0;
        word |= bit;
        return fresh;
    }

private:
    int left_, top_, columns_;
    std::vector<std::uint64_t> bits_;
};

}  // namespace

// Example: client 0,0,800,600 gives a plot from x 150 to 800 and y 0 to 450, so W is 650 and H is
// 450.
PlotArea plot_area(const ClientRect& client) {
    return {client.left + kPlotMargin, client.top, client.right, client.bottom - kPlotMargin};
}

bool camera_usable(const PlaneTransform& camera) {
    return std::isfinite(camera.translate_x) && std::isfinite(camera.translate_y) && finite_positive(camera.scale_x) &&
           finite_positive(camera.scale_y);
}

std::optional<ViewMapping> world_mapping(const PlotArea& plot, const PlaneTransform& camera) {
    if (!camera_usable(camera)) return std::nullopt;
    const double w = plot.width(), h = plot.height();
    ViewMapping m;
    // Example: W 650, hX 2 and cX 1 give kx 162.5 and ox 162.5, so world X 1 lands at pixel 325,
    // the plot's centre.
    m.x.scale = (w * 0.5) / camera.scale_x;
    m.y.scale = (h * -0.5) / camera.scale_y;
    m.x.offset = w * 0.5 - m.x.scale * camera.translate_x;
    m.y.offset = h * 0.5 - m.y.scale * camera.translate_y;
    // Re-checked after the arithmetic because a usable camera can still overflow: a tiny
    // half-extent can give an infinite scale, and a huge one can underflow to 0.
    const bool finite = std::isfinite(m.x.scale) && std::isfinite(m.y.scale) && std::isfinite(m.x.offset) &&
                        std::isfinite(m.y.offset) && m.x.scale != 0 && m.y.scale != 0;
    if (!finite) return std::nullopt;
    return m;
}

std::optional<ViewMapping> effective_mapping(const ViewMapping& world, const PlaneTransform& f) {
    ViewMapping m;
    // Composes the two mappings: pixel = world.offset + world.scale*(f.scale*v + f.translate).
    m.x.scale = world.x.scale * f.scale_x;
    m.x.offset = world.x.scale * f.translate_x + world.x.offset;
    m.y.scale = world.y.scale * f.scale_y;
    m.y.offset = world.y.scale * f.translate_y + world.y.offset;
    const bool finite = std::isfinite(m.x.scale) && std::isfinite(m.y.scale) && std::isfinite(m.x.offset) &&
                        std::isfinite(m.y.offset) && m.x.scale != 0 && m.y.scale != 0;
    if (!finite) return std::nullopt;
    return m;
}

WorldPoint client_to_world(const PlotArea& plot, const PlaneTransform& camera, double px, double py) {
    // Each pixel is normalised to -1..1 across the plot and then scaled by the half-extent around
    // the centre. Y is measured up from the bottom, so the plot's centre maps to the camera
    // centre.
    return {((px - plot.left) * 2 / plot.width() - 1) * camera.scale_x + camera.translate_x,
            ((plot.bottom - py) * 2 / plot.height() - 1) * camera.scale_y + camera.translate_y};
}

double minimum_grid_step(double half_extent, int pixels) {
    // The first branch is a fifteenth of the half-extent: half-extent 3 gives 0.2. For a plot of
    // 100 pixels it is 10/100 of the half-extent, 0.3.
    return pixels > kPlotMargin ? half_extent * 0.06666666666666667 : 10.0 / pixels * half_extent;
}

std::optional<double> grid_step(double minimum) {
    if (!finite_positive(minimum)) return std::nullopt;
    double step = 1;
    while (step < minimum) step *= 10;
    if (!std::isfinite(step)) return std::nullopt;
    while (step / 10 > minimum) step /= 10;
    while (step / 2 > minimum) step /= 2;
    return step;
}

std::string grid_label_text(double value) {
    // Near 1e8 a double's spacing is about 1.5e-8, so this round trip turns 0.30000000000000004
    // into 0.3. It also turns tiny residues, including negative ones, into a plain 0.
    const double cleaned = value + 100000000 - 100000000;
    char buffer[64];
    // to_chars ignores the locale, so '.' is always the decimal point. Six significant digits in
    // general form fit easily in 64 bytes.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, cleaned, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

Grid layout_grid(const PlotArea& plot, const PlaneTransform& camera, const MeasureText& measure) {
    Grid grid;
    if (!plot.usable()) return grid;
    std::optional<ViewMapping> mapping = world_mapping(plot, camera);
    if (!mapping) return grid;
    // The axes are laid out independently, so one axis failing to find a step still leaves the
    // other's lines.
    if (auto step = grid_step(minimum_grid_step(camera.scale_x, plot.width())))
        grid.vertical = vertical_lines(plot, mapping->x, *step, measure);
    if (auto step = grid_step(minimum_grid_step(camera.scale_y, plot.height())))
        grid.horizontal = horizontal_lines(plot, mapping->y, *step, measure);
    return grid;
}

TitlePlacement place_axis_titles(const ClientRect& client, const PlotArea& plot, TextSize x_title, TextSize) {
    // The X title is centred under the plot, four title heights below it. The Y title sits 8
    // pixels from the client's left, its top at the plot's vertical middle; its size does not
    // affect its place.
    return {(plot.right - x_title.width + plot.left) / 2, plot.bottom + 4 * x_title.height, client.left + 8,
            (plot.top + plot.bottom) / 2};
}

bool point_visible(double sx, double sy, int width, int height) {
    // The test is in plot-relative pixels, accepting -6 through W+6 on x and -6 through H+6 on y.
    return sx >= -6 && sx - width <= 6 && sy >= -6 && sy - height <= 6;
}

std::vector<PointSquare> point_squares(const CFunctionData& function, const PlotArea& plot,
                                       const ViewMapping& effective, bool only_last_of_equal) {
    std::vector<PointSquare> squares;
    const int width = plot.width(), height = plot.height();
    const PlaneTransform& s = function.selection_transform;
    auto square_of = [&](const FunctionPoint& point) -> std::optional<PointSquare> {
        const bool selected = point.is_selected();
        // Only selected points pass through the selection transform; both kinds then go through
        // the effective mapping.
        const double x = selected ? s.apply_x(point.x) : point.x;
        const double y = selected ? s.apply_y(point.y) : point.y;
        const double sx = effective.x.to_pixel(x), sy = effective.y.to_pixel(y);
        if (!point_visible(sx, sy, width, height)) return std::nullopt;
        return PointSquare{plot.left + truncated(sx), plot.top + truncated(sy), selected};
    };
    if (!only_last_of_equal) {
        function.points.for_each([&](const FunctionPoint& point) {
            if (auto square = square_of(point)) squares.push_back(*square);
        });
        return squares;
    }
    // From the last point back, a square is kept only the first time it is met: its last
    // drawing, which covers every earlier one.
    SquareSet seen(plot);
    // Walking backwards, the first time a square is met is its last drawing. The selected bit is
    // part of the key, so a selected and an unselected square at one pixel both stay.
    function.points.for_each_reverse([&](const FunctionPoint& point) {
        auto square = square_of(point);
        if (square && seen.insert(*square)) squares.push_back(*square);
    });
    // Restores front-to-back drawing order after the reverse walk.
    std::reverse(squares.begin(), squares.end());
    return squares;
}

namespace {

template <typename Evaluate>
std::vector<int> columns_with(const PlotArea& plot, const ViewMapping& effective, Evaluate evaluate) {
    const int width = plot.width(), height = plot.height();
    // A negative width gives an empty vector instead of a huge size_t.
    std::vector<int> ys(static_cast<std::size_t>(std::max(width, 0)));
    const double inverse = 1 / effective.x.scale;
    for (int c = 0; c < width; ++c) {
        // Inverts to_pixel for the column, using a reciprocal computed once.
        const double x = (c - effective.x.offset) * inverse;
        double sy = evaluate(x) * effective.y.scale + effective.y.offset;
        // NaN fails both comparisons and so reaches the NaN test. Infinities are clamped like any
        // far value: with height 450, a value of 1000 becomes 452.
        if (sy < 0) sy = -2;
        if (sy > height) sy = height + 2;
        ys[c] = std::isnan(sy) ? kNoCurvePoint : plot.top + truncated(sy);
    }
    return ys;
}

}  // namespace

std::vector<int> curve_columns(const CFunctionData& function, const PlotArea& plot, const ViewMapping& effective) {
    std::optional<CurveSampler> sampler = CurveSampler::create_prepared(function);
    if (!sampler) return {};
    return curve_columns(*sampler, plot, effective);
}

std::vector<int> curve_columns(const CurveSampler& sampler, const PlotArea& plot, const ViewMapping& effective) {
    return columns_with(plot, effective, [&](double x) { return sampler(x); });
}

std::vector<int> curve_columns_by_scan(const CFunctionData& function, const PlotArea& plot,
                                       const ViewMapping& effective) {
    if (function.count() < 2) return {};
    // Works on a copy so prepare_spline() leaves the caller's function untouched.
    CFunctionData prepared = function;
    if (prepared.uses_spline()) prepare_spline(prepared);
    return columns_with(plot, effective, [&](double x) {
        return *(prepared.uses_spline() ? evaluate_spline(prepared, x) : evaluate_linear(prepared, x));
    });
}

bool add_point_click_accepted(const PlotArea& plot, int x, int y) {
    // Only the left and bottom edges are tested: x must be at least plot.left+1 and y at most
    // plot.bottom-1.
    return plot.usable() && x - plot.left >= 1 && plot.bottom - y >= 1;
}

WorldPoint drag_translation(const PlotArea& plot, const PlaneTransform& camera, int dx, int dy, OperationAxis axis) {
    // Pixels times world units per pixel (2*half-extent/W). Example: W 650, hX 3.25 and dx 100
    // give 1.0. dy is negated because screen Y grows downwards.
    WorldPoint delta{(2.0 * dx / plot.width()) * camera.scale_x, (-2.0 * dy / plot.height()) * camera.scale_y};
    if (axis == OperationAxis::X) delta.y = 0;
    if (axis == OperationAxis::Y) delta.x = 0;
    return delta;
}

ScaleFactors drag_scale_factors(const PlotArea& plot, int dx, int dy, OperationAxis axis) {
    // A drag of W/2 right gives factor 2, and W/2 left gives 0, which is raised to 0.1. This keeps
    // every factor positive, so a scale never reaches 0 or turns negative.
    ScaleFactors f{2.0 * dx / plot.width() + 1, -2.0 * dy / plot.height() + 1};
    f.x = std::max(f.x, 0.1);
    f.y = std::max(f.y, 0.1);
    if (axis == OperationAxis::X) f.y = 1;
    if (axis == OperationAxis::Y) f.x = 1;
    return f;
}

WorldPoint drag_scale_centre(ScaleCenter centre, const PlotArea& plot, const PlaneTransform& camera, int down_x,
                             int down_y) {
    switch (centre) {
        case ScaleCenter::Origin: return {0, 0};
        case ScaleCenter::CameraCenter: return {camera.translate_x, camera.translate_y};
        case ScaleCenter::Cursor: break;
    }
    // Equivalent to client_to_world() with Y measured from the top, but it always uses the
    // snapshot camera passed in.
    return {((down_x - plot.left) * 2.0 / plot.width() - 1) * camera.scale_x + camera.translate_x,
            (1 - (down_y - plot.top) * 2.0 / plot.height()) * camera.scale_y + camera.translate_y};
}

WorldRect rubber_band_rect(const PlotArea& plot, const PlaneTransform& camera, int x0, int y0, int x1, int y1) {
    // The corners become plot-relative and ordered, so the pixel bottom gives the smaller world Y.
    double left = x0 - plot.left, right = x1 - plot.left;
    double top = y0 - plot.top, bottom = y1 - plot.top;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const double w = plot.width(), h = plot.height();
    auto world_x = [&](double x) { return (2 * x / w - 1) * camera.scale_x + camera.translate_x; };
    auto world_y = [&](double y) { return (1 - 2 * y / h) * camera.scale_y + camera.translate_y; };
    // The x range and then the y range, each low to high.
    return {world_x(left), world_x(right), world_y(bottom), world_y(top)};
}

int gesture_cursor(Operation operation, OperationAxis axis) {
    switch (operation) {
        case Operation::AddPoint: return 149;
        case Operation::SelectPoints: return 1008;
        case Operation::Translate: return axis == OperationAxis::X ? 1030 : axis == OperationAxis::Y ? 1031 : 141;
        case Operation::Scale: return axis == OperationAxis::X ? 1028 : axis == OperationAxis::Y ? 1029 : 144;
    }
    // Reached only for a value outside the enumerators, and it falls back to the AddPoint cursor.
    return 149;
}

bool transforms_finite(const CFunctionData& function) {
    // A scale of 0 passes here because only finiteness is tested.
    for (const PlaneTransform* t : {&function.function_transform, &function.camera, &function.selection_transform})
        if (!std::isfinite(t->translate_x) || !std::isfinite(t->translate_y) || !std::isfinite(t->scale_x) ||
            !std::isfinite(t->scale_y))
            return false;
    return true;
}

}  // namespace tessaly
