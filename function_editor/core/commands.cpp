/*
 * Wraps each editing operation on the live function data with the document's snapshot push, in the
 * order that keeps undo steps matched to user edits. Point insertion converts the click from world
 * to function coordinates first; drag steps reuse the snapshot pushed by begin_drag as their
 * reference instead of pushing again.
 */
#include "core/commands.h"

namespace tessaly {

bool add_point_command(CTessalyDoc& document, double world_x, double world_y) {
    const PlaneTransform& f = document.live().function_transform;
    // The click is in world coordinates; inverting the function transform gives the stored
    // coordinates that the acceptance test and the insertion use.
    const double x = f.invert_x(world_x);
    const double y = f.invert_y(world_y);
    // A refused point returns before the push, so it leaves no undo entry.
    if (!accepts_new_point(document.live(), x)) return false;
    document.push_snapshot();
    insert_point(document.live(), x, y);
    return true;
}

void panel_command(CTessalyDoc& document, PanelCommand command, Target target) {
    document.push_snapshot();
    CFunctionData& live = document.live();
    switch (command) {
        case PanelCommand::ClearSelection: clear_selection(live); break;
        case PanelCommand::DeleteSelection: delete_selection(live); break;
        case PanelCommand::SelectAll: select_all(live); break;
        case PanelCommand::FreezeTransforms: freeze_transforms(live); break;
        case PanelCommand::FitCamera: fit_camera(live, target); break;
        case PanelCommand::SplineInt: toggle_spline(live); break;
    }
}

bool transform_field_command(CTessalyDoc& document, Target target, TransformField field, std::string_view text) {
    document.push_snapshot();
    return apply_transform_value(document.live(), target, field, parse_bar_number(text));
}

void axis_title_command(CTessalyDoc& document, Axis axis, std::string_view text) {
    document.push_snapshot();
    set_axis_title(document.live(), axis, text);
}

bool sample_location_command(CTessalyDoc& document, Axis axis, std::string_view text) {
    document.push_snapshot();
    return apply_sample_location(document.live(), axis, parse_bar_number(text));
}

void begin_drag(CTessalyDoc& document) { document.push_snapshot(); }

void drag_translate(CTessalyDoc& document, Target target, double world_dx, double world_dy) {
    // The last snapshot is the state begin_drag pushed, so begin_drag must run before any drag
    // step of the same drag.
    translate(document.live(), document.last_snapshot(), target, world_dx, world_dy);
}

void drag_scale(CTessalyDoc& document, Target target, double factor_x, double factor_y, double centre_x,
                double centre_y) {
    scale(document.live(), document.last_snapshot(), target, factor_x, factor_y, centre_x, centre_y);
}

void finish_rectangle_selection(CTessalyDoc& document, const WorldRect& rect, SelectionMode mode) {
    select_in_rectangle(document.live(), rect, mode);
}

}  // namespace tessaly
