#include "graphics/labels/TraceMaskToContour.h"

#include "foundation/core/Result.h"
#include "geometry/shapes/Outline.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/8BitMonoBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/labels/CentralPathTracer.h"
#include "support/RasterTestSupport.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

const Rect KEverywhere(-1000000, -1000000, 1000000, 1000000);

// A C-shaped band about the centre (pixels): outer and inner radius, open to
// the right over the given half-angle. Its centroid lies in the opening.
Contour Crescent(double cx, double cy, double outer, double inner, double openDegrees) {
    Contour contour;
    const double open = openDegrees * std::numbers::pi / 180;
    const int steps = 48;
    for (int i = 0; i <= steps; i++) {
        const double a = open + (2 * std::numbers::pi - 2 * open) * i / steps;
        contour.AppendPoint(cx + outer * std::cos(a), cy + outer * std::sin(a));
    }
    for (int i = steps; i >= 0; i--) {
        const double a = open + (2 * std::numbers::pi - 2 * open) * i / steps;
        contour.AppendPoint(cx + inner * std::cos(a), cy + inner * std::sin(a));
    }
    contour.SetClosed(true);
    return contour;
}

// Every point (1/64 pixel) lies within the band, give or take the tolerance in pixels.
void ExpectOnBand(const Contour& line, double cx, double cy, double outer, double inner, double tolerance) {
    for (const OutlinePoint& p : line.Points()) {
        const double r = std::hypot(p.x / 64.0 - cx, p.y / 64.0 - cy);
        EXPECT_GE(r, inner - tolerance) << p.x / 64.0 << ", " << p.y / 64.0;
        EXPECT_LE(r, outer + tolerance) << p.x / 64.0 << ", " << p.y / 64.0;
    }
}

// The angle the line turns through about the centre from point to point, in degrees.
double SweptDegrees(const Contour& line, double cx, double cy) {
    double swept = 0;
    const std::vector<OutlinePoint>& points = line.Points();
    for (size_t i = 1; i < points.size(); i++) {
        const double a = std::atan2(points[i - 1].y / 64.0 - cy, points[i - 1].x / 64.0 - cx);
        const double b = std::atan2(points[i].y / 64.0 - cy, points[i].x / 64.0 - cx);
        double step = std::fabs(b - a);
        if (step > std::numbers::pi)
            step = 2 * std::numbers::pi - step;
        swept += step;
    }
    return swept * 180 / std::numbers::pi;
}

TEST(TraceMaskToContour, ALongRectangleGivesItsChord) {
    std::pair<Point, Point> chord;
    const Contour line =
        TraceMaskToContour(PixelSquare(10, 20, 110, 30), std::make_shared<CEngine>(), KEverywhere, chord);
    ASSERT_EQ(line.PointCount(), 2u);
    const Point a = line.Points()[0], b = line.Points()[1];
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.y, 25 * 64);
    EXPECT_EQ(std::min(a.x, b.x), 10 * 64);
    EXPECT_EQ(std::max(a.x, b.x), 110 * 64);
    EXPECT_EQ(chord, std::make_pair(a, b));
    EXPECT_FALSE(line.IsClosed());
}

TEST(TraceMaskToContour, TheHorizontalRestrictionKeepsTheChordLevel) {
    std::pair<Point, Point> chord;
    // A tall rectangle's main axis is vertical; restricted, the chord runs across.
    const Contour line = TraceMaskToContour(PixelSquare(10, 10, 50, 200), std::make_shared<CEngine>(), KEverywhere,
                                            chord, ChordDirection::Horizontal);
    EXPECT_EQ(chord.first.y, chord.second.y);
    EXPECT_EQ(std::abs(chord.second.x - chord.first.x), 40 * 64);
    // Too short beside the height: the traced line runs down the middle instead.
    ASSERT_GE(line.PointCount(), 2u);
    EXPECT_GT(std::abs(line.Points().back().y - line.Points().front().y), 100 * 64);
}

TEST(TraceMaskToContour, NothingToTraceGivesAnEmptyLine) {
    std::pair<Point, Point> chord(Point(1, 2), Point(3, 4));
    Contour open = PixelSquare(0, 0, 10, 10);
    open.SetClosed(false);
    EXPECT_EQ(TraceMaskToContour(open, std::make_shared<CEngine>(), KEverywhere, chord).PointCount(), 0u);
    EXPECT_EQ(chord, (std::pair<Point, Point>()));
    const Rect away(64 * 100, 64 * 100, 64 * 200, 64 * 200);
    EXPECT_EQ(TraceMaskToContour(PixelSquare(0, 0, 10, 10), std::make_shared<CEngine>(), away, chord).PointCount(), 0u);
}

TEST(TraceMaskToContour, ACrescentGivesACurvedLine) {
    const Contour crescent = Crescent(100, 100, 60, 40, 40);
    std::pair<Point, Point> chord;
    const Contour line = TraceMaskToContour(crescent, std::make_shared<CEngine>(), KEverywhere, chord);
    ASSERT_GE(line.PointCount(), 3u);
    ExpectOnBand(line, 100, 100, 60, 40, 2);
    // The band turns through 280 degrees; the line follows most of it.
    EXPECT_GT(SweptDegrees(line, 100, 100), 200);
    // Not one straight line: some point lies well off the line through the ends.
    const OutlinePoint& a = line.Points().front();
    const OutlinePoint& b = line.Points().back();
    double farthest = 0;
    for (const OutlinePoint& p : line.Points()) {
        const double cross = (double(b.x) - a.x) * (double(p.y) - a.y) - (double(b.y) - a.y) * (double(p.x) - a.x);
        farthest = std::max(farthest, std::fabs(cross) / std::hypot(double(b.x) - a.x, double(b.y) - a.y) / 64);
    }
    EXPECT_GT(farthest, 20);
}

TEST(TraceMaskToContour, ALargePolygonIsScaledIntoTheMask) {
    // 1000 x 600 pixels: scaled by about a fifth in x and a quarter in y.
    const Contour crescent = Crescent(600, 400, 500, 300, 40);
    std::pair<Point, Point> chord;
    const Contour line = TraceMaskToContour(crescent, std::make_shared<CEngine>(), KEverywhere, chord);
    ASSERT_GE(line.PointCount(), 3u);
    // Back in the polygon's own units, within a few mask pixels of the band.
    ExpectOnBand(line, 600, 400, 500, 300, 15);
    EXPECT_GT(SweptDegrees(line, 600, 400), 200);
}

// A mask to trace directly, with positions coming back one to one.
struct TMask {
    TMask(int32_t width, int32_t height) : engine(std::make_shared<CEngine>()), context(engine, width, height) {}
    void Set(int32_t x, int32_t y) { context.GetBitmap()->Row(y)[x] = 255; }
    std::shared_ptr<CEngine> engine;
    C8BitMonoBitmapGraphicsContext context;
};

TEST(TCentralPathTracer, AStraightCorridorIsTakenWithoutThinning) {
    TMask mask(100, 40);
    for (int32_t y = 5; y < 35; y++)
        for (int32_t x = 5; x < 95; x++)
            mask.Set(x, y);
    TCentralPathTracer tracer(mask.context, AffineTransform());
    const Contour& line = tracer.Trace();
    ASSERT_EQ(line.PointCount(), 2u);
    // Mask positions (5, 19) and (94, 20), mapped back as (x + 1, y + 1).
    EXPECT_EQ(Point(line.Points()[0]), Point(6, 20));
    EXPECT_EQ(Point(line.Points()[1]), Point(95, 21));
    // Untouched by thinning.
    EXPECT_EQ(mask.context.GetBitmap()->Row(6)[6], 255);
}

TEST(TCentralPathTracer, AOnePixelLineIsTwoLeavesAndOneBranch) {
    TMask mask(60, 200);
    for (int32_t y = 20; y <= 180; y++)
        mask.Set(30, y);
    TCentralPathTracer tracer(mask.context, AffineTransform());
    EXPECT_FALSE(tracer.ThinOnce());
    tracer.BuildGraph();
    ASSERT_EQ(tracer.Nodes().size(), 2u);
    EXPECT_EQ(tracer.Nodes()[0].branchCount, 1);
    EXPECT_EQ(tracer.Nodes()[1].branchCount, 1);
    EXPECT_EQ(tracer.Nodes()[0].branches[0].traced, 159);
    // The straight run is held as its two ends.
    ASSERT_TRUE(tracer.Nodes()[0].branches[0].points);
    EXPECT_EQ(tracer.Nodes()[0].branches[0].points->PointCount(), 2u);
    tracer.MeasureBranches();
    EXPECT_EQ(tracer.Nodes()[0].branches[0].value, 160);
    EXPECT_EQ(tracer.Nodes()[1].branches[0].value, 160);
    tracer.AppendLongestPath();
    const Contour& line = tracer.Line();
    ASSERT_GE(line.PointCount(), 2u);
    EXPECT_EQ(Point(line.Points().front()), Point(31, 21));
    EXPECT_EQ(Point(line.Points().back()), Point(31, 180));
}

TEST(TCentralPathTracer, AForkFollowsItsLongerArms) {
    // A T: a long bar with a short stem; the longest walk runs along the bar.
    TMask mask(60, 160);
    for (int32_t y = 10; y <= 150; y++)
        mask.Set(30, y);
    for (int32_t x = 31; x <= 40; x++)
        mask.Set(x, 80);
    TCentralPathTracer tracer(mask.context, AffineTransform());
    const Contour& line = tracer.Trace();
    ASSERT_GE(line.PointCount(), 2u);
    const Point first(line.Points().front()), last(line.Points().back());
    EXPECT_GT(std::abs(last.y - first.y), 120);
    for (const OutlinePoint& p : line.Points())
        EXPECT_LE(p.x, 32);
}

TEST(TSkeletonBranch, MergesPointsThatContinueAStep) {
    struct Case {
        const char* name;
        std::vector<Point> added;
        std::vector<Point> kept;
    };
    const Case cases[] = {
        {"a vertical run", {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, {{0, 0}, {0, 3}}},
        {"a horizontal run", {{0, 0}, {1, 0}, {2, 0}}, {{0, 0}, {2, 0}}},
        {"a diagonal run", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {{0, 0}, {3, 3}}},
        {"a turn", {{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSkeletonBranch branch;
        for (const Point& p : c.added)
            branch.AddPoint(p);
        EXPECT_EQ(branch.traced, int32_t(c.added.size()));
        std::vector<Point> kept;
        for (const OutlinePoint& p : branch.points->Points())
            kept.push_back(p);
        EXPECT_EQ(kept, c.kept);
    }
}

} // namespace
