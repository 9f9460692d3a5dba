// Places a rotated SVG icon along a long curved line: ours renders the icon
// again for every placement (each has its own angle and sub-pixel offset),
// librsvg renders the same document at the same angles into a Cairo surface.
// Run by hand: build/.../bench/icons_along_path

#include "foundation/io/InputStream.h"
#include "geometry/shapes/Contour.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/icons/BitmapIcon.h"
#include "graphics/icons/IconsAlongPath.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <librsvg/rsvg.h>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>

#include <benchmark/benchmark.h>

using namespace ZandrivelCore;

namespace {

constexpr int32_t KSize = 1024;
constexpr double KIntervalPixels = 24;

// An arrow with a border and a dot: paths, a stroke and a circle. The icon
// keeps the element without its end tag, as style sheets hand it over.
const std::string KIconElement =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="16" viewBox="0 0 24 16">)"
    R"(<path d="M0 8 L16 0 L24 8 L16 16 Z" fill="#2060c0" stroke="#ffffff" stroke-width="1.5"/>)"
    R"(<circle cx="9" cy="8" r="3" fill="#ffd000"/>)";
const std::string KIconDocument = KIconElement + "</svg>";

// A sine wave across the target, about 1,900 pixels long.
const Contour& Wave() {
    static const Contour wave = [] {
        Contour contour;
        for (double x = 20; x <= KSize - 20; x += 4)
            contour.AppendPoint(x, KSize / 2 + 300 * std::sin(x / 80));
        return contour;
    }();
    return wave;
}

std::unique_ptr<CBitmapIcon> MakeIcon(const std::shared_ptr<CEngine>& engine) {
    MemoryInputStream stream(KIconElement.data(), KIconElement.size());
    CBitmapIcon::PlacementText half;
    half.Set("50%");
    return std::make_unique<CBitmapIcon>(engine, stream, 0, int64_t(KIconElement.size()), 0, 0, half, half,
                                         CBitmapIcon::PlacementText(), CBitmapIcon::PlacementText());
}

// Where the walk places icons: position in pixels and angle, recorded once
// so that librsvg renders at the same places.
struct TPlacement {
    double x;
    double y;
    double angle;
};

class CRecordingIcon final : public CIcon {
public:
    void Draw(GraphicsContext&, const Point&, Color) override {}
    int32_t TestOverlap(CLabelGraphicsContext&, const Point&, bool) override { return 0; }
    Rect Bounds() override { return Rect(-12, -8, 12, 8); }
    uint32_t DrawPlaced(const TIconDrawParam&, const AffineTransform& t, const Point2<double>&, const Point2<double>&,
                        uint32_t) override {
        placements.push_back(TPlacement{t.tx / 64, t.ty / 64, std::atan2(t.b, t.a)});
        return 0;
    }
    double StartOffset() override { return 12; }
    std::vector<TPlacement> placements;
};

const std::vector<TPlacement>& Placements() {
    static const std::vector<TPlacement> placements = [] {
        C32BitColorBitmapGraphicsContext context(std::make_shared<CEngine>(), KSize, KSize);
        CRecordingIcon icon;
        DrawIconsAlongPath(icon, context, nullptr, Wave(), false, 0, KIntervalPixels, Color(0));
        return icon.placements;
    }();
    return placements;
}

struct TRsvg {
    TRsvg() {
        GError* error = nullptr;
        handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(KIconDocument.data()),
                                           gsize(KIconDocument.size()), &error);
        if (error)
            g_error_free(error);
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, KSize, KSize);
        cr = cairo_create(surface);
    }
    ~TRsvg() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        if (handle)
            g_object_unref(handle);
    }
    // Renders the icon turned by the angle, its centre on the position.
    void Render(double x, double y, double angle) {
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_rotate(cr, angle);
        cairo_translate(cr, -12, -8);
        const RsvgRectangle viewport{0, 0, 24, 16};
        rsvg_handle_render_document(handle, cr, &viewport, nullptr);
        cairo_restore(cr);
    }
    uint64_t AlphaSum() {
        cairo_surface_flush(surface);
        const uint8_t* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        uint64_t sum = 0;
        for (int y = 0; y < KSize; y++)
            for (int x = 0; x < KSize; x++)
                sum += data[size_t(y) * size_t(stride) + size_t(x) * 4 + 3];
        return sum;
    }
    RsvgHandle* handle = nullptr;
    cairo_surface_t* surface;
    cairo_t* cr;
};

uint64_t AlphaSum(const Bitmap& bitmap) {
    uint64_t sum = 0;
    for (int32_t y = 0; y < bitmap.Height(); y++)
        for (int32_t x = 0; x < bitmap.Width(); x++)
            sum += bitmap.Row(y)[x * 4];
    return sum;
}

// Both draw the same icon: unturned, the covered alpha differs by less than
// a twentieth before the speed is compared. Along the line the sums part
// further by design: our icon is rendered turned inside its own 24 x 16
// bitmap, which cuts off the corners that librsvg draws in full.
bool SameDrawing() {
    auto icon = MakeIcon(std::make_shared<CEngine>());
    const std::shared_ptr<Bitmap> ours = icon->GetBitmap();
    TRsvg rsvg;
    if (!rsvg.handle || !ours || ours->Width() != 24 || ours->Height() != 16)
        return false;
    rsvg.Render(12, 8, 0);
    const double mine = double(AlphaSum(*ours));
    const double theirs = double(rsvg.AlphaSum());
    return theirs > 0 && std::fabs(mine - theirs) / theirs < 0.05;
}

void Ours(benchmark::State& state) {
    if (!SameDrawing()) {
        state.SkipWithError("our icons differ from librsvg's");
        return;
    }
    C32BitColorBitmapGraphicsContext context(std::make_shared<CEngine>(), KSize, KSize);
    auto icon = MakeIcon(context.Engine());
    for (auto _ : state) {
        DrawIconsAlongPath(*icon, context, nullptr, Wave(), false, 0, KIntervalPixels, Color(0));
        benchmark::ClobberMemory();
    }
    state.counters["icons"] = double(Placements().size());
}

void Librsvg(benchmark::State& state) {
    TRsvg rsvg;
    if (!rsvg.handle) {
        state.SkipWithError("librsvg refused the icon");
        return;
    }
    for (auto _ : state) {
        for (const TPlacement& p : Placements())
            rsvg.Render(p.x, p.y, p.angle);
        cairo_surface_flush(rsvg.surface);
        benchmark::ClobberMemory();
    }
    state.counters["icons"] = double(Placements().size());
}

BENCHMARK(Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Librsvg)->Unit(benchmark::kMillisecond);

} // namespace
