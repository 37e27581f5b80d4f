/*
 * Draws a function view with QPainter. paint_function_view fills the background, takes the plot
 * area, grid lines and title places from core/view_geometry, and then draws points and curve
 * through the world and effective mappings, clipped to the plot. The Fast method batches runs of
 * point squares and can reuse a CurveSampler kept in a caller's CurveCache between redraws, while
 * the Plain method draws each square alone and scans the points per pixel column.
 * render_function_view and write_view_pdf only prepare a device of the same size (an RGB32 image,
 * or a PDF page at 72 dpi) and call paint_function_view.
 */
#include "gui/view_painter.h"

#include <QFile>
#include <QFontMetrics>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPolygon>
#include <vector>

#include "core/view_geometry.h"

namespace tessaly {
namespace {

// A cosmetic pen stays one device pixel wide whatever transform or resolution the painter has.
QPen cosmetic_pen(QColor colour, Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(colour, 1, style);
    pen.setCosmetic(true);
    return pen;
}

const QColor kMajorGrid(127, 127, 127);
const QColor kMinorGrid(175, 175, 175);
const QColor kPointBlue(0, 0, 255);
const QColor kSelectedRed(255, 0, 0);
const QColor kCurveGreen(0, 127, 0);

void draw_text(QPainter& painter, const QFontMetrics& metrics, int left, int top, const QString& text) {
    // drawText takes the baseline; adding the ascent puts the top of the text at `top`.
    painter.drawText(QPoint(left, top + metrics.ascent()), text);
}

void draw_grid(QPainter& painter, const QFontMetrics& metrics, const Grid& grid) {
    auto draw = [&](const GridLine& line, bool vertical) {
        painter.setPen(line.major ? cosmetic_pen(kMajorGrid) : cosmetic_pen(kMinorGrid, Qt::DotLine));
        // `to` is exclusive, so the line covers from..to-1. An empty span draws no line, but its
        // label is still drawn.
        if (line.to > line.from) {
            if (vertical)
                painter.drawLine(line.at, line.from, line.at, line.to - 1);
            else
                painter.drawLine(line.from, line.at, line.to - 1, line.at);
        }
        if (line.label) {
            painter.setPen(Qt::black);
            draw_text(painter, metrics, line.label->left, line.label->top, QString::fromStdString(line.label->text));
        }
    };
    for (const GridLine& line : grid.vertical) draw(line, true);
    for (const GridLine& line : grid.horizontal) draw(line, false);
}

// Consecutive squares of one kind go to the painter in one call; the order stays.
void draw_points(QPainter& painter, const std::vector<PointSquare>& squares) {
    std::vector<QRect> run;
    // Selected squares are filled one by one in red. Unselected ones go to a single drawRects call
    // with the blue pen and no brush.
    auto flush = [&](bool selected) {
        if (run.empty()) return;
        if (selected) {
            for (const QRect& r : run) painter.fillRect(r, kSelectedRed);
        } else {
            painter.setPen(cosmetic_pen(kPointBlue));
            painter.setBrush(Qt::NoBrush);
            painter.drawRects(run.data(), static_cast<int>(run.size()));
        }
        run.clear();
    };
    for (std::size_t k = 0; k < squares.size(); ++k) {
        const PointSquare& s = squares[k];
        // A run ends where the selection state changes and is flushed with the previous square's
        // state. For states unselected, unselected, selected, unselected this gives three painter
        // calls in that order.
        if (k > 0 && squares[k - 1].selected != s.selected) flush(squares[k - 1].selected);
        // Outline of x-2..x+1 (the square's right and bottom edges are exclusive); filled x-3..x+2.
        run.push_back(s.selected ? QRect(s.x - 3, s.y - 3, 6, 6) : QRect(s.x - 2, s.y - 2, 3, 3));
    }
    // The last run is never ended by a change, so it is flushed here.
    if (!squares.empty()) flush(squares.back().selected);
}

void draw_plain_points(QPainter& painter, const std::vector<PointSquare>& squares) {
    painter.setBrush(Qt::NoBrush);
    for (const PointSquare& s : squares) {
        if (s.selected) {
            painter.fillRect(QRect(s.x - 3, s.y - 3, 6, 6), kSelectedRed);
        } else {
            // The pen is set again for every unselected square, even though fillRect leaves it
            // unchanged. One painter call per point is what makes this method the plain reference.
            painter.setPen(cosmetic_pen(kPointBlue));
            painter.drawRect(QRect(s.x - 2, s.y - 2, 3, 3));
        }
    }
}

// `ys` holds one row per pixel column, counted from plot.left. kNoCurvePoint breaks the line, and
// each unbroken stretch becomes one polyline.
void draw_curve(QPainter& painter, const PlotArea& plot, const std::vector<int>& ys) {
    painter.setPen(cosmetic_pen(kCurveGreen));
    QPolygon run;
    auto flush = [&] {
        // A stretch of a single column has no segment, so it is drawn as a point to stay visible.
        if (run.size() == 1) painter.drawPoint(run[0]);
        if (run.size() > 1) painter.drawPolyline(run);
        run.clear();
    };
    for (std::size_t c = 0; c < ys.size(); ++c) {
        if (ys[c] == kNoCurvePoint) {
            flush();
            continue;
        }
        run.append(QPoint(plot.left + static_cast<int>(c), ys[c]));
    }
    flush();
}

}  // namespace

QFont view_font() {
    QFont font(QStringLiteral("DejaVu Sans"));
    // A pixel size keeps the labels the same number of device pixels on every device, and the
    // hinting and antialiasing settings are fixed so text is not rendered differently depending on
    // the screen.
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

namespace {

// Without a cache the sampler is built for this one call. The camera is not part of the cache key:
// it only changes `plot` and `effective`, which curve_columns applies afresh each time.
std::vector<int> cached_curve_columns(const CFunctionData& function, const PlotArea& plot,
                                      const ViewMapping& effective, CurveCache* cache) {
    if (!cache) return curve_columns(function, plot, effective);
    const bool valid = cache->sampler && cache->generation == function.points.generation() &&
                       cache->selection == function.selection_transform && cache->spline == function.uses_spline();
    if (!valid) {
        // The first build creates a prepared sampler, and later builds refill the existing one. A
        // failed refill leaves no sampler.
        if (!cache->sampler) cache->sampler = CurveSampler::create_prepared(function);
        else if (!cache->sampler->refill(function, true)) cache->sampler.reset();
        // The key is stored even when no sampler came out, so a failed build is not retried until
        // the points, selection or rule change.
        cache->generation = function.points.generation();
        cache->selection = function.selection_transform;
        cache->spline = function.uses_spline();
    }
    // With no sampler the columns are empty, and draw_curve then draws nothing.
    if (!cache->sampler) return {};
    return curve_columns(*cache->sampler, plot, effective);
}

}  // namespace

void paint_function_view(QPainter& painter, const CFunctionData& function, QSize size,
                         const std::optional<RubberBand>& band, DrawMethod method, CurveCache* cache) {
    // save and restore leave the caller's pen, brush, font and clip as they were, also on the
    // early return.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const ClientRect client{0, 0, size.width(), size.height()};
    painter.fillRect(QRect(0, 0, size.width(), size.height()), Qt::white);
    const PlotArea plot = plot_area(client);
    // A client area too small for a plot gets only the white background.
    if (!plot.usable()) {
        painter.restore();
        return;
    }
    const QFont font = view_font();
    painter.setFont(font);
    // Metrics for the painter's device, so widths measured for the layout match what is drawn
    // there.
    const QFontMetrics metrics(font, painter.device());
    auto measure = [&](std::string_view text) {
        return TextSize{metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))),
                        metrics.height()};
    };

    draw_grid(painter, metrics, layout_grid(plot, function.camera, measure));

    // Titles are bytes in the user's 8-bit code page; Latin-1 shows every byte as one character.
    const QString x_title = QString::fromLatin1(function.x_axis_title.data(), static_cast<qsizetype>(function.x_axis_title.size()));
    const QString y_title = QString::fromLatin1(function.y_axis_title.data(), static_cast<qsizetype>(function.y_axis_title.size()));
    const TitlePlacement titles =
        place_axis_titles(client, plot, {metrics.horizontalAdvance(x_title), metrics.height()},
                          {metrics.horizontalAdvance(y_title), metrics.height()});
    painter.setPen(Qt::black);
    draw_text(painter, metrics, titles.x_left, titles.x_top, x_title);
    draw_text(painter, metrics, titles.y_left, titles.y_top, y_title);

    painter.setPen(cosmetic_pen(Qt::black));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline of a QRect covers width+1 pixels, so width-1 and height-1 put the frame
    // on the plot's outermost columns and rows.
    painter.drawRect(QRect(plot.left, plot.top, plot.width() - 1, plot.height() - 1));

    // From here on, points, curve and rubber band cannot paint outside the plot.
    painter.setClipRect(QRect(plot.left, plot.top, plot.width(), plot.height()));
    // Either mapping can fail, and then only the grid, titles and frame are drawn.
    if (auto world = world_mapping(plot, function.camera)) {
        if (auto effective = effective_mapping(*world, function.function_transform)) {
            if (method == DrawMethod::Fast) {
                draw_points(painter, point_squares(function, plot, *effective, true));
                // A curve needs at least two points; a single point is drawn as a square alone.
                if (function.count() > 1)
                    draw_curve(painter, plot, cached_curve_columns(function, plot, *effective, cache));
            } else {
                draw_plain_points(painter, point_squares(function, plot, *effective, false));
                if (function.count() > 1) draw_curve(painter, plot, curve_columns_by_scan(function, plot, *effective));
            }
        }
    }
    if (band) {
        painter.setPen(cosmetic_pen(kSelectedRed, Qt::DashDotDotLine));
        painter.setBrush(Qt::NoBrush);
        // The band is drawn as a closed outline through its four corners in client pixels,
        // whichever corner is the button-down one.
        const QPoint corners[] = {{band->x0, band->y0}, {band->x1, band->y0}, {band->x1, band->y1}, {band->x0, band->y1}};
        painter.drawPolygon(corners, 4);
    }
    painter.restore();
}

QImage render_function_view(const CFunctionData& function, QSize size, DrawMethod method) {
    QImage image(size, QImage::Format_RGB32);
    // Filled before painting, even though paint_function_view also fills the background.
    image.fill(Qt::white);
    QPainter painter(&image);
    paint_function_view(painter, function, size, std::nullopt, method);
    return image;
}

bool write_view_pdf(const CFunctionData& function, QSize size, const QString& path, std::string& error) {
    {
        // The probe opens the path for writing first, so an unwritable path gives the system's
        // reason. The braces close it again before the writer opens the same path.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly)) {
            error = path.toStdString() + ": cannot be written: " + probe.errorString().toStdString();
            return false;
        }
    }
    QPdfWriter writer(path);
    // At 72 dpi one point is one device unit, so the view's pixel coordinates are used unchanged
    // and the page is `size` points.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(size), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    // The painter can fail to start on the PDF writer; that is reported in `error` with the path.
    if (!painter.begin(&writer)) {
        error = path.toStdString() + ": cannot start the PDF";
        return false;
    }
    paint_function_view(painter, function, size);
    painter.end();
    return true;
}

}  // namespace tessaly
