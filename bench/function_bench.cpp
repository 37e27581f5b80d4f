// One redraw of the function editor's curve: 4,096 pixel columns of a 1,000,000-point
// function with each rule, against preparing the spline once (which every spline redraw
// does anyway). The plain scan from the start, run on a few columns only, shows the cost
// the row sampler avoids.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/curve.h"

namespace {

constexpr std::size_t kPoints = 1'000'000;
constexpr std::size_t kColumns = 4'096;

tessaly::CFunctionData make_function(bool spline) {
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> step(0.001, 0.01), value(-1, 1);
    tessaly::CFunctionData function;
    double x = 0;
    for (std::size_t i = 0; i < kPoints; ++i) {
        tessaly::FunctionPoint point;
        point.x = x += step(random);
        point.y = value(random);
        function.points.push_back(point);
    }
    function.spline_interpolation = spline ? 1 : 0;
    if (spline) tessaly::prepare_spline(function);
    return function;
}

// Column x values as the view computes them: the whole range plus a margin on each side.
std::vector<double> columns(const tessaly::CFunctionData& function, std::size_t count) {
    const double first = function.points[0].x, last = function.points[kPoints - 1].x;
    const double left = first - 0.05 * (last - first), width = 1.1 * (last - first);
    std::vector<double> xs(count);
    for (std::size_t c = 0; c < count; ++c) xs[c] = left + width * static_cast<double>(c) / static_cast<double>(kColumns);
    return xs;
}

const tessaly::CFunctionData& function_with(bool spline) {
    static const tessaly::CFunctionData with_spline = make_function(true);
    static const tessaly::CFunctionData with_lines = make_function(false);
    return spline ? with_spline : with_lines;
}

void BM_PrepareSplineOnce(benchmark::State& state) {
    tessaly::CFunctionData function = function_with(true);
    for (auto _ : state) {
        tessaly::prepare_spline(function);
        benchmark::ClobberMemory();
    }
}

// The whole row: building the sampler (O(n)) and one value per column (O(log n) each).
void row(benchmark::State& state, bool spline) {
    const tessaly::CFunctionData& function = function_with(spline);
    const std::vector<double> xs = columns(function, kColumns);
    std::vector<double> ys(kColumns);
    for (auto _ : state) {
        auto sampler = tessaly::CurveSampler::create(function);
        sampler->sample(xs, ys);
        benchmark::DoNotOptimize(ys.data());
    }
}
void BM_RowSpline(benchmark::State& state) { row(state, true); }
void BM_RowLinear(benchmark::State& state) { row(state, false); }

// The plain scan per column; state.range(0) columns spread across the row.
void scan(benchmark::State& state, bool spline) {
    const tessaly::CFunctionData& function = function_with(spline);
    const std::vector<double> all = columns(function, kColumns);
    const auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        for (std::size_t c = 0; c < count; ++c) {
            double x = all[c * (kColumns / count)];
            auto y = spline ? tessaly::evaluate_spline(function, x) : tessaly::evaluate_linear(function, x);
            benchmark::DoNotOptimize(y);
        }
    }
}
void BM_ScanSplineColumns(benchmark::State& state) { scan(state, true); }
void BM_ScanLinearColumns(benchmark::State& state) { scan(state, false); }

}  // namespace

BENCHMARK(BM_PrepareSplineOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowSpline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanSplineColumns)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanLinearColumns)->Arg(16)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
