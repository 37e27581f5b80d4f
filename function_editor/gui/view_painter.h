// The picture of a function view, drawn with QPainter onto any paint device: the window's
// off-screen image, a printer page, a PNG or a PDF. The view, printing and `tessaly-cli render`
// all draw through here, so they agree pixel for pixel.
//
// The picture is laid out by core/view_geometry.h for a client area of the given size:
// white background, grid and labels, axis titles, the black frame, then, clipped to the
// plot, the points (blue outlines, selected ones filled red), the green curve and the red
// rubber band. Pens are cosmetic (one device pixel wide at any scale), nothing is smoothed
// except the text, and the labels use one fixed font, so a picture depends only on the
// function and the size.
#pragma once

#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/curve.h"
#include "core/function_data.h"

class QPainter;

namespace tessaly {

// A rubber band in client pixels, between the button-down point and the mouse.
struct RubberBand {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The font of the labels and titles.
QFont view_font();

// How the points and the curve are worked out. Both give the same pixels; Plain draws every
// point and scans the points afresh for every pixel column, and is kept to check and measure
// the other.
enum class DrawMethod { Fast, Plain };

// What one redraw can hand the next: the curve's sampler, valid while the points (their
// generation), the selection transform and the spline flag stay as they were. A view keeps
// one, so redrawing a big function for a new camera or a rubber band costs no new spline.
struct CurveCache {
    std::uint64_t generation = 0;
    PlaneTransform selection;
    bool spline = false;
    std::optional<CurveSampler> sampler;
};

// Draws the view of `function` for a client area of `size` at the painter's origin.
void paint_function_view(QPainter& painter, const CFunctionData& function, QSize size,
                         const std::optional<RubberBand>& band = std::nullopt, DrawMethod method = DrawMethod::Fast,
                         CurveCache* cache = nullptr);

// The picture as an image of exactly `size` pixels.
QImage render_function_view(const CFunctionData& function, QSize size, DrawMethod method = DrawMethod::Fast);

// Writes the picture as a one-page PDF whose page is `size` points (the view at 72 dpi, drawn
// as vectors). False with the reason in `error` when the file cannot be written.
bool write_view_pdf(const CFunctionData& function, QSize size, const QString& path, std::string& error);

}  // namespace tessaly
