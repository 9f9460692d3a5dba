// A frame drawn in strips of rows, each by a context of its own engine over
// the frame's bitmap, is the frame drawn whole, byte for byte: the strips only
// share out where pixels are written, never how a path is cut or covered.

#include "foundation/core/Result.h"
#include "geometry/shapes/Outline.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/context/PerspectiveGraphicsContext.h"
#include "graphics/context/PerspectiveView.h"
#include "graphics/paint/DashArray.h"
#include "support/OutlineTestSupport.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// Side of the square frame in pixels. The bitmaps, the view and the last entry of each strip
// layout use it, so that the strips cover the frame completely.
constexpr int32_t KSide = 160;

// Looking north at a tilt of 35 degrees: rows near the top show far ground.
PerspectiveMatrices TiltedMatrices() {
    PerspectiveView view;
    view.eyeX = 80;
    // The eye is 60 pixels below the bottom edge of the frame. Even the nearest row, y 160, is
    // about 100 in front of it (60 * cos 35 + 90 * sin 35), so none of the frame's ground is
    // behind the eye.
    view.eyeY = 220;
    view.eyeZ = 90;
    view.declinationDegrees = 35;
    view.fieldOfViewDegrees = 60;
    view.viewX1 = KSide;
    view.viewY1 = KSide;
    return SetPerspectiveView(view);
}

StrokeParam Stroke(double width, LineJoin join, std::vector<double> dashes = {}) {
    StrokeParam stroke;
    stroke.width = width;
    stroke.lineJoin = join;
    stroke.lineCap = LineCap::Round;
    stroke.miterLimit = 4;
    // Without entries the list stays null and the line solid; an empty list would draw nothing.
    if (!dashes.empty())
        stroke.dashArray = std::make_shared<DashArray>(std::move(dashes));
    return stroke;
}

// Converts pixels to 1/64 pixel, rounding to the nearest unit: 40.7 * 64 = 2604.8 becomes 2605.
Point P(double x, double y) { return Point(int32_t(std::lround(x * 64)), int32_t(std::lround(y * 64))); }

// A zigzag far beyond every edge, so that the clip cuts its stroke.
Contour Zigzag() { return MakeContour({P(-400, 30.3), P(40.7, 150.2), P(70.1, 8.6), P(110.5, 140.9), P(600, -300)}); }

// A closed star of five points about the centre, anti-aliased on every row it crosses.
Contour Star() {
    Contour star;
    for (int i = 0; i < 10; ++i) {
        // Even points are the tips at radius 71.7, odd ones the notches at 28.3. Point 0 is
        // straight up at (80.4, 7.9), and the fractional centre keeps the edges off the pixel
        // grid.
        const double angle = i * std::numbers::pi / 5, radius = i % 2 ? 28.3 : 71.7;
        star.AppendPoint(OutlinePoint(P(80.4 + radius * std::sin(angle), 79.6 - radius * std::cos(angle))));
    }
    star.SetClosed(true);
    return star;
}

using TDrawing = std::function<void(GraphicsContext&)>;

// The drawing runs once for the whole frame and again for each strip, on a new context each time,
// so it sets the paint and stroke it needs itself and may not depend on an earlier run.
struct TCase {
    const char* name;
    TDrawing draw;
};

const TCase KCases[] = {
    {"a star filled translucent over an opaque one",
     [](GraphicsContext& context) {
         Outline star;
         star.AppendContour() = Star();
         context.SetColor(Color(0xFF2040C0));
         context.FillPath(star);
         // Translucent paint shows rows written twice: if two strips both drew a row at their
         // common edge, the second coat would change its bytes.
         context.SetColor(Color(0x80C08020));
         context.FillPath(star.Offset(-5 * 64, 0, false));
     }},
    {"a wide stroke with miter joins cut at the edges",
     [](GraphicsContext& context) {
         Outline line;
         line.AppendContour() = Zigzag();
         context.SetStrokeParam(Stroke(9.5, LineJoin::Miter));
         context.SetColor(Color(0xE0306090));
         // The stroke is cut at the frame's clip. Were it cut at the rows of a strip instead, the
         // joins and ends near that strip would take another shape.
         context.StrokePath(line, nullptr, true);
     }},
    {"a dashed stroke with round joins",
     [](GraphicsContext& context) {
         Outline line;
         line.AppendContour() = Zigzag();
         // The dash pattern starts where the line enters the clip, so a strip that cut the line at
         // its own rows would shift all its dashes.
         context.SetStrokeParam(Stroke(3.2, LineJoin::Round, {4.5, 2.5}));
         context.SetColor(Color(0xFF10A010));
         context.StrokePath(line, nullptr, true);
     }},
    {"a cleared frame with a translucent rectangle and a bitmap across strips",
     [](GraphicsContext& context) {
         context.SetColor(Color(0xFFFFFFFF));
         context.FillRect(Rect(0, 0, KSide, KSide));
         // The strips share one bitmap and are drawn in turn, so clearing has to respect the row
         // limit as well; a full clear would wipe out the strips already finished.
         context.Clear();
         context.SetColor(Color(0x7F0000FF));
         context.FillRect(Rect(13, 17, 149, 121));
         Bitmap block(BitmapType::Color32, 40, 60);
         for (size_t i = 0; i < block.StorageBytes(); ++i)
             block.Pixels()[i] = uint8_t(i % 4 == 3 ? 255 : i * 13);
         context.SetAlpha(255);
         // On the flat frame the block covers rows 31 to 90 and so crosses a strip edge in each of
         // the layouts.
         context.DrawBitmap(block, Point(57, 31));
     }},
};

enum class Tilt {
    Flat,
    Tilted
};

// Draws into the context over the bitmap made for the engine, through the
// tilted perspective when asked, limited to the rows when the band is given.
void DrawInto(const TDrawing& draw, Tilt tilt, const std::shared_ptr<CEngine>& engine, Bitmap& bitmap,
              std::optional<std::pair<int32_t, int32_t>> band) {
    // Declared before the perspective context that draws through it, so that it is destroyed after
    // it.
    C32BitColorBitmapGraphicsContext flat(engine, bitmap);
    std::optional<CPerspectiveGraphicsContext> perspective;
    if (tilt == Tilt::Tilted)
        perspective.emplace(flat, TiltedMatrices());
    GraphicsContext& context = perspective ? static_cast<GraphicsContext&>(*perspective) : flat;
    // The limit is set on the outer context, so with a tilt it has to be passed on to the flat one
    // that writes the pixels. The first row belongs to the band, the second is the row after its
    // end.
    if (band)
        context.LimitRows(band->first, band->second);
    draw(context);
}

} // namespace

TEST(RowLimit, StripsOfOwnEnginesDrawTheWholeFrameByteForByte) {
    // Neighbouring entries form a strip, so five borders make four strips. Three of the strips are
    // a single row high: 0 to 1, 37 to 38 and 53 to 54.
    const std::vector<int32_t> layouts[] = {{0, 80, KSide}, {0, 1, 37, 38, 100, KSide}, {0, 53, 54, 107, KSide}};
    for (const TCase& c : KCases) {
        for (const Tilt tilt : {Tilt::Flat, Tilt::Tilted}) {
            SCOPED_TRACE(std::string(c.name) + (tilt == Tilt::Flat ? ", flat" : ", tilted"));
            Bitmap whole(BitmapType::Color32, KSide, KSide);
            DrawInto(c.draw, tilt, std::make_shared<CEngine>(), whole, std::nullopt);
            // Counts bytes that are not 0, not pixels; a blank frame would match its strips
            // without proving anything.
            size_t drawn = 0;
            for (size_t i = 0; i < whole.StorageBytes(); ++i)
                drawn += whole.Pixels()[i] != 0 ? 1u : 0u;
            ASSERT_GT(drawn, 1000u) << "the case draws something to compare";
            for (const std::vector<int32_t>& rows : layouts) {
                Bitmap strips(BitmapType::Color32, KSide, KSide);
                // Every strip gets an engine of its own but writes into the same bitmap, so no
                // state can be handed from one strip to the next except the pixels themselves.
                for (size_t s = 0; s + 1 < rows.size(); ++s)
                    DrawInto(c.draw, tilt, std::make_shared<CEngine>(), strips, std::pair(rows[s], rows[s + 1]));
                EXPECT_EQ(std::memcmp(whole.Pixels(), strips.Pixels(), whole.StorageBytes()), 0)
                    << "strips of " << rows.size() - 1;
            }
        }
    }
}

TEST(RowLimit, ARowLimitedContextWritesOnlyItsRowsAndSaysWhatItMayReach) {
    Bitmap bitmap(BitmapType::Color32, KSide, KSide);
    C32BitColorBitmapGraphicsContext context(std::make_shared<CEngine>(), bitmap);
    EXPECT_TRUE(context.MayReach(Rect(0, 500 * 64, 64, 501 * 64))) << "every row is written without a limit";
    context.LimitRows(40, 60);
    context.SetColor(Color(0xFFFFFFFF));
    context.FillRect(Rect(0, 0, KSide, KSide));
    for (int32_t y = 0; y < KSide; ++y) {
        SCOPED_TRACE(y);
        // The fill spans the full width, so the first column stands for the row. The band is half
        // open: 40 is written, 60 is not.
        EXPECT_EQ(bitmap.Row(y)[0] != 0, y >= 40 && y < 60);
    }
    // Top and bottom are in pixels and are scaled to 1/64 pixel for the query. The answer may be
    // yes for a shape that misses the band narrowly, since edges can spill into the next row: one
    // ending at 39 counts for a band from 40, one ending at 30 does not.
    struct Reach {
        const char* name;
        int32_t top;
        int32_t bottom;
        bool reached;
    } reaches[] = {
        {"inside", 45, 50, true},
        {"well above", 0, 30, false},
        {"a row above, touching by anti-aliasing", 10, 39, true},
        {"well below", 70, 100, false},
        {"straddling the band", 0, 100, true},
    };
    for (const Reach& r : reaches) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(context.MayReach(Rect(0, r.top * 64, 64, r.bottom * 64)), r.reached);
    }
    Bitmap alpha(BitmapType::Alpha8, 8, 8);
    // The context writes four bytes a pixel, so a bitmap with one byte a pixel is refused by
    // throwing a Result.
    EXPECT_THROW(C32BitColorBitmapGraphicsContext(std::make_shared<CEngine>(), alpha), Result);
}
