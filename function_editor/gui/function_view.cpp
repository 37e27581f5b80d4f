/*
 * Draws the document's function and turns mouse, wheel and key input into edits of it. A left
 * press adds a point or starts a drag that pushes a snapshot. Later moves then translate or scale
 * the live function from the press point, or grow a rubber band that the release turns into a
 * selection, and Escape takes the drag back through cancel_step. The middle button pans and the
 * wheel zooms the camera through changed_view. Painting goes into picture_, which is then copied
 * to the widget.
 */
#include "gui/function_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

#include "core/commands.h"
#include "core/view_geometry.h"
#include "gui/function_document.h"

namespace tessaly {
namespace {

// Maps the id from gesture_cursor to a Qt cursor; any id not listed gets the cross.
Qt::CursorShape cursor_shape(int id) {
    switch (id) {
        case 1008: return Qt::ArrowCursor;
        case 1030: return Qt::SizeHorCursor;
        case 1031: return Qt::SizeVerCursor;
        case 141: return Qt::SizeAllCursor;
        case 1028: return Qt::SplitHCursor;
        case 1029: return Qt::SplitVCursor;
        case 144: return Qt::SizeFDiagCursor;
        default: return Qt::CrossCursor;
    }
}

// The three transforms, to put back when a gesture's result is not finite.
struct SavedTransforms {
    explicit SavedTransforms(const CFunctionData& f)
        : function(f.function_transform), camera(f.camera), selection(f.selection_transform) {}
    void restore(CFunctionData& f) const {
        f.function_transform = function;
        f.camera = camera;
        f.selection_transform = selection;
    }
    PlaneTransform function, camera, selection;
};

}  // namespace

FunctionView::FunctionView(FunctionDocument& document, const EditorSettings& settings, QWidget* parent)
    : QWidget(parent), document_(&document), settings_(settings) {
    // picture_ covers every pixel, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    connect(&document, &FunctionDocument::changed, this, qOverload<>(&QWidget::update));
    update_cursor();
}

int FunctionView::cursor_id() const { return gesture_cursor(settings_.operation, settings_.operation_axis); }

void FunctionView::update_cursor() { setCursor(cursor_shape(cursor_id())); }

void FunctionView::paintEvent(QPaintEvent*) {
    // Reallocated only when the size changes; an empty widget gives a null image, into which
    // nothing is drawn.
    if (picture_.size() != size()) picture_ = QImage(size(), QImage::Format_RGB32);
    if (!picture_.isNull() && document_) {
        QPainter off_screen(&picture_);
        paint_function_view(off_screen, document_->function(), size(), band_, DrawMethod::Fast, &curve_cache_);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

void FunctionView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (!document_) return;
    const QPoint at = event->position().toPoint();
    // Panning starts from the camera's translation at the press and is refused while a left drag
    // runs.
    if (event->button() == Qt::MiddleButton && !dragging_) {
        panning_ = true;
        pan_start_ = at;
        pan_centre_x_ = document_->function().camera.translate_x;
        pan_centre_y_ = document_->function().camera.translate_y;
        return;
    }
    if (event->button() != Qt::LeftButton || dragging_ || panning_) return;
    if (!plot_area({0, 0, width(), height()}).usable()) return;
    if (settings_.operation == Operation::AddPoint)
        add_point(at);
    else
        begin_drag(at);
}

void FunctionView::add_point(QPoint at) {
    const PlotArea plot = plot_area({0, 0, width(), height()});
    if (!add_point_click_accepted(plot, at.x(), at.y())) return;
    const CFunctionData& f = document_->function();
    const WorldPoint world = client_to_world(plot, f.camera, at.x(), at.y());
    const double local_x = f.function_transform.invert_x(world.x);
    const double local_y = f.function_transform.invert_y(world.y);
    // A point that cannot be mapped into the function's own coordinates is not added.
    if (!std::isfinite(local_x) || !std::isfinite(local_y)) return;
    if (add_point_command(document_->doc(), world.x, world.y)) document_->changed_by_edit(true);
}

void FunctionView::begin_drag(QPoint at) {
    tessaly::begin_drag(document_->doc());
    down_ = last_ = at;
    dragging_ = true;
    // The press alone changes nothing: the first move or the selection marks the document.
    modified_before_drag_ = document_->modified();
    // Passing true clears the redo stack because begin_drag pushed a snapshot, while false keeps
    // the document's flag unchanged.
    document_->changed_by_edit(true, false);
}

void FunctionView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    report_position(at);
    if (panning_ && document_) {
        const PlotArea plot = plot_area({0, 0, width(), height()});
        if (!plot.usable()) return;
        PlaneTransform& camera = document_->live().camera;
        // The plot's width spans 2 × scale_x in world units: a 100-pixel drag right on a 400-pixel
        // plot with scale_x 1 moves translate_x by -0.5. The y term's sign flips because screen y
        // grows downward.
        const double x = pan_centre_x_ - 2.0 * (at.x() - pan_start_.x()) / plot.width() * camera.scale_x;
        const double y = pan_centre_y_ + 2.0 * (at.y() - pan_start_.y()) / plot.height() * camera.scale_y;
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        camera.translate_x = x;
        camera.translate_y = y;
        document_->changed_view();
        return;
    }
    if (dragging_) drag_to(at);
}

void FunctionView::drag_to(QPoint at) {
    if (!document_) return;
    last_ = at;
    const PlotArea plot = plot_area({0, 0, width(), height()});
    if (!plot.usable()) return;
    // Offsets run from the press point, not the previous move.
    const int dx = at.x() - down_.x(), dy = at.y() - down_.y();
    CFunctionData& live = document_->live();
    const Target target = settings_.target;
    const SavedTransforms before(live);
    switch (settings_.operation) {
        case Operation::AddPoint:
            // The operation was changed during the drag.
            dragging_ = false;
            band_.reset();
            update();
            return;
        case Operation::SelectPoints:
            band_ = RubberBand{down_.x(), down_.y(), at.x(), at.y()};
            update();
            return;
        case Operation::Translate: {
            const WorldPoint delta = drag_translation(plot, live.camera, dx, dy, settings_.operation_axis);
            drag_translate(document_->doc(), target, delta.x, delta.y);
            break;
        }
        case Operation::Scale: {
            const ScaleFactors factors = drag_scale_factors(plot, dx, dy, settings_.operation_axis);
            // The centre comes from the snapshot's camera, so it stays fixed while the drag itself
            // changes the live camera.
            const WorldPoint centre = drag_scale_centre(settings_.scale_center, plot, document_->doc().last_snapshot().camera,
                                                        down_.x(), down_.y());
            drag_scale(document_->doc(), target, factors.x, factors.y, centre.x, centre.y);
            break;
        }
    }
    // A step that leaves any transform non-finite is undone by putting all three back.
    if (!transforms_finite(live)) before.restore(live);
    // No new snapshot is pushed for a move step; the document is marked modified.
    document_->changed_by_edit(false);
}

void FunctionView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        panning_ = false;
        return;
    }
    if (event->button() == Qt::LeftButton) end_drag();
}

void FunctionView::end_drag() {
    const bool was_dragging = dragging_;
    dragging_ = false;
    // Translate and scale drags end here, with no band to apply.
    if (!band_) return;
    const RubberBand band = *band_;
    band_.reset();
    if (!document_) return;
    const PlotArea plot = plot_area({0, 0, width(), height()});
    if (plot.usable()) {
        const WorldRect rect =
            rubber_band_rect(plot, document_->function().camera, band.x0, band.y0, band.x1, band.y1);
        if (std::isfinite(rect.x0) && std::isfinite(rect.x1) && std::isfinite(rect.y0) && std::isfinite(rect.y1))
            finish_rectangle_selection(document_->doc(), rect, settings_.selection_mode);
    }
    (void)was_dragging;
    // The selection may have changed, so the document is marked modified and views are told.
    document_->changed_by_edit(false);
}

void FunctionView::cancel_drag() {
    dragging_ = false;
    band_.reset();
    // The drag's own snapshot holds the state it started from.
    if (document_) document_->cancel_step(modified_before_drag_);
}

void FunctionView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && dragging_) {
        cancel_drag();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FunctionView::wheelEvent(QWheelEvent* event) {
    if (!document_ || dragging_) return;
    const PlotArea plot = plot_area({0, 0, width(), height()});
    // One wheel notch is 120, so steps is ±1 per notch. One notch up gives factor 0.8, so the view
    // spans 80% as much. The anchor keeps its screen spot: translate 10 about anchor 0 becomes 8.
    const double steps = event->angleDelta().y() / 120.0;
    if (!plot.usable() || steps == 0) return;
    PlaneTransform& camera = document_->live().camera;
    if (!camera_usable(camera)) return;
    const QPointF at = event->position();
    const WorldPoint anchor = client_to_world(plot, camera, at.x(), at.y());
    const double factor = std::pow(0.8, steps);  // up zooms in
    const PlaneTransform zoomed{anchor.x + (camera.translate_x - anchor.x) * factor,
                                anchor.y + (camera.translate_y - anchor.y) * factor, camera.scale_x * factor,
                                camera.scale_y * factor};
    // Zoom stops once either scale would fall below 1e-300.
    if (!camera_usable(zoomed) || zoomed.scale_x < 1e-300 || zoomed.scale_y < 1e-300) return;
    camera = zoomed;
    document_->changed_view();
    event->accept();
}

void FunctionView::report_position(QPoint at) {
    const PlotArea plot = plot_area({0, 0, width(), height()});
    // Outside the plot, or with an unusable camera, no world position is reported.
    if (!document_ || !plot.usable() || at.x() < plot.left || at.x() >= plot.right || at.y() < plot.top ||
        at.y() >= plot.bottom || !camera_usable(document_->function().camera)) {
        emit position_changed(std::nullopt);
        return;
    }
    emit position_changed(client_to_world(plot, document_->function().camera, at.x(), at.y()));
}

// Leaving the widget clears the reported position.
void FunctionView::leaveEvent(QEvent*) { emit position_changed(std::nullopt); }

}  // namespace tessaly
