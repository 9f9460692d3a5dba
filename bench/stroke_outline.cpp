// Our stroke outliner beside the polygon library's offsetter on the same
// polylines: both build the outline of a line of 3 pixels with round joins and
// caps, ours keeping curves for the joins, the library flattening them.

#include "geometry/shapes/Envelope.h"
#include "geometry/shapes/Outline.h"
#include "geometry/stroke/StrokeOutline.h"

#include <cmath>
#include <cstdlib>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;

// A wandering polyline of the given number of points, in 1/64 pixel.
Outline Polyline(int points) {
    Outline outline;
    Contour& contour = outline.AppendContour();
    double x = 0, y = 0, heading = 0;
    std::srand(7);
    for (int i = 0; i < points; ++i) {
        contour.Points().emplace_back(RoundHalfAway(x), RoundHalfAway(y));
        heading += (std::rand() % 1000 - 500) / 400.0;
        x += 640 * std::cos(heading);
        y += 640 * std::sin(heading);
    }
    return outline;
}

void StrokeOutliner(benchmark::State& state) {
    const Outline line = Polyline(int(state.range(0)));
    StrokeParam param;
    param.width = 3;
    CEnvelope envelope;
    StrokePathToOutline(envelope, line, param, nullptr);
    if (envelope.ContourCount() != 1)
        state.SkipWithError("the outliner gave no single outline");
    for (auto _ : state) {
        StrokePathToOutline(envelope, line, param, nullptr);
        benchmark::DoNotOptimize(envelope.First().PointCount());
    }
}

void ClipperOffsetter(benchmark::State& state) {
    const Outline line = Polyline(int(state.range(0)));
    if (line.Offset(96, 1, false).ContourCount() == 0)
        state.SkipWithError("the offsetter gave nothing");
    for (auto _ : state) {
        Outline outline = line.Offset(96, 1, false);
        benchmark::DoNotOptimize(outline.ContourCount());
    }
}

BENCHMARK(StrokeOutliner)->Arg(16)->Arg(1024);
BENCHMARK(ClipperOffsetter)->Arg(16)->Arg(1024);

} // namespace
