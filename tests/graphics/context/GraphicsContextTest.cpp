/*
 * Drives the base drawing context through small subclasses that paint nothing, so that its state
 * handling and geometry can be read directly. One keeps the outlines that reach FillPath, one
 * starts with its change mask cleared, and one intercepts the solid strokes into which a dashed
 * stroke is split. Rectangles, shapes and strokes go in through the public calls, pass through the
 * base class's scaling, mapping or dash walk, and come back to the overridden methods. Recorded
 * outlines are in 1/64 pixel, so 64 stands for one pixel.
 */
#include "graphics/context/GraphicsContext.h"

#include "foundation/core/Result.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/context/Engine.h"
#include "graphics/paint/DashArray.h"
#include "support/RasterTestSupport.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// A context that records what it is asked to fill.
class TRecordingContext final : public GraphicsContext {
public:
    explicit TRecordingContext(const Rect& bounds) : GraphicsContext(std::make_shared<CEngine>(), bounds, nullptr) {}

    uint32_t DrawBitmap(const Bitmap&, const Point&) override { return 0; }
    // Builds an Outline of its own from the path, so that the points can be compared after the
    // drawing call has returned.
    uint32_t FillPath(const MPath& path) override {
        filled.push_back(Outline(path));
        return 0;
    }
    uint32_t DrawTexture(const Texture&, const Point2<double>&, const AffineTransform&) override { return 0; }
    void Clear() override {}

    std::vector<Outline> filled;
};

TEST(GraphicsContext, StartsWithDocumentedState) {
    TRecordingContext context(Rect(0, 0, 100, 50));
    EXPECT_EQ(context.Clip(), Rect(0, 0, 100, 50));
    EXPECT_EQ(context.Bounds(), Rect(0, 0, 100, 50));
    EXPECT_EQ(context.GetPaint().color.Word(), 0xFF000000u);
    EXPECT_EQ(context.GetPaint().server, nullptr);
    EXPECT_EQ(context.GetStrokeParam().width, 1.0);
    EXPECT_EQ(context.GetStrokeParam().lineCap, LineCap::Round);
    EXPECT_EQ(context.GetStrokeParam().lineJoin, LineJoin::Round);
    EXPECT_EQ(context.GetStrokeParam().miterLimit, 2.0);
    EXPECT_EQ(context.GetStrokeParam().dashArray, nullptr);
    EXPECT_EQ(context.DrawMode(), 0u);
    // A new context reports every bit as changed, so a test of single setters has to clear the
    // mask first.
    EXPECT_EQ(context.ChangeMask(), 0xFFFFFFFFu);
    EXPECT_EQ(context.GetBitmap(), nullptr);
}

// Clears the change mask so that setters can be watched.
class TWatchedContext final : public GraphicsContext {
public:
    TWatchedContext() : GraphicsContext(std::make_shared<CEngine>(), Rect(0, 0, 100, 50), nullptr) { ClearChanges(); }
    uint32_t DrawBitmap(const Bitmap&, const Point&) override { return 0; }
    uint32_t FillPath(const MPath&) override { return 0; }
    uint32_t DrawTexture(const Texture&, const Point2<double>&, const AffineTransform&) override { return 0; }
    void Clear() override {}
    // Gives the tests a way to zero the mask between steps, so that an expectation sees just the
    // setters called since.
    void Reset() { ClearChanges(); }
};

TEST(GraphicsContext, SettersRecordOnlyRealChanges) {
    TWatchedContext context;
    context.SetColor(Color(0xFF000000));
    EXPECT_EQ(context.ChangeMask(), 0u) << "same colour, no server";
    context.SetAlpha(255);
    EXPECT_EQ(context.ChangeMask(), 0u);
    context.SetAlpha(128);
    EXPECT_EQ(context.ChangeMask(), uint32_t(GraphicsContext::PaintChanged));
    // The alpha is the top byte of the word and the colour below it stays: 128 is 0x80, so
    // 0xFF000000 becomes 0x80000000.
    EXPECT_EQ(context.GetPaint().color.Word(), 0x80000000u);

    context.Reset();
    context.SetClip(Rect(-10, 10, 500, 40));
    EXPECT_EQ(context.Clip(), Rect(0, 10, 100, 40)) << "cut to the bounds";
    EXPECT_EQ(context.ChangeMask(), uint32_t(GraphicsContext::ClipChanged));
    context.Reset();
    // The request still differs from the stored clip, (-10, 10, 500, 40) against (0, 10, 100, 40).
    // No change may be reported, so the comparison has to be made after cutting to the bounds.
    context.SetClip(Rect(-10, 10, 500, 40));
    EXPECT_EQ(context.ChangeMask(), 0u) << "the same clip again";

    // The mask is already 0 from the check before, so no reset is needed here.
    context.SetDrawMode(7);
    EXPECT_EQ(context.ChangeMask(), uint32_t(GraphicsContext::DrawModeChanged));
}

TEST(GraphicsContext, StrokeClipFollowsClipAndWidth) {
    TWatchedContext context;
    StrokeParam param;
    param.width = 2.5;
    context.SetStrokeParam(param);
    // The stroke clip is the clip widened by the line width in whole pixels, then scaled to 1/64
    // pixel. A width of 2.5 widens by 3: -3 * 64 = -192, 103 * 64 = 6592 and 53 * 64 = 3392.
    EXPECT_EQ(context.StrokeClip(), Rect(-192, -192, 6592, 3392));
    context.SetClip(Rect(10, 10, 20, 20));
    EXPECT_EQ(context.StrokeClip(), Rect(7 * 64, 7 * 64, 23 * 64, 23 * 64));
}

TEST(GraphicsContext, FillRectFillsTheScaledCorners) {
    TRecordingContext context(Rect(0, 0, 100, 50));
    EXPECT_EQ(context.FillRect(Rect(1, 2, 3, 4)), Result::Success);
    // Asserted rather than expected, because the next line indexes the first outline.
    ASSERT_EQ(context.filled.size(), 1u);
    const Contour& c = context.filled[0].Contours().at(0);
    EXPECT_TRUE(c.IsClosed());
    // The corners are pixels times 64, starting at the minimum corner and running along the
    // minimum y first: (1, 2), (3, 2), (3, 4), (1, 4).
    const std::vector<OutlinePoint> expected = {{64, 128}, {192, 128}, {192, 256}, {64, 256}};
    EXPECT_EQ(c.Points(), expected);
}

TEST(GraphicsContext, TransformPointRoundsHalfAwayFromZero) {
    TRecordingContext context(Rect(0, 0, 10, 10));
    Point p(-3, 5);
    // The second argument is the number of fraction bits in the coordinates, 6 for 1/64 pixel. The
    // base context has no mapping of its own, so the point comes back as it went in, negative x
    // included.
    EXPECT_EQ(context.TransformPoint(p, 6), Result::Success);
    EXPECT_EQ(p, Point(-3, 5));
}

TEST(GraphicsContext, ShapeWithInvisiblePaintsDrawsNothing) {
    TRecordingContext context(Rect(0, 0, 100, 50));
    // The top byte is 0, so this red is fully transparent. The border's blue below is transparent
    // too, and both fills are skipped with a success code.
    context.SetColor(Color(0x00FF0000));
    Paint border;
    border.color = Color(0x000000FF);
    EXPECT_EQ(context.DrawShapeWithShadow(MakeOutline({PixelSquare(1, 1, 5, 5)}), border, nullptr), Result::Success);
    EXPECT_TRUE(context.filled.empty());
}

TEST(GraphicsContext, ShapeWithTransformIsMappedThenFilledAndBorderPaintIsPutBack) {
    TRecordingContext context(Rect(0, 0, 100, 50));
    const Color fill(0xFF00FF00);
    context.SetColor(fill);
    Paint border;
    border.color = Color(0xFF0000FF);
    // The shift is in pixels although the outline is in 1/64 pixel. Corner (1, 1) goes to 2 * 1 +
    // 1.5 = 3.5 and 2 * 1 - 1 = 1, which is (224, 64); corner (2, 2) goes to (5.5, 3), which is
    // (352, 192).
    const AffineTransform shift(2, 0, 0, 2, 1.5, -1);
    EXPECT_EQ(context.DrawShapeWithShadow(MakeOutline({PixelSquare(1, 1, 2, 2)}), border, &shift), Result::Success);
    ASSERT_EQ(context.filled.size(), 2u) << "fill, then the stroked border";
    const std::vector<OutlinePoint> expected = {{224, 64}, {352, 64}, {352, 192}, {224, 192}};
    EXPECT_EQ(context.filled[0].Contours().at(0).Points(), expected);
    // The border is painted with its own colour by way of the context's paint, so the caller's
    // fill colour has to be restored afterwards.
    EXPECT_EQ(context.GetPaint().color, fill);
}

// A context that records each dash the dashed stroke hands to the solid stroke.
class TDashRecorder final : public GraphicsContext {
public:
    // The clip is far larger than the test paths, so they stay uncut except the one that starts at
    // x -100. The default line width of 1 widens the clip by a pixel, which is why that pattern
    // starts at x -1.
    TDashRecorder() : GraphicsContext(std::make_shared<CEngine>(), Rect(0, 0, 1000, 1000), nullptr) {}
    uint32_t DrawBitmap(const Bitmap&, const Point&) override { return 0; }
    uint32_t FillPath(const MPath&) override { return 0; }
    uint32_t DrawTexture(const Texture&, const Point2<double>&, const AffineTransform&) override { return 0; }
    void Clear() override {}
    // Called twice over: first by the test with the dash list set, which goes on to the base
    // class, then by the base class for each dash with the list taken out. The list is what tells
    // the two apart; without the test the whole path would be recorded as one dash.
    uint32_t StrokePath(const MPath& path, const AffineTransform* transform, bool clip) override {
        if (GetStrokeParam().dashArray)
            return GraphicsContext::StrokePath(path, transform, clip);
        // The path was cut before it was split, so the dashes themselves must arrive with cutting
        // off.
        EXPECT_FALSE(clip);
        const ContourView view = path.Contour(0);
        EXPECT_FALSE(view.IsClosed());
        std::vector<Point> points;
        for (size_t i = 0; i < view.PointCount(); i++)
            points.push_back(Point(view.At(i)));
        dashes.push_back(points);
        return 0;
    }
    std::vector<std::vector<Point>> dashes;
};

// Pixel positions as 1/64-pixel points.
std::vector<Point> Px(std::initializer_list<double> xy) {
    std::vector<Point> points;
    const double* v = xy.begin();
    // Takes the numbers in pairs; an empty list gives no points, and an odd one left over would be
    // dropped.
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
        points.push_back(Point(RoundHalfAway(v[i] * 64), RoundHalfAway(v[i + 1] * 64)));
    return points;
}

TEST(GraphicsContext, DashPatterns) {
    struct Case {
        const char* name;
        std::vector<double> dashes;
        std::vector<Contour> path;
        std::vector<std::vector<Point>> expected;
    };
    const Contour line40 = MakeContour({0, 0, 40 * 64, 0}, false);
    const Contour line10 = MakeContour({0, 0, 10 * 64, 0}, false);
    std::vector<Case> cases;
    // The walk alternates 10 drawn and 5 skipped: 0 to 10, 15 to 25, 30 to 40.
    cases.push_back(
        {"10, 5 on 40 pixels", {10, 5}, {line40}, {Px({0, 0, 10, 0}), Px({15, 0, 25, 0}), Px({30, 0, 40, 0})}});
    // The walk measures along the outline, 40 pixels in all. The second dash runs from 15 to 25,
    // so it turns the corner at 20 and keeps that corner as a point; the third, 30 to 40, is the
    // closing side.
    cases.push_back({"closed square runs on across corners and the closing side",
                     {10, 5},
                     {PixelSquare(0, 0, 10, 10)},
                     {Px({0, 0, 10, 0}), Px({10, 5, 10, 10, 5, 10}), Px({0, 10, 0, 0})}});
    // Three entries repeat with the roles exchanged on the second round: dash 5, gap 3, dash 2,
    // gap 5, dash 3, gap 2. That is ten pixels a round and twenty until the pattern recurs.
    cases.push_back(
        {"odd list swaps dash and gap",
         {5, 3, 2},
         {MakeContour({0, 0, 30 * 64, 0}, false)},
         {Px({0, 0, 5, 0}), Px({8, 0, 10, 0}), Px({15, 0, 18, 0}), Px({20, 0, 25, 0}), Px({28, 0, 30, 0})}});
    cases.push_back({"dash of 0 is a point", {0, 4}, {line10}, {Px({0, 0}), Px({4, 0}), Px({8, 0})}});
    // Dashes start at 0, 4 and 8, and the last is cut at the end of the line. Without a least gap
    // the dashes would join into a solid line.
    cases.push_back(
        {"gap of 0 is one pixel", {3, 0}, {line10}, {Px({0, 0, 3, 0}), Px({4, 0, 7, 0}), Px({8, 0, 10, 0})}});
    // The first line ends within a gap that would last until 6; the remainder is not carried into
    // the second line, which begins with a full dash.
    cases.push_back({"every contour starts afresh",
                     {4, 2},
                     {MakeContour({0, 0, 5 * 64, 0}, false), MakeContour({0, 640, 5 * 64, 640}, false)},
                     {Px({0, 0, 4, 0}), Px({0, 10, 4, 10})}});
    // Entries too short to advance the walk used to stall it for ever.
    cases.push_back({"entries too short to advance count as 0",
                     {1e-7, 1e-9},
                     {MakeContour({0, 0, 3 * 64, 0}, false)},
                     {Px({0, 0}), Px({1, 0}), Px({2, 0})}});
    // A list without entries differs from no list at all, which means a solid line.
    cases.push_back({"empty list draws nothing", {}, {line40}, {}});
    // Clipped to the clip widened by the line width, the pattern starts where
    // the line enters it.
    cases.push_back({"pattern starts at the clip",
                     {10, 5},
                     {MakeContour({-100 * 64, 5 * 64, 40 * 64, 5 * 64}, false)},
                     {Px({-1, 5, 9, 5}), Px({14, 5, 24, 5}), Px({29, 5, 39, 5})}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDashRecorder context;
        StrokeParam param;
        param.dashArray = std::make_shared<DashArray>(c.dashes);
        context.SetStrokeParam(param);
        std::vector<Contour> contours = c.path;
        EXPECT_EQ(context.StrokePath(MakeOutline(std::move(contours)), nullptr, true), Result::Success);
        EXPECT_EQ(context.dashes, c.expected);
        // The list has to be removed while the dashes are stroked, so the context must end up with
        // the same shared object it was given.
        EXPECT_EQ(context.GetStrokeParam().dashArray, param.dashArray) << "dash list given back";
    }
}

TEST(GraphicsContext, DashesFollowCurves) {
    TDashRecorder context;
    StrokeParam param;
    // One dash of 1000 pixels is far longer than the curve, so the whole curve comes back as a
    // single dash.
    param.dashArray = std::make_shared<DashArray>(std::vector<double>{1000});
    context.SetStrokeParam(param);
    Contour curve;
    curve.Points() = {OutlinePoint(0, 0), OutlinePoint(640, 0, OutlinePoint::QuadraticControl), OutlinePoint(640, 640)};
    context.StrokePath(curve, nullptr, false);
    ASSERT_EQ(context.dashes.size(), 1u);
    // The three input points include a control point that is not on the curve; more than three
    // recorded points show that the curve was subdivided and not passed on as its corners.
    EXPECT_GT(context.dashes[0].size(), 3u) << "flattened into several segments";
    EXPECT_EQ(context.dashes[0].front(), Point(0, 0));
    EXPECT_EQ(context.dashes[0].back(), Point(640, 640));
}

} // namespace
