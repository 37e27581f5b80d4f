/*
 * Checks CTessalyDoc's undo ring and the commands that feed it. Each edit calls push_snapshot, or
 * a command does it internally, before changing live(); undo() then restores the newest stored
 * snapshot and reports false once none is left. The ring keeps at most 100 snapshots and
 * overwrites the oldest beyond that. A snapshot must not see later edits to live(), yet snapshots
 * of a large function must not each cost a full copy. Drags use the snapshot taken by begin_drag
 * as their fixed base, so each drag call replaces the previous one rather than adding to it.
 */
#include "core/document.h"

#include <malloc.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/commands.h"
#include "core/curve.h"
#include "test_support.h"

namespace tessaly {
namespace {

using testing::make_function;
using testing::P;

// 150 pushes into 100 slots overwrite the 50 oldest. The write position wraps to 150 mod 100 = 50,
// so 100 undos walk from title "149" down to "50", and a 101st undo fails.
TEST(UndoRing, KeepsTheLastHundredSnapshots) {
    CTessalyDoc document;
    EXPECT_FALSE(document.undo()) << "a new document has nothing to undo";
    // Edit k sets the X title to "k"; before edit k the title was "k-1" (0: the default).
    for (int edit = 1; edit <= 150; ++edit) {
        document.push_snapshot();
        document.live().x_axis_title = std::to_string(edit);
        // last_snapshot is the state pushed just before this edit, so it still carries the
        // previous edit's title.
        EXPECT_EQ(document.last_snapshot().x_axis_title, edit == 1 ? "X Axis" : std::to_string(edit - 1));
    }
    EXPECT_EQ(document.undo_ring().undo_count(), 100u);
    EXPECT_EQ(document.undo_ring().write_position(), 50u);
    for (int undo = 1; undo <= 100; ++undo) {
        ASSERT_TRUE(document.undo());
        EXPECT_EQ(document.live().x_axis_title, std::to_string(150 - undo));
    }
    EXPECT_EQ(document.live().x_axis_title, "50") << "the state before the 51st edit";
    // An exhausted ring makes undo return false and leaves live() as it was.
    EXPECT_FALSE(document.undo());
    EXPECT_EQ(document.live().x_axis_title, "50");
}

// Writing through points.writable and inserting into live() after a push must both leave the
// stored snapshot at two points with x 0; undo then brings back the original function.
TEST(UndoRing, SnapshotsAreDeepCopies) {
    CTessalyDoc document;
    document.live() = make_function({{0, 0}, {1, 1}});
    document.push_snapshot();
    document.live().points.writable(0).x = -5;
    document.live().points.insert(0, FunctionPoint{});
    EXPECT_EQ(document.last_snapshot().count(), 2u);
    EXPECT_EQ(document.last_snapshot().points[0].x, 0);
    ASSERT_TRUE(document.undo());
    EXPECT_EQ(document.live(), make_function({{0, 0}, {1, 1}}));
}

// A hundred snapshots of a million points, each taken before an edit that reads every point
// but changes few or none (a small rubber band, Clear Selection with nothing selected, Fit
// Camera, a click, a typed sample location, a spline toggle with its recomputed second
// derivatives): the snapshots share the blocks no edit changed (unshared they would take
// 3.2 GB), and undo still walks back through every state.
TEST(UndoRing, SnapshotsOfABigFunctionShareUnchangedBlocks) {
    CTessalyDoc document;
    // Points sit at x 0 to 999999. The camera's first and third fields are 500000, the centre and
    // the x scale per the PlaneTransform field order used elsewhere.
    for (int i = 0; i < 1'000'000; ++i) document.live().points.push_back(FunctionPoint{double(i), 0, 0, 0, {}});
    document.live().camera = {500'000, 0, 500'000, 1};
    const std::vector<std::function<void(int)>> edits = {
        [&](int k) {
            // The rectangle is 2 wide and starts at k * 9973. For k below 100 that stays under
            // 987330, so each rubber band toggles only a point or two out of the million.
            begin_drag(document);
            finish_rectangle_selection(document, {k * 9973.0, -1, k * 9973.0 + 2, 1}, SelectionMode::Invert);
        },
        [&](int) { panel_command(document, PanelCommand::ClearSelection, Target::Camera); },
        [&](int) { panel_command(document, PanelCommand::FitCamera, Target::Camera); },
        [&](int k) { add_point_command(document, k * 9973.0 + 0.5, 1); },
        [&](int k) { sample_location_command(document, Axis::Y, std::to_string(k)); },
        [&](int) {
            panel_command(document, PanelCommand::SplineInt, Target::Camera);
            if (document.live().uses_spline()) prepare_spline(document.live());
        },
    };
    std::vector<CFunctionData> states;
    // mallinfo2().uordblks is glibc's count of bytes in allocated heap blocks. The difference
    // measures everything the 100 edits and the ten recorded states kept alive.
    const std::size_t before = mallinfo2().uordblks;
    for (int k = 0; k < 100; ++k) {
        // Six edit kinds cycle, edit k being kind k mod 6.
        edits[static_cast<std::size_t>(k) % edits.size()](k);
        if (k % 10 == 0) states.push_back(document.live());
    }
    const std::size_t grown = mallinfo2().uordblks - before;
    EXPECT_LT(grown, std::size_t{100} << 20);  // far below the 1 GB that matters
    // At step k, live() must equal the state right after edit k; the undo then steps back to
    // before it.
    for (int k = 99; k >= 0; --k) {
        if (k % 10 == 0) EXPECT_EQ(document.live(), states[static_cast<std::size_t>(k) / 10]) << k;
        ASSERT_TRUE(document.undo()) << k;
    }
    EXPECT_EQ(document.live().count(), 1'000'000u);
    EXPECT_FALSE(document.undo());
}

// Which commands push a snapshot: one undo must always take back exactly one command.
TEST(Commands, PushExactlyOneSnapshotPerEdit) {
    CTessalyDoc document;
    document.live() = make_function({{0, 0}, {1, 1, true}});
    const CFunctionData start = document.live();

    // A refused command pushes nothing, so the ring stays empty.
    EXPECT_FALSE(add_point_command(document, 1, 5)) << "same x as an existing point";
    EXPECT_EQ(document.undo_ring().undo_count(), 0u);
    EXPECT_TRUE(add_point_command(document, 0.5, 5));
    EXPECT_EQ(document.live().count(), 3u);
    EXPECT_EQ(document.live().points[1].y, 5);

    panel_command(document, PanelCommand::FitCamera, Target::Camera);
    EXPECT_TRUE(transform_field_command(document, Target::Camera, TransformField::TranslateX, "1.000000"));
    EXPECT_FALSE(transform_field_command(document, Target::Function, TransformField::ScaleX, "0"));
    axis_title_command(document, Axis::Y, "Grip");
    EXPECT_TRUE(sample_location_command(document, Axis::Y, "7"));
    begin_drag(document);
    // Both drags are offsets from the begin_drag snapshot, and neither pushes another snapshot.
    drag_translate(document, Target::Function, 3, 0);
    drag_translate(document, Target::Function, 4, 0);
    EXPECT_EQ(document.live().function_transform.translate_x, 4) << "relative to the snapshot, not cumulative";

    EXPECT_EQ(document.undo_ring().undo_count(), 7u);
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(document.undo());
    // Seven undos land exactly on start, so every successful command paired one push with one
    // change.
    EXPECT_EQ(document.live(), start);
}

// Retyping the camera's current x scale of 4 leaves the function equal, yet one snapshot is still
// pushed. Exactly one undo succeeds, and a second finds nothing.
TEST(Commands, UnchangedTransformFieldStillPushesSoOneUndoRestores) {
    CTessalyDoc document;
    document.live().camera = {2, 3, 4, 5};
    const CFunctionData start = document.live();
    EXPECT_TRUE(transform_field_command(document, Target::Camera, TransformField::ScaleX, "4.000000"));
    EXPECT_EQ(document.live(), start);
    ASSERT_TRUE(document.undo());
    EXPECT_EQ(document.live(), start);
    EXPECT_FALSE(document.undo());
}

// For every target, a drag moved away and then back to zero offset, or to unit scale about the
// same centre, must give a state equal to start. This holds only because each drag call recomputes
// from the snapshot instead of stacking rounded steps.
TEST(Commands, DragMovedBackRestoresTheStartExactly) {
    CTessalyDoc document;
    document.live() = make_function({{0, 0}, {0.1, 1, true}, {0.3, 2}});
    document.live().function_transform = {0.3, 0.7, 1.9, 0.6};
    document.live().selection_transform = {0.01, 0.2, 1.1, 0.9};
    const CFunctionData start = document.live();
    for (Target target : {Target::Function, Target::Camera, Target::Selection}) {
        SCOPED_TRACE(static_cast<int>(target));
        begin_drag(document);
        drag_translate(document, target, 0.123, -4.56);
        drag_translate(document, target, 0, 0);
        EXPECT_EQ(document.live(), start);
        begin_drag(document);
        // The arguments are the x and y factors followed by the centre, here (1.1, -0.3).
        drag_scale(document, target, 3.7, 0.2, 1.1, -0.3);
        drag_scale(document, target, 1, 1, 1.1, -0.3);
        EXPECT_EQ(document.live(), start);
    }
}

}  // namespace
}  // namespace tessaly
