// One redraw of a Tessaly view: a 1,000,000-point function, points and curve, in a 1600 x 1000
// client area, drawn the editor's way against the plain way (every point drawn, every pixel
// column evaluated by scanning the points from the first), which gives the same pixels. Also
// one step of dragging a 100,000-point selection: the translate and the redraw it causes.
//
// Run: QT_QPA_PLATFORM=offscreen build/default/bench/tessaly_view_bench
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <random>

#include "core/commands.h"
#include "core/document.h"
#include "core/operations.h"
#include "gui/view_painter.h"

namespace {

constexpr std::size_t kPoints = 1'000'000;
const QSize kClient(1600, 1000);

// A wavy curve across [0, 100], every tenth point of one stretch selected.
tessaly::CFunctionData make_function(std::size_t selected_stretch) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    tessaly::CFunctionData function;
    for (std::size_t i = 0; i < kPoints; ++i) {
        tessaly::FunctionPoint point;
        point.x = 100.0 * static_cast<double>(i) / kPoints;
        point.y = std::sin(point.x * 0.3) * 10 + noise(random);
        point.selected = i >= 400'000 && i < 400'000 + selected_stretch ? 1 : 0;
        function.points.push_back(point);
    }
    function.spline_interpolation = 1;
    tessaly::fit_camera(function, tessaly::Target::Function);
    return function;
}

const tessaly::CFunctionData& big_function() {
    static const tessaly::CFunctionData function = make_function(100'000);
    return function;
}

void redraw(benchmark::State& state, tessaly::DrawMethod method, tessaly::CurveCache* cache) {
    const tessaly::CFunctionData& function = big_function();
    QImage image(kClient, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        tessaly::paint_function_view(painter, function, kClient, std::nullopt, method, cache);
    }
}
// A redraw as the view does it when the points are as at its last redraw (a new camera, a
// rubber band, an expose): the curve's sampler is kept.
void BM_RedrawFast(benchmark::State& state) {
    tessaly::CurveCache cache;
    redraw(state, tessaly::DrawMethod::Fast, &cache);
}
// The first redraw after the points changed: the sampler and the spline are worked out anew.
void BM_RedrawFastAfterEdit(benchmark::State& state) { redraw(state, tessaly::DrawMethod::Fast, nullptr); }
void BM_RedrawPlain(benchmark::State& state) { redraw(state, tessaly::DrawMethod::Plain, nullptr); }

// One mouse move of a Translate drag on the selection, and the redraw it asks for.
void BM_DragSelectionStep(benchmark::State& state) {
    tessaly::CTessalyDoc document;
    document.live() = big_function();
    tessaly::begin_drag(document);
    QImage image(kClient, QImage::Format_RGB32);
    tessaly::CurveCache cache;
    double dx = 0;
    for (auto _ : state) {
        dx = dx > 0 ? -0.001 : 0.001;
        tessaly::drag_translate(document, tessaly::Target::Selection, dx, 0.5);
        QPainter painter(&image);
        tessaly::paint_function_view(painter, document.live(), kClient, std::nullopt, tessaly::DrawMethod::Fast, &cache);
    }
}

}  // namespace

BENCHMARK(BM_RedrawFast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawFastAfterEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawPlain)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DragSelectionStep)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    QGuiApplication application(qt_argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
