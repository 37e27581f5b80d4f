// CTessalyView: the plot of one document in a child window, and the left-button gestures of
// the current Operation (add a point, select in a rubber band, translate, scale) with the
// current Target, OperationAxis, ScaleCenter and SelectionMode.
//
// A drag pushes one snapshot when the button goes down and works every move out afresh from
// it; Escape during a drag restores the state it started from. Beyond the button gestures:
// the wheel zooms the camera about the cursor and the middle button pans it (neither pushes a
// snapshot). In a plot smaller than 10 pixels no gesture does anything, and a gesture whose
// result would not be finite is refused, leaving the function as it was.
//
// The view draws into an off-screen image of its size, which is copied to the window in one
// piece, so redraws never flicker.
#pragma once

#include <QImage>
#include <QWidget>
#include <optional>

#include "core/editor_settings.h"
#include "core/transform_bar.h"
#include "gui/view_painter.h"

namespace tessaly {

class FunctionDocument;

class FunctionView : public QWidget {
    Q_OBJECT

public:
    FunctionView(FunctionDocument& document, const EditorSettings& settings, QWidget* parent = nullptr);

    FunctionDocument& document() const { return *document_; }
    bool dragging() const { return dragging_; }
    const std::optional<RubberBand>& rubber_band() const { return band_; }

    // Ends a drag under way as if the button came up where the mouse was last; nothing when
    // there is none. Undo, commands and typed values call it first, so a drag's reference
    // snapshot is always the latest push while the drag lasts.
    void end_drag();
    // Shows the cursor of the current gesture (after the control panel changed a mode).
    void update_cursor();
    // The cursor resource of the current gesture (see gesture_cursor()).
    int cursor_id() const;

signals:
    // The world position under the mouse, or nothing when it is outside the plot.
    void position_changed(std::optional<tessaly::WorldPoint> world);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void add_point(QPoint at);
    void begin_drag(QPoint at);
    void drag_to(QPoint at);
    void cancel_drag();
    void report_position(QPoint at);

    FunctionDocument* document_;  // outlives its views: the frame deletes it after the last one
    const EditorSettings& settings_;
    QImage picture_;
    CurveCache curve_cache_;
    bool dragging_ = false;
    bool modified_before_drag_ = false;  // a cancelled drag leaves the flag as it found it
    QPoint down_, last_;
    std::optional<RubberBand> band_;
    bool panning_ = false;
    QPoint pan_start_;
    double pan_centre_x_ = 0, pan_centre_y_ = 0;
};

}  // namespace tessaly
