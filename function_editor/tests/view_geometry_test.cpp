/*
 * Checks the pure arithmetic behind the function view, with no drawing: a ClientRect becomes a
 * PlotArea, a camera (PlaneTransform) over that plot gives the world mapping, and a function
 * transform on top of it gives the effective mapping that points and the curve use. The grid tests
 * go from grid_step and minimum_grid_step to layout_grid's lines and labels, measured with a
 * fixed-width text function. The point, curve, click, drag, rubber-band and cursor tests each take
 * a plot and mappings built the same way. A mapping's to_pixel counts pixels from the plot's
 * top-left corner, while grid lines, labels, point squares and click or drag positions are client
 * pixels.
 */
#include "core/view_geometry.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "test_support.h"

namespace tessaly {
namespace {

using testing::make_function;
using testing::P;

// The tests below expect cameras, transforms, grid_step and point_visible to refuse these rather
// than give a mapping, a step or a visible point.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A client area whose plot is 300 x 300 pixels at (150, 0).
const ClientRect kClient{0, 0, 450, 450};

// Every character 6 pixels wide, 10 high.
TextSize FixedWidth(std::string_view text) { return {static_cast<int>(text.size()) * 6, 10}; }

// The arguments are the camera's centre and its half-extents: Camera(2, -1, 4, 0.5) shows x from
// -2 to 6 and y from -1.5 to -0.5.
PlaneTransform Camera(double cx, double cy, double hx, double hy) { return {cx, cy, hx, hy}; }

TEST(ViewGeometry, PlotAreaAndMappingsFollowTheCamera) {
    // A 450 x 450 client gives a 300 x 300 plot from column 150 and row 0, leaving the left 150
    // columns and the bottom 150 rows outside it.
    const PlotArea plot = plot_area(kClient);
    EXPECT_EQ(plot.left, 150);
    EXPECT_EQ(plot.top, 0);
    EXPECT_EQ(plot.width(), 300);
    EXPECT_EQ(plot.height(), 300);

    auto world = world_mapping(plot, Camera(2, -1, 4, 0.5));
    ASSERT_TRUE(world);
    // x.scale is 300 pixels over 2 × 4 units, 37.5; y.scale is -300 / (2 × 0.5) = -300, negative
    // because rows grow downwards while y grows upwards.
    EXPECT_DOUBLE_EQ(world->x.scale, 37.5);
    EXPECT_DOUBLE_EQ(world->y.scale, -300);
    // to_pixel counts from the plot's corner, so the centre maps to 150, half of 300, and not to
    // client column 300.
    EXPECT_DOUBLE_EQ(world->x.to_pixel(2), 150);    // the centre is the middle of the plot
    EXPECT_DOUBLE_EQ(world->y.to_pixel(-1), 150);
    EXPECT_DOUBLE_EQ(world->x.to_pixel(-2), 0);     // centre - half-extent is the left edge
    EXPECT_DOUBLE_EQ(world->y.to_pixel(-0.5), 0);   // centre + half-extent is the top edge

    // The inverse: a client pixel back to the world point it shows.
    const WorldPoint corner = client_to_world(plot, Camera(2, -1, 4, 0.5), plot.left, plot.bottom);
    // client_to_world takes client pixels: (plot.left, plot.bottom) = (150, 300) is the
    // bottom-left corner, x = 2 - 4 = -2 and y = -1 - 0.5 = -1.5.
    EXPECT_DOUBLE_EQ(corner.x, -2);
    EXPECT_DOUBLE_EQ(corner.y, -1.5);

    // Effective coordinates go through the function transform first.
    auto effective = effective_mapping(*world, PlaneTransform{1, -1, 2, 3});
    ASSERT_TRUE(effective);
    for (double x : {-3.0, 0.0, 0.25, 7.0}) {
        // PlaneTransform{1, -1, 2, 3} turns x into 2x + 1 and y into 3y - 1, so the effective
        // pixel of a value is the world pixel of its transformed value.
        EXPECT_DOUBLE_EQ(effective->x.to_pixel(x), world->x.to_pixel(2 * x + 1));
        EXPECT_DOUBLE_EQ(effective->y.to_pixel(x), world->y.to_pixel(3 * x - 1));
    }
}

TEST(ViewGeometry, UnusableCamerasAndTransformsHaveNoMapping) {
    const PlotArea plot = plot_area(kClient);
    // Each camera has a zero, negative, NaN or infinite half-extent or a non-finite centre, and
    // all three calls must then agree that nothing can be shown.
    for (const PlaneTransform& camera : {Camera(0, 0, 0, 1), Camera(0, 0, 1, -1), Camera(0, 0, kNaN, 1),
                                         Camera(0, 0, 1, kInf), Camera(kNaN, 0, 1, 1), Camera(0, -kInf, 1, 1)}) {
        SCOPED_TRACE(camera.scale_x);
        EXPECT_FALSE(camera_usable(camera));
        EXPECT_FALSE(world_mapping(plot, camera));
        EXPECT_TRUE(layout_grid(plot, camera, FixedWidth).vertical.empty());
    }
    auto world = world_mapping(plot, Camera(0, 0, 1, 1));
    // With a usable camera the function transform is checked on its own: a zero x scale or a NaN x
    // offset gives no effective mapping.
    EXPECT_FALSE(effective_mapping(*world, PlaneTransform{0, 0, 0, 1}));
    EXPECT_FALSE(effective_mapping(*world, PlaneTransform{kNaN, 0, 1, 1}));
}

TEST(ViewGeometry, GridStep) {
    const struct {
        double minimum, step;
    } cases[] = {
        {1.0 / 15, 0.1}, {0.3, 0.5}, {0.2, 0.25}, {7, 10}, {12, 12.5}, {1, 1}, {0.001, 0.00125},  // a tenth of 0.01 is not above 0.001: halved from 0.01
        {1e-300, 1e-300},
    };
    // The expected steps are a power of ten halved up to three times, stopping before the result
    // drops below the minimum: for 12, 100 → 50 → 25 → 12.5, since 6.25 would be too small; 0.3
    // stops at 0.5 because 0.25 is below it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minimum);
        auto step = grid_step(c.minimum);
        ASSERT_TRUE(step);
        EXPECT_GE(*step, c.minimum);
        EXPECT_NEAR(*step, c.step, c.step * 1e-9);
    }
    // Zero, negative and non-finite minimums have no step, and neither has 1.5e308, whose next
    // power of ten, 1e309, is beyond a double's range.
    for (double bad : {0.0, -1.0, kNaN, kInf, 1.5e308}) EXPECT_FALSE(grid_step(bad)) << bad;

    // The results fit 20 pixels' worth from 151 pixels up and 10 pixels' worth below: 3 × 20 / 300
    // = 0.2, 3 × 10 / 150 = 0.2 and 3 × 10 / 100 = 0.3.
    EXPECT_DOUBLE_EQ(minimum_grid_step(3, 300), 0.2);
    EXPECT_DOUBLE_EQ(minimum_grid_step(3, 150), 0.2);  // 10 pixels' worth below 151 pixels
    EXPECT_DOUBLE_EQ(minimum_grid_step(3, 100), 0.3);
}

TEST(ViewGeometry, DefaultCameraGridOnASquarePlot) {
    const PlotArea plot = plot_area(kClient);
    const Grid grid = layout_grid(plot, Camera(0, 0, 1, 1), FixedWidth);

    // Step 0.1 = 15 pixels from -1 (the left edge) to 0.9; 1 itself is the right edge, outside.
    ASSERT_EQ(grid.vertical.size(), 20u);
    // Lines are in client columns at 150 pixels per unit: value -1 + 0.1k sits at 150 + 15k, and
    // the even k, the multiples of 0.2, are the major lines.
    for (std::size_t k = 0; k < grid.vertical.size(); ++k) {
        SCOPED_TRACE(k);
        const GridLine& line = grid.vertical[k];
        EXPECT_EQ(line.at, 150 + 15 * static_cast<int>(k));
        EXPECT_EQ(line.major, k % 2 == 0);  // solid every 0.2, dotted between
        EXPECT_EQ(line.from, 0);
        if (!line.major) {
            EXPECT_FALSE(line.label);
        }
        // A labelled line runs 5 pixels past the plot's bottom row 300 as a tick; every other line
        // stops at 300.
        EXPECT_EQ(line.to, line.label ? 305 : 300);
    }
    // -1 would start at the plot's left edge itself; -0.8 is the first label, centred.
    EXPECT_FALSE(grid.vertical[0].label);
    ASSERT_TRUE(grid.vertical[2].label);
    EXPECT_EQ(grid.vertical[2].label->text, "-0.8");
    // "-0.8" is 4 characters × 6 = 24 pixels wide and centred on column 180, and its top is 8
    // pixels below the plot's bottom.
    EXPECT_EQ(grid.vertical[2].label->left, 180 - 12);
    EXPECT_EQ(grid.vertical[2].label->top, 308);
    ASSERT_TRUE(grid.vertical[10].label);
    EXPECT_EQ(grid.vertical[10].label->text, "0");  // no round-off residue such as 1.38778e-16

    // Horizontal lines from the top (value 1) downwards.
    ASSERT_EQ(grid.horizontal.size(), 20u);
    // Rows also step by 15 pixels: value 1 is at row 0 and value 0.5, five lines down, at row 75.
    EXPECT_EQ(grid.horizontal[0].at, 0);
    EXPECT_EQ(grid.horizontal[5].at, 75);
    EXPECT_FALSE(grid.horizontal[0].label);  // it would reach above the plot's top + 5
    ASSERT_TRUE(grid.horizontal[2].label);
    EXPECT_EQ(grid.horizontal[2].label->text, "0.8");
    // "0.8" is 18 pixels wide and ends 8 pixels left of the plot; its 10-pixel height is centred
    // on row 30, hence top 25.
    EXPECT_EQ(grid.horizontal[2].label->left, 150 - 18 - 8);
    EXPECT_EQ(grid.horizontal[2].label->top, 30 - 5);
    // Like the vertical ticks, a labelled horizontal line starts 5 pixels outside the plot, at
    // 145; unlabelled ones start at the plot's left edge, and both run to the client's right edge.
    EXPECT_EQ(grid.horizontal[2].from, 145);
    EXPECT_EQ(grid.horizontal[2].to, 450);
    EXPECT_EQ(grid.horizontal[1].from, 150);
}

TEST(ViewGeometry, CrowdedLabelsAreSkipped) {
    // Wide labels: every other major label would touch its neighbour.
    auto wide = [](std::string_view) { return TextSize{50, 10}; };
    const Grid grid = layout_grid(plot_area(kClient), Camera(0, 0, 1, 1), wide);
    int previous_right = 150;
    int labels = 0;
    // Major lines are 30 pixels apart and labels 50 wide, so only every other major label fits;
    // previous_right starts at the plot's left edge, so the first label must also clear it by more
    // than 5 pixels.
    for (const GridLine& line : grid.vertical) {
        if (!line.label) continue;
        ++labels;
        EXPECT_GT(line.label->left - previous_right, 5);
        EXPECT_LT(line.label->left + 50 + 5, 450);
        previous_right = line.label->left + 50;
    }
    EXPECT_EQ(labels, 4);  // -0.6, -0.2, 0.2, 0.6: 60 pixels apart
}

TEST(ViewGeometry, ExtremeCamerasEndTheGridLoops) {
    const PlotArea plot = plot_area(kClient);
    // At a centre of 1e300 a step near 1e-300 is far below the gap between neighbouring doubles,
    // so adding it leaves the value unchanged; the bounds only check that layout_grid still stops
    // and keeps its vertical lines near the plot.
    for (const PlaneTransform& camera :
         {Camera(1e300, -1e300, 1e-300, 1e-300), Camera(0, 0, 1e300, 1e300), Camera(1e15, 1e15, 1e-5, 1e-5),
          Camera(0, 0, 1e-320, 1e-320)}) {
        SCOPED_TRACE(camera.translate_x);
        const Grid grid = layout_grid(plot, camera, FixedWidth);
        EXPECT_LE(grid.vertical.size(), 302u);
        EXPECT_LE(grid.horizontal.size(), 302u);
        for (const GridLine& line : grid.vertical) {
            EXPECT_GE(line.at, plot.left - 300);
            EXPECT_LT(line.at, plot.right);
        }
    }
}

TEST(ViewGeometry, NothingInAPlotBelowTenPixels) {
    const ClientRect narrow{0, 0, 159, 400};  // W = 9
    // 159 - 150 = 9 columns is too narrow: no grid and no added point; 160 columns give the 10
    // needed.
    EXPECT_FALSE(plot_area(narrow).usable());
    EXPECT_TRUE(layout_grid(plot_area(narrow), Camera(0, 0, 1, 1), FixedWidth).vertical.empty());
    EXPECT_FALSE(add_point_click_accepted(plot_area(narrow), 155, 100));
    EXPECT_TRUE(plot_area(ClientRect{0, 0, 160, 160}).usable());
}

TEST(ViewGeometry, TitlesPlacement) {
    const TitlePlacement t = place_axis_titles(kClient, plot_area(kClient), {40, 10}, {40, 10});
    // The x title is centred between the plot's left and the client's right, (150 + 450 - 40) / 2
    // = 280, 40 rows below the plot's bottom; the y title sits at column 8, row 150.
    EXPECT_EQ(t.x_left, (450 - 40 + 150) / 2);
    EXPECT_EQ(t.x_top, 300 + 40);
    EXPECT_EQ(t.y_left, 8);
    EXPECT_EQ(t.y_top, 150);
}

TEST(ViewGeometry, PointSquaresNearTheEdgeAndSelected) {
    const PlotArea plot = plot_area(kClient);
    // (1.04, 1.04) lands at client (456, -6), 6 pixels past the right and top, and is still drawn;
    // (0.5, -1.05) is 7.5 pixels below the plot and is dropped.
    CFunctionData f = make_function({{-1.04, 0}, {-1.0467, 0}, {0, 0, true}, {1.04, 1.04}, {0.5, -1.04}, {0.5, -1.05}});
    // The selection transform moves only selected points, here by 0.1 in x and 0.2 in y: (0, 0) is
    // drawn at (0.1, 0.2), client (315, 120), flagged selected.
    f.selection_transform = {0.1, 0.2, 1, 1};
    auto effective = effective_mapping(*world_mapping(plot, f.camera), f.function_transform);
    const std::vector<PointSquare> squares = point_squares(f, plot, *effective);
    // -1.04 is 6 pixels left of the plot: still drawn; -1.0467 is 7 pixels: not drawn.
    const std::vector<PointSquare> expected = {
        {150 - 6, 150, false}, {150 + 165, 150 - 30, true}, {150 + 306, -6, false}, {150 + 225, 300 + 6, false}};
    EXPECT_EQ(squares, expected);

    // point_visible works in plot pixels against the plot's size and lets a point lie up to 6
    // pixels outside any edge; NaN or infinite coordinates are not visible.
    EXPECT_TRUE(point_visible(-6, 306, 300, 300));
    EXPECT_FALSE(point_visible(-6.01, 0, 300, 300));
    EXPECT_FALSE(point_visible(kNaN, 0, 300, 300));
    EXPECT_FALSE(point_visible(0, kInf, 300, 300));
}

TEST(ViewGeometry, RepeatedSquaresKeepOnlyTheLastDrawing) {
    const PlotArea plot = plot_area(kClient);
    // Three points on one pixel with a different one between: the first is drawn over later.
    CFunctionData f = make_function({{0, 0}, {0.001, 0, true}, {0.002, 0}, {0.5, 0.5}, {0.5001, 0.5}});
    auto effective = effective_mapping(*world_mapping(plot, f.camera), f.function_transform);
    // With the last argument false every point gives a square, all five here.
    const std::vector<PointSquare> all = point_squares(f, plot, *effective, false);
    ASSERT_EQ(all.size(), 5u);
    const std::vector<PointSquare> kept = point_squares(f, plot, *effective, true);
    // all[0] equals all[2] and all[3] equals all[4], so only the later of each pair is kept;
    // all[1] is selected, differs from both squares on its pixel and stays, and the drawing order
    // is kept.
    const std::vector<PointSquare> expected = {all[1], all[2], all[4]};
    EXPECT_EQ(kept, expected);
}

TEST(ViewGeometry, CurveColumnsMatchTheScanAndClampOutsideThePlot) {
    const PlotArea plot = plot_area(ClientRect{0, 0, 350, 250});  // 200 x 100
    std::mt19937 random(7);
    std::uniform_real_distribution<double> step(0.01, 0.3), value(-1.5, 1.5);
    CFunctionData f;
    double x = -1.2;
    for (int i = 0; i < 40; ++i) {
        FunctionPoint p;
        p.x = x += step(random);
        p.y = value(random);
        p.selected = i % 3 == 0;
        f.points.push_back(p);
    }
    f.selection_transform = {0.001, 0.1, 1, 1};
    for (std::uint8_t spline : {0, 1}) {
        f.spline_interpolation = spline;
        // x is taken as 0.5x + 0.1 before the world mapping, so the plot's columns cover a
        // different stretch of the points than the camera alone would.
        auto effective = effective_mapping(*world_mapping(plot, f.camera), PlaneTransform{0.1, 0, 0.5, 1});
        const std::vector<int> fast = curve_columns(f, plot, *effective);
        // The fast computation must match the plain column-by-column scan for straight and spline
        // curves alike; there is one row per plot column, clamped to at most 2 beyond either edge,
        // -2 to 102 on this 100-row plot.
        EXPECT_EQ(fast, curve_columns_by_scan(f, plot, *effective));
        ASSERT_EQ(fast.size(), 200u);
        for (int y : fast) {
            EXPECT_GE(y, -2);
            EXPECT_LE(y, 102);
        }
    }
    EXPECT_EQ(f.points[5].second_derivative, 0);  // drawing leaves the function untouched

    // Two points (0, 0) and (1, 1) on the default camera: the diagonal.
    CFunctionData line = make_function({{0, 0}, {1, 1}});
    const PlotArea square = plot_area(kClient);
    auto effective = effective_mapping(*world_mapping(square, line.camera), line.function_transform);
    const std::vector<int> ys = curve_columns(line, square, *effective);
    // Column 150 is x = 0, drawn at row 150, and column 225 is x = 0.5, at row 75; the straight
    // line continues past (0, 0) to the left edge.
    EXPECT_EQ(ys[150], 150);
    EXPECT_EQ(ys[225], 75);
    EXPECT_EQ(ys[0], 300);  // y = -1 at the left edge: the bottom edge, not yet outside
    // A single point gives no curve at all.
    EXPECT_EQ(make_function({{0, 0}}).count() < 2, curve_columns(make_function({{0, 0}}), square, *effective).empty());
}

TEST(ViewGeometry, CurveBreaksWhereItIsNotANumber) {
    const PlotArea plot = plot_area(kClient);
    CFunctionData f = make_function({{-0.6, 0}, {-0.3, 0}, {0, kNaN}, {0.3, 0}, {0.6, 0}});
    auto effective = effective_mapping(*world_mapping(plot, f.camera), f.function_transform);
    const std::vector<int> ys = curve_columns(f, plot, *effective);
    // Columns outside the points' x range, such as 10 (x ≈ -0.93) and 290 (x ≈ 0.93), still get
    // row 150, while column 140 (x ≈ -0.07), on the stretch next to the NaN point, gets
    // kNoCurvePoint.
    EXPECT_EQ(ys[10], 150);
    EXPECT_EQ(ys[100], 150);            // x = -1/3
    EXPECT_EQ(ys[140], kNoCurvePoint);  // next to the point whose y is not a number
    EXPECT_EQ(ys[290], 150);
}

TEST(ViewGeometry, AddPointClicksOnTheEdgesAddNothing) {
    const PlotArea plot = plot_area(kClient);
    EXPECT_FALSE(add_point_click_accepted(plot, 150, 100));  // the plot's left edge column
    EXPECT_TRUE(add_point_click_accepted(plot, 151, 100));
    EXPECT_FALSE(add_point_click_accepted(plot, 200, 300));  // its bottom row
    EXPECT_TRUE(add_point_click_accepted(plot, 200, 299));
}

TEST(ViewGeometry, DragArithmetic) {
    const PlotArea plot = plot_area(kClient);
    const PlaneTransform camera = Camera(5, 5, 2, 4);
    // The camera shows 4 units in x and 8 in y over 300 pixels: 30 pixels right is 30 / 75 = 0.4,
    // and 15 pixels up is 15 / 37.5 = 0.4 upwards, the pixel sign flipped.
    const WorldPoint t = drag_translation(plot, camera, 30, -15, OperationAxis::XY);
    EXPECT_DOUBLE_EQ(t.x, 0.4);
    EXPECT_DOUBLE_EQ(t.y, 0.4);
    // Restricting the drag to one axis zeroes the other component.
    EXPECT_EQ(drag_translation(plot, camera, 30, -15, OperationAxis::X).y, 0);
    EXPECT_EQ(drag_translation(plot, camera, 30, -15, OperationAxis::Y).x, 0);

    // The expected factors fit one plus the drag over 150 pixels, half the plot, with upward drags
    // growing y: 1 + 150/150 = 2 and 1 + 75/150 = 1.5.
    const ScaleFactors grow = drag_scale_factors(plot, 150, -75, OperationAxis::XY);
    EXPECT_DOUBLE_EQ(grow.x, 2);
    EXPECT_DOUBLE_EQ(grow.y, 1.5);
    const ScaleFactors far_left = drag_scale_factors(plot, -1000, 1000, OperationAxis::XY);
    // Drags far left or far down bottom out at 0.1 instead of reaching zero or below.
    EXPECT_EQ(far_left.x, 0.1);
    EXPECT_EQ(far_left.y, 0.1);
    // The axis left out of the drag keeps factor 1.
    EXPECT_EQ(drag_scale_factors(plot, 150, -75, OperationAxis::X).y, 1);
    EXPECT_EQ(drag_scale_factors(plot, 150, -75, OperationAxis::Y).x, 1);

    // Origin and CameraCenter ignore where the cursor is.
    const WorldPoint origin = drag_scale_centre(ScaleCenter::Origin, plot, camera, 200, 100);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    const WorldPoint centre = drag_scale_centre(ScaleCenter::CameraCenter, plot, camera, 200, 100);
    EXPECT_EQ(centre.x, 5);
    EXPECT_EQ(centre.y, 5);
    const WorldPoint cursor = drag_scale_centre(ScaleCenter::Cursor, plot, camera, 225, 75);
    // The cursor (225, 75) is plot pixel (75, 75): x = 5 - 2 + 75/75 = 4 and y = 5 + 4 - 75/37.5 =
    // 7.
    EXPECT_DOUBLE_EQ(cursor.x, 4);
    EXPECT_DOUBLE_EQ(cursor.y, 7);
}

TEST(ViewGeometry, RubberBandInEitherDirection) {
    const PlotArea plot = plot_area(kClient);
    const PlaneTransform camera = Camera(0, 0, 1, 1);
    // Client (180, 30) is world (-0.8, 0.8) and (300, 150) is (0, 0); dragging either way gives x0
    // ≤ x1 and y0 ≤ y1.
    const WorldRect a = rubber_band_rect(plot, camera, 180, 30, 300, 150);
    const WorldRect b = rubber_band_rect(plot, camera, 300, 150, 180, 30);
    for (const WorldRect& r : {a, b}) {
        EXPECT_DOUBLE_EQ(r.x0, -0.8);
        EXPECT_DOUBLE_EQ(r.x1, 0);
        EXPECT_DOUBLE_EQ(r.y0, 0);
        EXPECT_DOUBLE_EQ(r.y1, 0.8);
    }
}

TEST(ViewGeometry, CursorPerGesture) {
    const struct {
        Operation operation;
        int x, y, xy;
    } cases[] = {{Operation::AddPoint, 149, 149, 149},
                 {Operation::SelectPoints, 1008, 1008, 1008},
                 {Operation::Translate, 1030, 1031, 141},
                 {Operation::Scale, 1028, 1029, 144}};
    // AddPoint and SelectPoints keep one cursor for every axis, while Translate and Scale use one
    // for X, another for Y and a third for XY.
    for (const auto& c : cases) {
        EXPECT_EQ(gesture_cursor(c.operation, OperationAxis::X), c.x);
        EXPECT_EQ(gesture_cursor(c.operation, OperationAxis::Y), c.y);
        EXPECT_EQ(gesture_cursor(c.operation, OperationAxis::XY), c.xy);
    }
}

}  // namespace
}  // namespace tessaly
