// Commands on a document: each editing operation with its snapshot rule, as the view and
// the bars call them. After any of them the caller refreshes the bars and redraws.
//
//   add_point_command            pushes only when the point is accepted
//   panel_command                always pushes first, even when nothing then changes
//   transform_field_command,
//   axis_title_command,
//   sample_location_command      always push first (a field losing the focus), even when the
//                                typed value is refused, so one undo always matches one edit
//   begin_drag                   pushes the reference state of a drag; drag_translate,
//                                drag_scale and finish_rectangle_selection then work from it
//                                and push nothing
// Choosing a mode (EditorSettings) never pushes.
#pragma once

#include <string_view>

#include "core/document.h"
#include "core/editor_settings.h"
#include "core/operations.h"
#include "core/transform_bar.h"

namespace tessaly {

// A click at a world position with Operation AddPoint; true when a point was added.
bool add_point_command(CTessalyDoc& document, double world_x, double world_y);

enum class PanelCommand { ClearSelection, DeleteSelection, SelectAll, FreezeTransforms, FitCamera, SplineInt };
void panel_command(CTessalyDoc& document, PanelCommand command, Target target);

// The text of a field that lost the focus; false when the value was refused.
bool transform_field_command(CTessalyDoc& document, Target target, TransformField field, std::string_view text);
void axis_title_command(CTessalyDoc& document, Axis axis, std::string_view text);
bool sample_location_command(CTessalyDoc& document, Axis axis, std::string_view text);

void begin_drag(CTessalyDoc& document);
void drag_translate(CTessalyDoc& document, Target target, double world_dx, double world_dy);
void drag_scale(CTessalyDoc& document, Target target, double factor_x, double factor_y, double centre_x,
                double centre_y);
void finish_rectangle_selection(CTessalyDoc& document, const WorldRect& rect, SelectionMode mode);

}  // namespace tessaly
