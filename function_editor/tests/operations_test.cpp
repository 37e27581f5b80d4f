/*
 * Checks the point and transform operations on CFunctionData and the transform bar's display and
 * entry of values. Each point stores local x and y. The selection transform moves selected points
 * to their effective position as scale times local plus translation, and the function transform
 * then maps effective positions to world, while the camera stays separate. Moves and scales of the
 * selection are clamped so that selected points never pass an unselected neighbour, keeping
 * effective x in order even under floating-point rounding. Several operations first bake the
 * selection transform into the points, and values typed into the bar go through the same clamping
 * as drags.
 */
#include "core/operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "core/transform_bar.h"
#include "test_support.h"

namespace tessaly {
namespace {

using testing::make_function;
using testing::P;

std::vector<double> effective_xs(const CFunctionData& f) {
    std::vector<double> xs;
    for (std::size_t i = 0; i < f.count(); ++i) xs.push_back(f.effective_x(i));
    return xs;
}

std::vector<bool> selection(const CFunctionData& f) {
    std::vector<bool> flags;
    // Selection flags are gathered in stored order through points.for_each.
    f.points.for_each([&](const FunctionPoint& p) { flags.push_back(p.is_selected()); });
    return flags;
}

// Points 0, 1, 2, 3 with 1 and 2 selected.
CFunctionData middle_pair_selected() { return make_function({{0, 0}, {1, 1, true}, {2, 4, true}, {3, 9}}); }

// The selection transform {0.5, -1, 2, 3} means translate (0.5, -1) and scale (2, 3). Selected
// point (1, 1) bakes to x 1 * 2 + 0.5 = 2.5 and y 1 * 3 - 1 = 2, while unselected points keep
// their values.
TEST(Operations, BakeSelectionKeepsEffectivePositions) {
    CFunctionData f = make_function({{0, 0}, {1, 1, true}, {4, 2}});
    f.selection_transform = {0.5, -1, 2, 3};
    bake_selection(f);
    EXPECT_EQ(f.selection_transform, PlaneTransform::identity());
    EXPECT_EQ(f.points[1].x, 2.5);
    EXPECT_EQ(f.points[1].y, 2);
    EXPECT_EQ(f.points[2].x, 4);
}

TEST(Operations, AddPointIsRefusedOnlyForAnEqualFloatX) {
    const CFunctionData f = make_function({{0, 0}, {0.1, 1}, {1, 2}});
    struct Case {
        double x;
        bool accepted;
    } cases[] = {
        {1, false},
        {1 + 1e-12, false},         // the same x as a 32-bit float
        {1 + 0x1p-20, true},        // close, but a different float
        {0, false},
        {-5, true},                 // left of the first point
        {7, true},                  // right of the last point
        {0.1, true},                // 0.1 is no float: its nearest float differs from the stored double
        {0.55, true},               // halfway between two points
        {static_cast<float>(0.1), true},
    };
    // The new x is rounded to float and compared with each point's effective x. 1 + 1e-12 becomes
    // the float 1 and is refused, while 1 + 2^-20 stays distinct because float steps near 1 are
    // 2^-23.
    for (const Case& c : cases) EXPECT_EQ(accepts_new_point(f, c.x), c.accepted) << c.x;
    // An empty function accepts any x.
    EXPECT_TRUE(accepts_new_point(CFunctionData{}, 0));
    // A point at NaN (a damaged file) compares false both ways; the search stays inside.
    const double nan = std::nan("");
    EXPECT_TRUE(accepts_new_point(make_function({{nan, 0}}), 1));

    CFunctionData moved = make_function({{0, 0}, {1, 1, true}});
    moved.selection_transform.translate_x = 2;  // the selected point is effectively at 3
    EXPECT_TRUE(accepts_new_point(moved, 1));
    // The comparison uses the effective x, so 1 is free and 3 is taken.
    EXPECT_FALSE(accepts_new_point(moved, 3));
}

TEST(Operations, InsertGoesBeforePointsOfEqualX) {
    CFunctionData f = make_function({{0, 0}, {1, 1}, {1, 2}, {2, 3}});
    // The new point goes at index 1, before both points at x 1, and starts unselected.
    insert_point(f, 1, 9);
    EXPECT_EQ(f.points[1].y, 9);
    EXPECT_EQ(f.points[1].selected, 0);
    insert_point(f, 5, 0);
    insert_point(f, -5, 0);
    // x below or above every point goes to the front or the back.
    EXPECT_EQ(effective_xs(f), (std::vector<double>{-5, 0, 1, 1, 1, 2, 5}));
    CFunctionData empty;
    insert_point(empty, 3, 4);
    EXPECT_EQ(empty.count(), 1u);
}

TEST(Operations, SelectionTranslationStopsAtUnselectedNeighbours) {
    const CFunctionData f = middle_pair_selected();
    // The selected points at 1 and 2 lie between unselected 0 and 3. The translation may reach 3 -
    // 2 = 1 to the right and 0 - 1 = -1 to the left, and anything inside that range passes
    // unchanged.
    EXPECT_EQ(clamp_selection_translation(f, 5), 1);
    EXPECT_EQ(clamp_selection_translation(f, -5), -1);
    EXPECT_EQ(clamp_selection_translation(f, 0.25), 0.25);

    CFunctionData all = f;
    select_all(all);
    EXPECT_EQ(clamp_selection_translation(all, 50), 50) << "selected neighbours impose nothing";

    // A gap that is no float: the point may reach its neighbour but never pass it.
    CFunctionData near = make_function({{0, 0, true}, {0.1, 1}});
    CFunctionData snapshot = near;
    // The arguments are world deltas; with an identity function transform they equal local ones.
    translate(near, snapshot, Target::Selection, 1, 0);
    EXPECT_LE(near.effective_x(0), near.effective_x(1));
    EXPECT_GT(near.effective_x(0), 0.0999999);
}

TEST(Operations, SelectionScaleStopsAtUnselectedNeighbours) {
    const CFunctionData f = middle_pair_selected();
    // About centre 1.5, the selected points sit 0.5 on each side and the neighbours 1.5, so growth
    // stops at 1.5 / 0.5 = 3. Shrinking is never bounded.
    EXPECT_EQ(clamp_selection_scale(f, 10, 1.5), 3);
    EXPECT_EQ(clamp_selection_scale(f, 0.01, 1.5), 0.01);

    // As a drag: both selected points land exactly on their neighbours.
    CFunctionData live = f;
    // The arguments are the x and y factors followed by the world centre (1.5, 0). Factor 10
    // clamps to 3, giving 1.5 - 1.5 = 0 and 1.5 + 1.5 = 3.
    scale(live, f, Target::Selection, 10, 1, 1.5, 0);
    EXPECT_EQ(effective_xs(live), (std::vector<double>{0, 0, 3, 3}));
    // About a centre between points 0 and 1, point 0 lies on the other side and imposes
    // nothing; growing stops just short of point 3 (the float bound rounds inwards).
    EXPECT_EQ(clamp_selection_scale(f, 0.2, 0.5), 0.2);
    const double grown = clamp_selection_scale(f, 4, 0.5);
    // From centre 0.5, point 2 is 1.5 away and point 3 is 2.5 away, so the bound is 2.5 / 1.5,
    // returned as a float.
    EXPECT_EQ(grown, static_cast<float>(2.5 / 1.5));
    // Applying the float bound must not carry point 2 past 3.
    EXPECT_LE(0.5 + grown * 1.5, 3.0);
}

// A selected point sitting on its neighbour, scaled about that very x: in real numbers it stays
// there, in double arithmetic the transform put it one unit in the last place past it.
TEST(Operations, SelectionScaleNeverPassesANeighbourByRounding) {
    CFunctionData snapshot = make_function({{-16, 0}, {3.3306690738754696e-16, 0, true}, {0.29360219594594594, 0}});
    snapshot.function_transform = {-1.0863281250000001, 0, 3.7000000000000002, 1};
    snapshot.selection_transform = {0.29360219594594561, 0, 1, 1};
    // The precondition is that the selected point already coincides with its right neighbour.
    ASSERT_EQ(snapshot.effective_x(1), snapshot.effective_x(2));
    CFunctionData live = snapshot;
    // The function transform maps the point's effective x close to world 0, the scale centre, so
    // exact arithmetic would barely move it. Only the order check matters.
    scale(live, snapshot, Target::Selection, 0.1, 1, 0, 0);
    EXPECT_LE(live.effective_x(1), live.effective_x(2));
    EXPECT_NEAR(live.selection_transform.translate_x, 0.29360219594594594, 1e-15);
}

// A selected point whose x is tiny beside the selection's translation (x 1e-17, moved by -1 to
// the left of its neighbour at 0): the bound reads it as -1 and would let it land 1e-17 past
// the neighbour, far more than a unit of the translation (found by fuzzing, at 2.7e-310 beside
// -2^-149).
TEST(Operations, SelectionMoveNeverPassesANeighbourByATinyX) {
    for (const auto& [x, translation] : {std::pair{1e-17, -1.0}, std::pair{0x0.0320000000464p-1022, -0x1p-149}}) {
        CFunctionData snapshot = make_function({{x, 0, true}, {0, 0}, {1, 0}});
        snapshot.selection_transform = {translation, 0, 1, 1};
        // The precondition is that the point starts left of or on its neighbour at 0.
        ASSERT_LE(snapshot.effective_x(0), snapshot.effective_x(1));
        CFunctionData moved = snapshot;
        // Both a move of 5 and a tenfold scale about world x -2 must be clamped at the neighbour,
        // despite the tiny stored x.
        translate(moved, snapshot, Target::Selection, 5, 0);
        EXPECT_LE(moved.effective_x(0), moved.effective_x(1)) << x;
        CFunctionData scaled = snapshot;
        scale(scaled, snapshot, Target::Selection, 10, 1, -2, 0);
        EXPECT_LE(scaled.effective_x(0), scaled.effective_x(1)) << x;
    }
}

TEST(Operations, TranslateAndScaleEachTarget) {
    CFunctionData snapshot = middle_pair_selected();
    snapshot.function_transform = {1, 2, 2, 4};
    snapshot.camera = {0, 0, 10, 10};
    CFunctionData live = snapshot;

    translate(live, snapshot, Target::Function, 3, -1);
    // A function or camera translation adds the world delta straight to its own translation.
    EXPECT_EQ(live.function_transform, (PlaneTransform{4, 1, 2, 4}));
    translate(live, snapshot, Target::Camera, 3, -1);
    EXPECT_EQ(live.camera, (PlaneTransform{3, -1, 10, 10}));
    live = snapshot;
    translate(live, snapshot, Target::Selection, 1, 8);  // local (0.5, 2)
    // For the selection, the world delta (1, 8) is divided by the function scale (2, 4) to give
    // local (0.5, 2).
    EXPECT_EQ(live.selection_transform, (PlaneTransform{0.5, 2, 1, 1}));

    live = snapshot;
    scale(live, snapshot, Target::Function, 2, 0.5, 1, 1);
    // Scaling about centre c gives new translation c + (t - c) * factor. x is 1 + (1 - 1) * 2 = 1,
    // y is 1 + (2 - 1) * 0.5 = 1.5, and the scales become 4 and 2.
    EXPECT_EQ(live.function_transform, (PlaneTransform{1, 1.5, 4, 2}));
    scale(live, snapshot, Target::Camera, 2, 0.5, 1, 1);
    // The camera gives -1 from 1 + (0 - 1) * 2, and 0.5 from 1 + (0 - 1) * 0.5.
    EXPECT_EQ(live.camera, (PlaneTransform{-1, 0.5, 20, 5}));
    // World centre (4, 2) is local (1.5, 0): the selection grows about it, clamped to 3 in x.
    live = snapshot;
    scale(live, snapshot, Target::Selection, 10, 2, 4, 2);
    // Factor 10 clamps to 3, and local centre 1.5 gives translation 1.5 + (0 - 1.5) * 3 = -3.
    EXPECT_EQ(live.selection_transform, (PlaneTransform{-3, 0, 3, 2}));
}

TEST(Operations, FitCamera) {
    CFunctionData f = make_function({{0, 0}, {3, 6}});
    fit_camera(f, Target::Camera);
    // The camera centres on the points' bounding box and scales by two thirds of each extent: x 0
    // to 3 gives 2, and y 0 to 6 gives 4.
    EXPECT_EQ(f.camera, (PlaneTransform{1.5, 3, 2, 4}));

    // Nothing changes without a width and a height spanned by at least two points.
    const PlaneTransform untouched{7, 7, 7, 7};
    struct Case {
        CFunctionData function;
        Target target;
    } cases[] = {
        {make_function({{1, 0}, {1, 6}}), Target::Function},
        {make_function({{0, 2}, {5, 2}}), Target::Camera},
        {make_function({{0, 0}}), Target::Camera},
        {make_function({{0, 0, true}, {3, 6}}), Target::Selection},
    };
    for (Case& c : cases) {
        c.function.camera = untouched;
        // The cases are zero width, zero height, one point, and a selection holding a single
        // point. None of them touches the camera.
        fit_camera(c.function, c.target);
        EXPECT_EQ(c.function.camera, untouched);
    }

    CFunctionData world = make_function({{0, 0}, {1, 1, true}, {2, 3, true}});
    world.function_transform = {10, 0, 2, 1};
    fit_camera(world, Target::Selection);  // world x 12..14, y 1..3
    // The world extents are 2 in x and 2 in y, centred at (13, 2), so both scales are 2 times the
    // double nearest two thirds.
    EXPECT_EQ(world.camera, (PlaneTransform{13, 2, 2 * 0.6666666666666666, 2 * 0.6666666666666666}));
}

TEST(Operations, FreezeTransformsKeepsWorldPositions) {
    CFunctionData f = make_function({{0, 0}, {1, 1, true}, {3, -2}});
    f.function_transform = {1, 0, 2, 1};
    f.selection_transform = {0.5, 1, 1, 2};
    f.camera = {5, 5, 5, 5};
    std::vector<std::pair<double, double>> world_before;
    for (std::size_t i = 0; i < f.count(); ++i)
        world_before.emplace_back(f.function_transform.apply_x(f.effective_x(i)), f.function_transform.apply_y(f.effective_y(i)));
    freeze_transforms(f);
    EXPECT_EQ(f.function_transform, PlaneTransform::identity());
    EXPECT_EQ(f.selection_transform, PlaneTransform::identity());
    EXPECT_EQ(f.camera, (PlaneTransform{5, 5, 5, 5}));
    // Freezing keeps the selection flags and the camera as they were.
    EXPECT_EQ(selection(f), (std::vector<bool>{false, true, false}));
    for (std::size_t i = 0; i < f.count(); ++i) {
        EXPECT_EQ(f.points[i].x, world_before[i].first);
        EXPECT_EQ(f.points[i].y, world_before[i].second);
    }
}

TEST(Operations, SelectInRectangleModes) {
    // Points 1 and 2 are inside (bounds included); 0 and 2 start selected.
    auto start = [] {
        CFunctionData f = make_function({{0, 0, true}, {1, 1}, {2, 2, true}, {3, 3}});
        f.function_transform = {0, 0, 2, 1};       // world x = 2 * local x
        f.selection_transform = {0, 0.5, 1, 1};    // baked first: point 2 is at y 2.5
        return f;
    };
    // The world positions are (0, 0), (2, 1), (4, 2.5) and (6, 3), so only points 1 and 2 fall
    // inside.
    const WorldRect rect{2, 4, 1, 2.5};
    struct Case {
        SelectionMode mode;
        std::vector<bool> expected;
    } cases[] = {
        {SelectionMode::Add, {true, true, true, false}},
        {SelectionMode::Subtract, {true, false, false, false}},
        {SelectionMode::Invert, {true, true, false, false}},
    };
    // Add sets the flags inside, Subtract clears them, and Invert flips them. Point 2 starts
    // selected, so only Add keeps it.
    for (const Case& c : cases) {
        CFunctionData f = start();
        select_in_rectangle(f, rect, c.mode);
        EXPECT_EQ(selection(f), c.expected) << static_cast<int>(c.mode);
        // Each mode bakes the selection transform before testing positions, which leaves the
        // identity transform and point 2 at y 2.5.
        EXPECT_EQ(f.selection_transform, PlaneTransform::identity());
        EXPECT_EQ(f.points[2].y, 2.5);
    }
}

TEST(Operations, ClearSelectAllAndDelete) {
    CFunctionData f = make_function({{0, 0}, {1, 1, true}, {2, 2}});
    f.selection_transform = {0.5, 0, 1, 1};
    CFunctionData cleared = f;
    // clear_selection bakes first, so point 1 stays at its effective x of 1.5.
    clear_selection(cleared);
    EXPECT_EQ(selection(cleared), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(cleared.points[1].x, 1.5);
    CFunctionData all = f;
    select_all(all);
    EXPECT_EQ(selection(all), (std::vector<bool>{true, true, true}));
    // select_all also bakes, and the effective positions stay put.
    EXPECT_EQ(effective_xs(all), (std::vector<double>{0, 1.5, 2}));

    // Deleting removes the selected point and resets the selection transform.
    delete_selection(f);
    EXPECT_EQ(effective_xs(f), (std::vector<double>{0, 2}));
    EXPECT_EQ(f.selection_transform, PlaneTransform::identity());
    toggle_spline(f);
    EXPECT_TRUE(f.uses_spline());
    toggle_spline(f);
    EXPECT_FALSE(f.uses_spline());
}

TEST(TransformBar, ShowsAndParsesNumbersTheFieldWay) {
    CFunctionData f;
    f.function_transform = {1, 2, 3, 4};
    f.camera = {5, 6, 7, 8};
    f.selection_transform = {9, 10, 11, 12};
    auto v = transform_bar_values(f, Target::Camera);
    // The bar shows the chosen target's transform: the camera's scale (7, 8) and translation (5,
    // 6).
    EXPECT_EQ((std::vector<double>{v.scale_x, v.scale_y, v.translate_x, v.translate_y}), (std::vector<double>{7, 8, 5, 6}));
    EXPECT_EQ(transform_bar_values(f, Target::Selection).translate_y, 10);
    EXPECT_EQ(transform_bar_values(f, Target::Function).scale_x, 3);

    EXPECT_EQ(format_bar_number(1.5), "1.500000");
    // Values show with six decimals, rounded.
    EXPECT_EQ(format_bar_number(-1234567.0000004), "-1234567.000000");
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"2.5", 2.5}, {"  -3e2xyz", -300}, {"+4", 4}, {"abc", 0}, {"", 0}, {".5", 0.5}, {"1,5", 1}};
    // Parsing skips leading spaces and reads the longest leading number, ignoring what follows.
    // "1,5" stops at the comma, and text with no number gives 0.
    for (const Case& c : cases) EXPECT_EQ(parse_bar_number(c.text), c.value) << c.text;
}

TEST(TransformBar, RefusesScalesThatAreNotPositiveAndValuesThatAreNotFinite) {
    for (Target target : {Target::Function, Target::Camera, Target::Selection}) {
        for (TransformField field : {TransformField::ScaleX, TransformField::ScaleY}) {
            for (double bad : {0.0, -0.0, -2.0, double{INFINITY}, double{NAN}}) {
                CFunctionData f = middle_pair_selected();
                const CFunctionData before = f;
                // Scales must be finite and greater than zero; -0.0 is refused too. A refusal
                // leaves the function unchanged.
                EXPECT_FALSE(apply_transform_value(f, target, field, bad));
                EXPECT_EQ(f, before);
            }
        }
        CFunctionData f;
        EXPECT_FALSE(apply_transform_value(f, target, TransformField::TranslateX, NAN));
        EXPECT_TRUE(apply_transform_value(f, target, TransformField::TranslateX, -2.5));
        // Translations only need to be finite, and the bar then shows the typed value.
        EXPECT_EQ(transform_bar_values(f, target).translate_x, -2.5);
    }
}

TEST(TransformBar, SelectionValuesAreClampedLikeADrag) {
    CFunctionData f = middle_pair_selected();
    EXPECT_TRUE(apply_transform_value(f, Target::Selection, TransformField::TranslateX, 7));
    // Typing x translation 7 clamps to 1 like a drag, while y translation has no bound.
    EXPECT_EQ(f.selection_transform.translate_x, 1);
    EXPECT_TRUE(apply_transform_value(f, Target::Selection, TransformField::TranslateY, 7));
    EXPECT_EQ(f.selection_transform.translate_y, 7);

    f = middle_pair_selected();
    f.selection_transform.translate_x = -0.5;  // points effectively at 0.5 and 1.5, about origin -0.5
    EXPECT_TRUE(apply_transform_value(f, Target::Selection, TransformField::ScaleX, 10));
    EXPECT_EQ(f.selection_transform.scale_x, 1.75f) << "point 2 reaches x 3: (3 + 0.5) / (1.5 + 0.5)";
    // A typed scale keeps the translation and changes only the scale factor.
    EXPECT_EQ(f.selection_transform.translate_x, -0.5);
    EXPECT_TRUE(apply_transform_value(f, Target::Selection, TransformField::ScaleY, 3));
    EXPECT_EQ(f.selection_transform.scale_y, 3);
}

TEST(TransformBar, SampleLocationMovesTheFirstSelectedPoint) {
    CFunctionData none = make_function({{0, 0}, {1, 1}});
    // With nothing selected, both reading and applying a sample location fail.
    EXPECT_FALSE(sample_location(none));
    EXPECT_FALSE(apply_sample_location(none, Axis::X, 3));

    CFunctionData f = make_function({{0, 0}, {1, 1, true}, {2, 4, true}, {3, 9}});
    f.function_transform = {10, 0, 2, 1};
    f.selection_transform = {0.5, 1, 1, 2};
    auto at = sample_location(f);
    ASSERT_TRUE(at);
    // The world position of the first selected point comes from the function transform applied to
    // its effective position.
    EXPECT_EQ(at->x, 13);  // 2 * 1.5 + 10
    EXPECT_EQ(at->y, 3);   // 2 * 1 + 1

    EXPECT_TRUE(apply_sample_location(f, Axis::Y, 7));
    EXPECT_EQ(f.points[1].y, 3);  // (7 - 1) / 2 through the inverse selection transform
    EXPECT_TRUE(apply_sample_location(f, Axis::X, 12.5));
    // World x 12.5 maps back to effective x (12.5 - 10) / 2 = 1.25.
    EXPECT_EQ(f.effective_x(1), 1.25);
    EXPECT_TRUE(apply_sample_location(f, Axis::X, 100));
    // Point 2 is selected but still bounds point 1; here point 1 stops at its effective x of 2.5.
    EXPECT_EQ(f.effective_x(1), f.effective_x(2)) << "kept left of its right neighbour";
    EXPECT_TRUE(apply_sample_location(f, Axis::X, -100));
    EXPECT_EQ(f.effective_x(1), 0) << "kept right of its left neighbour";
}

}  // namespace
}  // namespace tessaly
