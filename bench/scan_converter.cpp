// Fills the same outlines through our scan converter and through Cairo into
// 32-bit bitmaps. Run by hand: build/.../bench/scan_converter

#include "geometry/shapes/Outline.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <cairo.h>

#include <benchmark/benchmark.h>

using namespace ZandrivelCore;

namespace {

// Width and height of both targets in pixels. The generators draw their centres at least one
// largest radius away from the edges, so no shape is clipped: a polygon centre lies between 40 and
// 472, and its radius is at most 40.
constexpr int32_t KSize = 512;

// Random polygons of 3 to 24 corners spread over the target.
Outline Polygons(int count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> centre(40, KSize - 40);
    std::uniform_real_distribution<double> radius(5, 40);
    std::uniform_int_distribution<int> corners(3, 24);
    Outline outline;
    for (int i = 0; i < count; i++) {
        Contour& c = outline.AppendContour();
        const double cx = centre(random);
        const double cy = centre(random);
        const int n = corners(random);
        // The angles grow evenly around the centre, so a polygon may be spiky but never crosses
        // itself. With n = 4 the corners lie at 0, 90, 180 and 270 degrees, each at its own random
        // distance.
        for (int k = 0; k < n; k++) {
            const double r = radius(random);
            const double a = 2 * M_PI * k / n;
            // Outline coordinates are whole 64ths of a pixel: 10.5 pixels become 672. AddToCairo
            // divides by 64 again, so Cairo gets the rounded positions and not the exact ones.
            c.Points().push_back(
                OutlinePoint(RoundHalfAway((cx + r * std::cos(a)) * 64), RoundHalfAway((cy + r * std::sin(a)) * 64)));
        }
        c.SetClosed(true);
    }
    return outline;
}

// Rings of cubic arcs: glyph-like curved outlines with holes.
Outline Rings(int count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> centre(60, KSize - 60);
    std::uniform_real_distribution<double> radius(20, 60);
    Outline outline;
    const double kappa = 0.5522847498;
    for (int i = 0; i < count; i++) {
        const double cx = centre(random);
        const double cy = centre(random);
        const double outer = radius(random);
        // Each ring appends two contours, the outer one first. OneByOne relies on this pairing.
        for (double r : {outer, -outer * 0.6}) {
            // A negative radius runs the other way round, which makes a hole.
            Contour& c = outline.AppendContour();
            const auto at = [&](double x, double y, int32_t type) {
                c.Points().push_back(OutlinePoint(RoundHalfAway((cx + x) * 64), RoundHalfAway((cy + y) * 64), type));
            };
            const double k = kappa * r;
            // Twelve points follow: four on the curve, each with two control points behind it. The
            // last curve has no end point of its own and runs back to the first point, which
            // AddToCairo has to allow for.
            at(r, 0, OutlinePoint::OnCurve);
            at(r, k, OutlinePoint::CubicControl);
            at(k, std::fabs(r), OutlinePoint::CubicControl);
            at(0, std::fabs(r), OutlinePoint::OnCurve);
            at(-k, std::fabs(r), OutlinePoint::CubicControl);
            at(-r, k, OutlinePoint::CubicControl);
            at(-r, 0, OutlinePoint::OnCurve);
            at(-r, -k, OutlinePoint::CubicControl);
            at(-k, -std::fabs(r), OutlinePoint::CubicControl);
            at(0, -std::fabs(r), OutlinePoint::OnCurve);
            at(k, -std::fabs(r), OutlinePoint::CubicControl);
            at(r, -k, OutlinePoint::CubicControl);
            c.SetClosed(true);
        }
    }
    return outline;
}

// Replaces the context's current path by the outline. Every contour needs at least one point, and
// cubic control points must come in pairs, as both generators make them.
void AddToCairo(cairo_t* cr, const Outline& outline) {
    cairo_new_path(cr);
    for (const Contour& c : outline.Contours()) {
        const std::vector<OutlinePoint>& p = c.Points();
        cairo_move_to(cr, p[0].x / 64.0, p[0].y / 64.0);
        for (size_t i = 1; i < p.size(); i++) {
            if (p[i].type == OutlinePoint::CubicControl) {
                // For a ring of 12 points the last pair of controls is at 10 and 11. As 10 + 2 is
                // not below 12, the curve ends at point 0.
                const OutlinePoint& end = i + 2 < p.size() ? p[i + 2] : p[0];
                cairo_curve_to(cr, p[i].x / 64.0, p[i].y / 64.0, p[i + 1].x / 64.0, p[i + 1].y / 64.0, end.x / 64.0,
                               end.y / 64.0);
                // Skips the second control point and the end point, which this curve has used up;
                // the loop's own step then reaches the next pair. From 1 the index goes to 4.
                i += 2;
            } else {
                cairo_line_to(cr, p[i].x / 64.0, p[i].y / 64.0);
            }
        }
        cairo_close_path(cr);
    }
}

// Owns the surface and the context drawing on it. The context holds a reference of its own to the
// surface, so both have to be released.
struct TCairoTarget {
    TCairoTarget() {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, KSize, KSize);
        cr = cairo_create(surface);
        // Under the winding rule the opposite directions of a ring's two contours add up to zero
        // inside the inner one, which leaves it empty.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
    ~TCairoTarget() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // Paints over what is already there, so repeated translucent fills grow more opaque. The
    // colour is that of our side: 0.2, 0.4 and 0.8 of 255 are 51, 102 and 204.
    void Fill(const Outline& outline, double alpha) {
        cairo_set_source_rgba(cr, 0.2, 0.4, 0.8, alpha);
        AddToCairo(cr, outline);
        cairo_fill(cr);
    }
    uint32_t Alpha(int x, int y) {
        // Cairo may hold back drawing, so the surface must be flushed before its memory is read
        // directly.
        cairo_surface_flush(surface);
        const uint8_t* row =
            cairo_image_surface_get_data(surface) + size_t(y) * size_t(cairo_image_surface_get_stride(surface));
        // Cairo stores a pixel as one 32-bit word in the machine's byte order with alpha in the
        // top 8 bits. Shifting the whole word finds alpha on either byte order, where picking a
        // byte would not.
        uint32_t pixel;
        std::memcpy(&pixel, row + size_t(x) * 4, 4);
        return pixel >> 24;
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

// The mean difference of alpha between both results: the check that both draw
// the same thing before their speed is compared.
double MeanAlphaDifference(const Outline& outline) {
    // Both sides fill with an opaque colour, so the alpha values compare how much of each pixel
    // the two converters take as covered.
    C32BitColorBitmapGraphicsContext ours(std::make_shared<CEngine>(), KSize, KSize);
    ours.SetColor(Color::FromChannels(51, 102, 204));
    ours.FillPath(outline);
    TCairoTarget cairo;
    cairo.Fill(outline, 1.0);
    double sum = 0;
    for (int y = 0; y < KSize; y++) {
        for (int x = 0; x < KSize; x++)
            sum += std::abs(int(ours.GetBitmap()->Row(y)[x * 4]) - int(cairo.Alpha(x, y)));
    }
    // The mean is over all 262144 pixels, empty ones included. The limit of 2.0 used by the
    // callers allows a total of 524288 alpha steps.
    return sum / (KSize * KSize);
}

// Both outlines are built on the first call, so the callers fetch theirs before the timed loop. A
// kind other than 0 gives the rings.
const Outline& Shapes(int kind) {
    static const Outline polygons = Polygons(200, 1);
    static const Outline rings = Rings(60, 2);
    return kind == 0 ? polygons : rings;
}

void Ours(benchmark::State& state) {
    const Outline& outline = Shapes(int(state.range(0)));
    // The check always fills opaquely on targets of its own, so it neither marks the timed bitmap
    // nor depends on the translucent argument.
    if (MeanAlphaDifference(outline) > 2.0) {
        state.SkipWithError("results differ from Cairo's");
        return;
    }
    C32BitColorBitmapGraphicsContext context(std::make_shared<CEngine>(), KSize, KSize);
    context.SetColor(state.range(1) ? Color::FromChannels(51, 102, 204, 128) : Color::FromChannels(51, 102, 204));
    for (auto _ : state) {
        // The bitmap isn't cleared between iterations; the same pixels are painted again and
        // again, as they are on Cairo's side.
        context.FillPath(outline);
        benchmark::ClobberMemory();
    }
}

void Cairo(benchmark::State& state) {
    const Outline& outline = Shapes(int(state.range(0)));
    TCairoTarget cairo;
    const double alpha = state.range(1) ? 128 / 255.0 : 1.0;
    for (auto _ : state) {
        cairo.Fill(outline, alpha);
        // Part of the timed work, so that drawing Cairo may have put off is counted.
        cairo_surface_flush(cairo.surface);
        benchmark::ClobberMemory();
    }
}

// The same shapes one at a time, as a map draws its objects: each polygon, or
// each ring with its hole, is a path of its own with a small bounding box.
std::vector<Outline> OneByOne(const Outline& outline, int kind) {
    const size_t perShape = kind == 0 ? 1 : 2;
    std::vector<Outline> shapes;
    // The 120 contours of the rings give 60 shapes, the 200 polygons one each. The bound keeps an
    // incomplete last group from being read past the end.
    for (size_t i = 0; i + perShape <= outline.Contours().size(); i += perShape) {
        Outline& shape = shapes.emplace_back();
        for (size_t k = 0; k < perShape; k++)
            shape.Contours().push_back(outline.Contours()[i + k]);
    }
    return shapes;
}

void OursOneByOne(benchmark::State& state) {
    const int kind = int(state.range(0));
    // The split copies contours, so it is done before the clock starts.
    const std::vector<Outline> shapes = OneByOne(Shapes(kind), kind);
    if (MeanAlphaDifference(Shapes(kind)) > 2.0) {
        state.SkipWithError("results differ from Cairo's");
        return;
    }
    C32BitColorBitmapGraphicsContext context(std::make_shared<CEngine>(), KSize, KSize);
    context.SetColor(Color::FromChannels(51, 102, 204, 128));
    for (auto _ : state) {
        // Shapes that overlap are blended one over the other here, while in a single path they are
        // covered once. The pixels therefore differ from those of Ours, and only CairoOneByOne
        // does the same work.
        for (const Outline& shape : shapes)
            context.FillPath(shape);
        benchmark::ClobberMemory();
    }
}

void CairoOneByOne(benchmark::State& state) {
    const int kind = int(state.range(0));
    const std::vector<Outline> shapes = OneByOne(Shapes(kind), kind);
    TCairoTarget cairo;
    for (auto _ : state) {
        for (const Outline& shape : shapes)
            cairo.Fill(shape, 128 / 255.0);
        // One flush for all the shapes, as with a whole drawing; a flush for each shape would add
        // a cost our side doesn't have.
        cairo_surface_flush(cairo.surface);
        benchmark::ClobberMemory();
    }
}

// Arguments: shapes (0 polygons, 1 curved rings), translucent (0 or 1).
BENCHMARK(Ours)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"curves", "translucent"});
BENCHMARK(Cairo)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"curves", "translucent"});
// Argument: shapes (0 polygons, 1 curved rings), drawn translucent.
BENCHMARK(OursOneByOne)->Arg(0)->Arg(1)->ArgName("curves");
BENCHMARK(CairoOneByOne)->Arg(0)->Arg(1)->ArgName("curves");

} // namespace
