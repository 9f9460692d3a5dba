#include "graphics/context/DashedStrokeTraverser.h"

#include "foundation/core/Result.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/context/PerspectiveGraphicsContext.h"
#include "graphics/context/PerspectiveView.h"
#include "graphics/paint/DashArray.h"
#include "support/RasterTestSupport.h"

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

constexpr int32_t KViewSize = 100;

// A 100 x 100 target that counts the solid strokes it is asked for: one per dash.
class TCountingContext final : public C32BitColorBitmapGraphicsContext {
public:
    TCountingContext() : C32BitColorBitmapGraphicsContext(std::make_shared<CEngine>(), KViewSize, KViewSize) {}

    uint32_t StrokePath(const MPath& path, const AffineTransform* transform, bool clip) override {
        if (!GetStrokeParam().dashArray)
            ++solidStrokes;
        return C32BitColorBitmapGraphicsContext::StrokePath(path, transform, clip);
    }

    std::vector<uint8_t> Pixels() {
        const Bitmap& bitmap = *GetBitmap();
        return std::vector<uint8_t>(bitmap.Pixels(), bitmap.Pixels() + bitmap.StorageBytes());
    }

    uint64_t solidStrokes = 0;
};

struct TStroke {
    std::vector<double> dashes;
    double width = 2;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Round;
    Color color = Color(0xFF2040C0);
};

void SetStroke(GraphicsContext& context, const TStroke& stroke, bool dashed) {
    StrokeParam param;
    param.width = stroke.width;
    param.lineCap = stroke.cap;
    param.lineJoin = stroke.join;
    if (dashed)
        param.dashArray = std::make_shared<DashArray>(stroke.dashes);
    context.SetStrokeParam(param);
    context.SetColor(stroke.color);
}

// Strokes the path dashed as the context does, giving the entries the walk
// stepped through one by one.
uint64_t StrokeDashed(GraphicsContext& context, const MPath& path, const AffineTransform* transform) {
    CDashedStrokeTraverser traverser(context, transform);
    traverser.Stroke(path, nullptr);
    return traverser.EntriesWalked();
}

Point At(double xPixels, double yPixels) { return Point(RoundHalfAway(xPixels * 64), RoundHalfAway(yPixels * 64)); }

Contour Polyline(const std::vector<Point>& points, bool closed = false) {
    Contour contour;
    for (const Point& p : points)
        contour.Points().push_back(OutlinePoint(p.x, p.y));
    contour.SetClosed(closed);
    return contour;
}

// A straight leg of a path along x, with the distance walked on the path
// before it: what the 4-on, 4-off pattern draws on it is known in closed form.
struct TLeg {
    double startX;
    double endX;
    double y;
    double walkedBefore;
};

// The dashes of the 4, 4 pattern on the leg whose points lie within the
// pixel columns from minX to maxX, each as its own two-point contour.
std::vector<Contour> DashesOnLeg(const TLeg& leg, double minX, double maxX) {
    const double direction = leg.endX > leg.startX ? 1 : -1;
    const double length = std::fabs(leg.endX - leg.startX);
    // The distances along the leg where the window begins and ends.
    const double near = std::max(0.0, direction > 0 ? minX - leg.startX : leg.startX - maxX);
    const double far = std::min(length, direction > 0 ? maxX - leg.startX : leg.startX - minX);
    std::vector<Contour> dashes;
    for (double k = std::floor((near + leg.walkedBefore) / 8) - 1; 8 * k - leg.walkedBefore <= far + 8; ++k) {
        const double begin = std::max(0.0, 8 * k - leg.walkedBefore);
        const double end = std::min(length, 8 * k - leg.walkedBefore + 4);
        // Only dashes with some length on this leg: one starting at its very end
        // belongs to the next.
        if (end <= begin)
            continue;
        dashes.push_back(
            Polyline({At(leg.startX + direction * begin, leg.y), At(leg.startX + direction * end, leg.y)}));
    }
    return dashes;
}

std::vector<uint8_t> DrawnOneByOne(const std::vector<Contour>& dashes, const TStroke& stroke,
                                   const AffineTransform* transform) {
    TCountingContext context;
    SetStroke(context, stroke, false);
    for (const Contour& dash : dashes)
        context.StrokePath(dash, transform, false);
    return context.Pixels();
}

AffineTransform TurnAboutViewCentre(double degrees) {
    AffineTransform turn;
    turn.Translate(-50, -50);
    turn.Rotate(degrees * std::numbers::pi / 180);
    turn.Translate(50, 50);
    return turn;
}

} // namespace

// Map lines reach the drawing with coordinates near 10^9 in 1/64 pixel. With a
// transform no clip is cut before the walk, and every dash of the 32 million
// pixels was walked and stroked (minutes); now the walk jumps to where the
// line comes back into view, with the phase it has there, and the drawn pixels
// are those of the dashes in view drawn one by one.
TEST(DashedStrokeTraverser, WorkIsBoundedByWhatCanShow) {
    // There and back along x, 25 pixels apart: the way back shows the phase
    // carried exactly over 32 million pixels and a corner far out of view.
    constexpr double KFar = 16000000; // pixels; 1.024 * 10^9 in 1/64 pixel
    const std::vector<TLeg> legs = {{-KFar, KFar, 20, 0}, {KFar, -KFar, 45, 2 * KFar + 25}};
    Outline path;
    path.Contours().push_back(Polyline({At(-KFar, 20), At(KFar, 20), At(KFar, 45), At(-KFar, 45)}));

    struct Case {
        const char* name;
        AffineTransform transform;
    };
    const Case cases[] = {
        {"translation", AffineTransform(1, 0, 0, 1, 0.5, 3)},
        {"quarter turn", AffineTransform(0, 1, -1, 0, 100, 0)},
        {"scaled by 2", AffineTransform(2, 0, 0, 2, -20, 0)},
        {"shrunk by half", AffineTransform(0.5, 0, 0, 0.5, 25, 25)},
        {"turned by 30 degrees", TurnAboutViewCentre(30)},
    };
    // Square caps reach furthest from a dash's end: a dash cut where the walk
    // comes back into view would show its cap if the margin fell short.
    TStroke thin;
    thin.dashes = {4, 4};
    TStroke squareCapped = thin;
    squareCapped.width = 6;
    squareCapped.cap = LineCap::Square;
    for (const Case& c : cases) {
        for (const TStroke& stroke : {thin, squareCapped}) {
            SCOPED_TRACE(testing::Message() << c.name << ", width " << stroke.width);
            TCountingContext context;
            SetStroke(context, stroke, true);
            const uint64_t walked = StrokeDashed(context, path, &c.transform);
            // Each leg crosses the view, widened by the reach of the outline, in
            // under 300 pixels of the path for these transforms: at most 75
            // entries, and two cycles of two entries more at each jump. Walking
            // the whole path took 16 million.
            EXPECT_LE(walked, 2u * (75 + 8));
            EXPECT_LE(context.solidStrokes, walked / 2 + 1);

            std::vector<Contour> expected;
            for (const TLeg& leg : legs) {
                for (Contour& dash : DashesOnLeg(leg, -400, 400))
                    expected.push_back(std::move(dash));
            }
            EXPECT_NE(std::vector<uint8_t>(4 * KViewSize * KViewSize, 0), context.Pixels()) << "something shows";
            EXPECT_EQ(DrawnOneByOne(expected, stroke, &c.transform), context.Pixels());
        }
    }
}

// Fixed fault: a miter limit that gives mitres no bound (below 1, not a
// number, infinite, or merely huge) turned the skipping off, and every dash
// of the path was walked and stroked. Mitres are now taken to reach at most
// eleven half widths; the dashes in view are drawn as before.
TEST(DashedStrokeTraverser, WorkIsBoundedWhateverTheMiterLimit) {
    constexpr double KFar = 20000; // pixels: 20,000 entries on the two legs
    const std::vector<TLeg> legs = {{-KFar, KFar, 20, 0}, {KFar, -KFar, 45, 2 * KFar + 25}};
    Outline path;
    path.Contours().push_back(Polyline({At(-KFar, 20), At(KFar, 20), At(KFar, 45), At(-KFar, 45)}));
    const AffineTransform shift(1, 0, 0, 1, 0.5, 3);
    const double limits[] = {
        0.5, 0, -1, 1e300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 4};
    std::vector<Contour> expected;
    for (const TLeg& leg : legs) {
        for (Contour& dash : DashesOnLeg(leg, -400, 400))
            expected.push_back(std::move(dash));
    }
    for (const double limit : limits) {
        SCOPED_TRACE(testing::Message() << "miter limit " << limit);
        TStroke stroke;
        stroke.dashes = {4, 4};
        stroke.join = LineJoin::Miter;
        TCountingContext context;
        SetStroke(context, stroke, true);
        StrokeParam param = context.GetStrokeParam();
        param.miterLimit = limit;
        context.SetStrokeParam(param);
        // Each leg crosses the view widened by eleven half widths and a pixel:
        // 31 entries, and two cycles of two entries more at each jump.
        EXPECT_LE(StrokeDashed(context, path, &shift), 2u * (31 + 8));
        EXPECT_EQ(DrawnOneByOne(expected, stroke, &shift), context.Pixels());
    }
}

namespace {

// A wrapped target that counts the fills it is handed.
class TFillCountingContext final : public C32BitColorBitmapGraphicsContext {
public:
    TFillCountingContext() : C32BitColorBitmapGraphicsContext(std::make_shared<CEngine>(), KViewSize, KViewSize) {}

    uint32_t FillPath(const MPath& path) override {
        ++fills;
        return C32BitColorBitmapGraphicsContext::FillPath(path);
    }

    uint64_t fills = 0;
};

} // namespace

// Fixed fault: a target without a clip cut nothing before the walk and
// skipped nothing during it. A perspective target, whose clip lies in the
// display coordinates of the target it wraps, has none once given the
// unbounded one; the part of its plane that is visible bounds the dashes now.
TEST(DashedStrokeTraverser, WorkIsBoundedWithoutAClip) {
    constexpr double KFar = 20000;
    Outline path;
    path.Contours().push_back(Polyline({At(-KFar, 50), At(KFar, 50)}));
    // Straight down on the view from where a field of view of 90 degrees
    // takes in exactly the view: the plane shows as it is.
    PerspectiveView view;
    view.eyeX = view.eyeY = view.eyeZ = KViewSize / 2;
    view.declinationDegrees = 90;
    view.fieldOfViewDegrees = 90;
    view.viewX1 = view.viewY1 = KViewSize;
    const AffineTransform shift(1, 0, 0, 1, 0.5, 3);
    for (const AffineTransform* transform : {static_cast<const AffineTransform*>(nullptr), &shift}) {
        SCOPED_TRACE(transform ? "with a transform" : "without a transform");
        TFillCountingContext wrapped;
        CPerspectiveGraphicsContext context(wrapped, SetPerspectiveView(view));
        context.SetClip(Rect::Unbounded());
        ASSERT_TRUE(context.Clip().IsUnbounded());
        TStroke stroke;
        stroke.dashes = {4, 4};
        SetStroke(context, stroke, true);
        EXPECT_EQ(context.StrokePath(path, transform, false), Result::Success);
        // 100 pixels of the line in view, widened by the reach of the
        // outline: some 15 dashes, against the 5,000 of the whole line.
        EXPECT_GT(wrapped.fills, 10u);
        EXPECT_LE(wrapped.fills, 20u);
    }
}

// Dashes wholly outside the view are neither walked one by one nor stroked.
TEST(DashedStrokeTraverser, NothingOutsideTheViewIsStroked) {
    // 8 * 10^7 pixels of sides around the view, with an odd list.
    Outline path;
    path.Contours().push_back(Polyline({At(-1e7, -1e7), At(1e7, -1e7), At(1e7, 1e7), At(-1e7, 1e7)}, true));
    TStroke stroke;
    stroke.dashes = {3, 2, 1};
    TCountingContext context;
    SetStroke(context, stroke, true);
    const AffineTransform shift(1, 0, 0, 1, 0, 1);
    // Four sides, each jumped in at most two cycles of six entries.
    EXPECT_LE(StrokeDashed(context, path, &shift), 4u * 12);
    EXPECT_EQ(context.solidStrokes, 0u);
    EXPECT_EQ(std::vector<uint8_t>(4 * KViewSize * KViewSize, 0), context.Pixels());
}

// A line inside the view is walked dash by dash as it always was: the dashes
// handed to the solid stroke and the pixels drawn are those of each dash
// drawn alone.
TEST(DashedStrokeTraverser, DashesInViewAreUnchanged) {
    struct Case {
        const char* name;
        AffineTransform transform;
    };
    const Case cases[] = {
        {"translation", AffineTransform(1, 0, 0, 1, 0.5, 3)},
        {"turned by 30 degrees", TurnAboutViewCentre(30)},
    };
    TStroke stroke;
    stroke.dashes = {4, 4};
    stroke.cap = LineCap::Round;
    const TLeg leg{10, 90, 50, 0};
    Outline path;
    path.Contours().push_back(Polyline({At(leg.startX, leg.y), At(leg.endX, leg.y)}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCountingContext context;
        SetStroke(context, stroke, true);
        EXPECT_EQ(StrokeDashed(context, path, &c.transform), 20u) << "ten dashes and ten gaps";
        EXPECT_EQ(context.solidStrokes, 10u);
        EXPECT_EQ(DrawnOneByOne(DashesOnLeg(leg, 0, 100), stroke, &c.transform), context.Pixels());
    }
}

// A pattern repeating within less than 1/64 pixel on the target ("0.00001
// 0.00001" made 10^5 dashes a pixel) draws the plain line, with no entry walked.
TEST(DashedStrokeTraverser, PatternFinerThanTheDrawingGridDrawsThePlainLine) {
    struct Case {
        const char* name;
        std::vector<double> dashes;
        AffineTransform transform;
        bool plain;
    };
    const Case cases[] = {
        {"0.00001 0.00001", {0.00001, 0.00001}, AffineTransform(), true},
        {"0.00001 0.00001 translated", {0.00001, 0.00001}, AffineTransform(1, 0, 0, 1, 0.5, 3), true},
        // An odd list repeats with the same roles after two passes: 0.01 pixel.
        {"one entry of 0.005", {0.005}, AffineTransform(), true},
        {"0.01 0.01 shrunk by half", {0.01, 0.01}, AffineTransform(0.5, 0, 0, 0.5, 25, 25), true},
        // 0.02 pixel repeats are drawn as dashes, and are not many.
        {"0.01 0.01", {0.01, 0.01}, AffineTransform(), false},
        // A gap below the shortest entry is walked as one pixel.
        {"entries below the shortest", {1e-7, 1e-9}, AffineTransform(), false},
    };
    const Outline path = MakeOutline({MakeContour({20 * 64, 50 * 64, 30 * 64, 50 * 64}, false)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStroke stroke;
        stroke.dashes = c.dashes;
        stroke.color = Color(0x802040C0); // overlapping dashes would darken it
        TCountingContext context;
        SetStroke(context, stroke, true);
        const AffineTransform* transform = c.transform.IsIdentity() ? nullptr : &c.transform;
        const uint64_t walked = StrokeDashed(context, path, transform);
        if (!c.plain) {
            // 10 pixels in entries of 0.01 pixel, give or take the rounding of
            // the distances walked.
            EXPECT_GT(walked, 0u);
            EXPECT_LE(walked, 1010u);
            continue;
        }
        EXPECT_EQ(walked, 0u);
        EXPECT_EQ(context.solidStrokes, 1u);
        TCountingContext plain;
        SetStroke(plain, stroke, false);
        plain.StrokePath(path, transform, false);
        EXPECT_EQ(plain.Pixels(), context.Pixels());
    }
}
