// The plot view's geometry without any window: where the plot lies in the client area, how
// pixels map to world and effective coordinates, the grid with its labels, the point squares,
// the curve's one point per pixel column, and the arithmetic of the mouse gestures.
//
// Layout: a margin of 150 pixels at the left (Y labels and title) and at the bottom (X labels
// and title); none at the top or right. W and H are the plot's width and height; a plot
// narrower or lower than 10 pixels draws nothing and takes no gesture.
//
// Mapping: the camera (centre cX, cY; half-extent hX, hY) gives kx = W/2 / hX pixels per
// world unit (ky = -H/2 / hY: world Y grows upwards) and offsets ox = W/2 - kx cX,
// oy = H/2 - ky cY, so world X lies at plot-relative pixel ox + kx X. The function transform
// folded in gives the same for effective coordinates (points and curve).
//
// Damaged numbers: a camera whose half-extent is 0, negative or not finite, or whose centre
// is not finite, has no mapping (world_mapping() gives nothing): the view then draws its
// background, titles and frame only. A function scale of 0 or a non-finite function
// transform draws the grid but neither points nor curve. No loop here depends on a number
// being sensible: every grid loop is bounded by the plot's size.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/curve.h"
#include "core/editor_settings.h"
#include "core/function_data.h"
#include "core/operations.h"
#include "core/transform_bar.h"

namespace tessaly {

// The client rectangle of a view, right and bottom exclusive.
struct ClientRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

inline constexpr int kPlotMargin = 150;
inline constexpr int kMinimumPlotSize = 10;

struct PlotArea {
    int left = 0, top = 0, right = 0, bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    // Whether anything is drawn and gestures act (W and H at least 10).
    bool usable() const { return width() >= kMinimumPlotSize && height() >= kMinimumPlotSize; }
};
PlotArea plot_area(const ClientRect& client);

// Plot-relative pixel = offset + scale x value, one per axis.
struct AxisMapping {
    double scale = 1.0, offset = 0.0;
    double to_pixel(double value) const { return offset + scale * value; }
};
struct ViewMapping {
    AxisMapping x, y;
};

// Whether the camera can be shown: finite centre, finite positive half-extents.
bool camera_usable(const PlaneTransform& camera);
// World coordinates to plot-relative pixels; nothing when the camera is not usable.
std::optional<ViewMapping> world_mapping(const PlotArea& plot, const PlaneTransform& camera);
// Effective coordinates to plot-relative pixels: the world mapping with the function
// transform folded in. Nothing when the result is not finite or a scale is 0.
std::optional<ViewMapping> effective_mapping(const ViewMapping& world, const PlaneTransform& function_transform);

// A client pixel in world coordinates, with the given camera (the inverse of the mapping).
WorldPoint client_to_world(const PlotArea& plot, const PlaneTransform& camera, double px, double py);

// ---------------------------------------------------------------------------------------
// Grid

// The smallest grid step for an axis: a fifteenth of the half-extent when the plot is more
// than 150 pixels long on that axis, else 10 pixels' worth.
double minimum_grid_step(double half_extent, int pixels);
// The grid step: from 1, times 10 until at least `minimum`, then down by 10 and by halves
// while that stays above it. Nothing when `minimum` is not finite and positive, or the step
// would not be finite.
std::optional<double> grid_step(double minimum);

// A label's text: the value with round-off residues removed, as "%g" writes it with '.'.
std::string grid_label_text(double value);

struct TextSize {
    int width = 0, height = 0;
};
using MeasureText = std::function<TextSize(std::string_view text)>;

struct GridLabel {
    std::string text;
    int left = 0, top = 0;
};

// One grid line in client pixels. A vertical line sits at x = `at` and runs from y = `from`
// up to `to`, `to` itself excluded (as a pen's line-to leaves its end pixel); a horizontal
// one at y = `at` from x = `from` up to `to`.
struct GridLine {
    int at = 0, from = 0, to = 0;
    bool major = false;  // solid grey; minor lines are dotted light grey
    std::optional<GridLabel> label;
};

struct Grid {
    std::vector<GridLine> vertical;    // left to right
    std::vector<GridLine> horizontal;  // top to bottom
};

// The grid of a usable plot; empty when the camera is not usable or no step can be found.
Grid layout_grid(const PlotArea& plot, const PlaneTransform& camera, const MeasureText& measure);

// Where the axis titles go (left, top in client pixels).
struct TitlePlacement {
    int x_left, x_top, y_left, y_top;
};
TitlePlacement place_axis_titles(const ClientRect& client, const PlotArea& plot, TextSize x_title,
                                 TextSize y_title);

// ---------------------------------------------------------------------------------------
// Points and curve

// A point drawn at client pixel (x, y): an unselected one as the outline of the square
// x-2..x+2 (right and bottom exclusive), a selected one filled x-3..x+3.
struct PointSquare {
    int x = 0, y = 0;
    bool selected = false;
    friend bool operator==(const PointSquare&, const PointSquare&) = default;
};

// Whether a point at plot-relative pixel (sx, sy) is drawn: within 6 pixels of the plot.
bool point_visible(double sx, double sy, int width, int height);

// The squares of the visible points in drawing order. With `only_last_of_equal`, a square
// that is drawn again identically later is left out: the picture is the same pixel for
// pixel, since the later square covers it exactly, but a million points shrink to the few
// thousand squares that can be told apart.
std::vector<PointSquare> point_squares(const CFunctionData& function, const PlotArea& plot,
                                       const ViewMapping& effective, bool only_last_of_equal = true);

// The curve: one client y per pixel column (column c at client x = plot left + c), or
// nothing where the value is not a number (the line breaks there). Values above or below
// the plot are held 2 pixels outside it. Empty with fewer than 2 points.
inline constexpr int kNoCurvePoint = std::numeric_limits<int>::min();
std::vector<int> curve_columns(const CFunctionData& function, const PlotArea& plot, const ViewMapping& effective);
// The same with a sampler made by CurveSampler::create_prepared() for that function, which a
// caller may keep while the points, the selection transform and the spline flag stay.
std::vector<int> curve_columns(const CurveSampler& sampler, const PlotArea& plot, const ViewMapping& effective);
// The same by evaluating each column with a scan from the first point: the plain way,
// kept to check curve_columns() against and to measure it.
std::vector<int> curve_columns_by_scan(const CFunctionData& function, const PlotArea& plot,
                                       const ViewMapping& effective);

// ---------------------------------------------------------------------------------------
// Gestures

// Whether an AddPoint click adds anything: at least 1 pixel right of the plot's left edge and
// above its bottom edge, in a usable plot.
bool add_point_click_accepted(const PlotArea& plot, int x, int y);

// The world delta of a Translate drag by (dx, dy) pixels, with the current camera; the axis
// zeroes the other component.
WorldPoint drag_translation(const PlotArea& plot, const PlaneTransform& camera, int dx, int dy, OperationAxis axis);

// The factors of a Scale drag: 2 dx / W + 1 and -2 dy / H + 1, each at least 0.1; the axis
// sets the other factor to 1.
struct ScaleFactors {
    double x = 1.0, y = 1.0;
};
ScaleFactors drag_scale_factors(const PlotArea& plot, int dx, int dy, OperationAxis axis);
// The centre of a Scale drag: the origin, the snapshot's camera centre, or the button-down
// point in world coordinates with the snapshot's camera.
WorldPoint drag_scale_centre(ScaleCenter centre, const PlotArea& plot, const PlaneTransform& snapshot_camera,
                             int down_x, int down_y);

// A rubber band in client pixels (any two corners) as an ordered world rectangle.
WorldRect rubber_band_rect(const PlotArea& plot, const PlaneTransform& camera, int x0, int y0, int x1, int y1);

// The cursor resource of a gesture: 149 AddPoint; 1008 SelectPoints; Translate 1030 (X),
// 1031 (Y), 141 (XY); Scale 1028 (X), 1029 (Y), 144 (XY).
int gesture_cursor(Operation operation, OperationAxis axis);

// Whether every number of the three transforms is finite: a gesture or a typed value whose
// result fails this is refused.
bool transforms_finite(const CFunctionData& function);

}  // namespace tessaly
