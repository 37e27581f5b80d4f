// Editing operations on a function: pure changes of a CFunctionData, without undo and
// without any window. The commands (commands.h) push the snapshot each one needs first.
//
// Translate and scale never move points: they change one of the three transforms (the
// current Target). Points move only when a transform is baked in. A drag is always
// computed from the snapshot taken when it began, so moving back restores the start
// exactly. Moving or scaling the selection in x is clamped so that no selected point passes
// an unselected neighbour; the clamp bounds are held as 32-bit floats rounded towards the
// inside of the allowed range, so a point may reach its neighbour's x but never cross it.
//
// All operations expect non-zero scales in the function and selection transforms (the
// transform bar refuses others); with a zero scale their results are not finite.
#pragma once

#include <cstddef>

#include "core/editor_settings.h"
#include "core/function_data.h"

namespace tessaly {

// A world rectangle with x0 <= x1 and y0 <= y1; bounds count as inside.
struct WorldRect {
    double x0, x1, y0, y1;
};

// Applies the selection transform to every selected point, then makes it the identity.
// Effective positions do not change.
void bake_selection(CFunctionData& function);

// Whether a point clicked at local x may be added: refused only when x, rounded to the
// nearest 32-bit float, equals the effective x of the nearest point exactly.
bool accepts_new_point(const CFunctionData& function, double local_x);

// Inserts an unselected point before the first point whose effective x is >= x (so before
// points of equal x), or at the end.
void insert_point(CFunctionData& function, double local_x, double local_y);

void select_in_rectangle(CFunctionData& function, const WorldRect& rect, SelectionMode mode);
void clear_selection(CFunctionData& function);
void select_all(CFunctionData& function);
// Removes the selected points; the selection transform becomes the identity.
void delete_selection(CFunctionData& function);
// Bakes the selection and the function transform into every point; world positions stay.
void freeze_transforms(CFunctionData& function);
// Frames the points (the selected ones for Target::Selection) so they fill three quarters of
// the view; nothing with fewer than 2 such points or when they span no width or no height.
void fit_camera(CFunctionData& function, Target target);
void toggle_spline(CFunctionData& function);

// Translate by a world delta relative to `snapshot` (the state when the drag began).
void translate(CFunctionData& live, const CFunctionData& snapshot, Target target, double world_dx,
               double world_dy);
// Scale by factors about a world centre relative to `snapshot`.
void scale(CFunctionData& live, const CFunctionData& snapshot, Target target, double factor_x,
           double factor_y, double centre_x, double centre_y);

// The x delta of the selection limited so no selected point passes an unselected neighbour.
double clamp_selection_translation(const CFunctionData& function, double dx);
// The x factor about local centre `centre` limited in the same way.
double clamp_selection_scale(const CFunctionData& function, double factor, double centre);

// The clamps' bounds hold in real numbers, but the selection transform is applied in double
// arithmetic, so a selected point allowed only to reach an unselected neighbour can land one
// unit in the last place beyond it (a point sitting on its neighbour, scaled about that very
// x, for one), or further when a point's x is tiny beside the translation (x 1e-17 moved by -1
// reads as -1, so the bound ignores it). Given the function as it was before the move (the
// same points), steps the selection's x translation back by the overshoot, or by one unit
// where that changes nothing, 16 steps at the most, until every selected point that was at or
// inside an unselected neighbour is so again.
void keep_selection_order(CFunctionData& function, const CFunctionData& before);

}  // namespace tessaly
