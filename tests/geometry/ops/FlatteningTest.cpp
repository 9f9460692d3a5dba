/*
 * Checks how curves and contours are turned into straight segments, and how the resulting path is
 * measured and cut. TRecorder collects the points a walk reports; they are compared with exact
 * lists or, for real curves, with densely sampled points of the curve itself. The later tests look
 * at the same kind of result through Outline::Flattened and through FlatPath, where Set loads a
 * path, optionally clipped, and the queries then work by distance along it.
 */
#include "geometry/ops/FlatPath.h"
#include "geometry/ops/FlattenTraverser.h"
#include "geometry/shapes/Outline.h"
#include "support/OutlineTestSupport.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::MakeContour;

// Records the calls a walk makes.
class TRecorder final : public TFlattenTraverser {
public:
    // The limit is handed on already squared, so a tolerance of 16 has to be passed as 256.
    explicit TRecorder(double squaredTolerance) : TFlattenTraverser(squaredTolerance) {}
    void OnMoveTo(const Point2<double>& point) override { moves.push_back(point); }
    void OnLineTo(const Point2<double>& point) override { lines.push_back(point); }
    std::vector<Point2<double>> moves;
    std::vector<Point2<double>> lines;
};

// Evaluates the curve directly from its weighted points, independently of the subdivision under
// test. At t = 0.5 the weights are 0.25, 0.5 and 0.25, which puts the curve (0, 0), (500, 1000),
// (1000, 0) at (500, 500).
Point2<double> Quadratic(const Point2<double>& p0, const Point2<double>& p1, const Point2<double>& p2, double t) {
    const double u = 1 - t;
    return {u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y};
}

// The same direct evaluation with four weights that add up to 1; at t = 0.5 they are 0.125, 0.375,
// 0.375 and 0.125.
Point2<double> Cubic(const Point2<double>& p0, const Point2<double>& p1, const Point2<double>& p2,
                     const Point2<double>& p3, double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// The largest distance from sampled points of the curve to the polyline.
template <typename Curve>
double Deviation(const Curve& curve, const Point2<double>& start, const std::vector<Point2<double>>& lines) {
    // For each of the 1001 samples the nearest segment counts, and the worst sample is the result.
    // Each entry of lines ends one segment and starts the next, so the first segment needs the
    // separate start point, which a walk reports as a move.
    double worst = 0;
    for (int i = 0; i <= 1000; ++i) {
        const Point2<double> p = curve(i / 1000.0);
        double best = 1e300;
        Point2<double> a = start;
        for (const Point2<double>& b : lines) {
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double length2 = dx * dx + dy * dy;
            // How far along the segment the sample projects, held to 0..1 so that the distance is
            // to the segment and not to its endless line. A segment of zero length would divide by
            // zero and is treated as its start point.
            double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
            a = b;
        }
        worst = std::max(worst, best);
    }
    return worst;
}

TEST(Flattening, CurvesStayWithinTheTolerance) {
    const Point2<double> q0(0, 0), q1(500, 1000), q2(1000, 0);
    const Point2<double> c0(0, 0), c1(0, 3000), c2(3000, -2000), c3(3000, 1000);
    for (const double tolerance : {0.25, 1.0, 16.0}) {
        SCOPED_TRACE(tolerance);
        TRecorder quad(tolerance * tolerance);
        quad.MoveTo(Point(0, 0));
        quad.QuadTo(Point(500, 1000), Point(1000, 0));
        // Has to stop the test, since back() on an empty vector is undefined.
        ASSERT_FALSE(quad.lines.empty());
        EXPECT_EQ(quad.lines.back(), q2);
        // A piece is flat when its control point is within the tolerance of its
        // chord; the curve itself lies closer still.
        EXPECT_LE(Deviation([&](double t) { return Quadratic(q0, q1, q2, t); }, q0, quad.lines), tolerance);

        TRecorder cubic(tolerance * tolerance);
        cubic.MoveTo(Point(0, 0));
        cubic.CubicTo(Point(0, 3000), Point(3000, -2000), Point(3000, 1000));
        EXPECT_EQ(cubic.lines.back(), c3);
        EXPECT_LE(Deviation([&](double t) { return Cubic(c0, c1, c2, c3, t); }, c0, cubic.lines), tolerance);
    }
}

// The subdivision stack holds 97 points: a quadratic may be halved 47 times,
// a cubic 31. Large curves with the smallest tolerance need some twenty
// halvings and stay within that.
TEST(Flattening, LargeCurvesWithTheSmallestToleranceStayWithinTheStack) {
    const Outline quad =
        MakeContour({{-100000000, -100000000}, {0, 100000000, 1}, {100000000, -100000000}}, false).Flattened(0);
    ASSERT_EQ(quad.ContourCount(), 1u);
    EXPECT_GT(quad.Contour(0).PointCount(), 1000u);
    // Reaching the exact end point shows that the walk was not cut short, and the count above
    // shows that the curve really was divided.
    EXPECT_EQ(quad.Contour(0).At(quad.Contour(0).PointCount() - 1), OutlinePoint(100000000, -100000000));
    const Outline cubic =
        MakeContour({{-100000000, 0}, {-100000000, 100000000, 2}, {100000000, -100000000, 2}, {100000000, 0}}, false)
            .Flattened(0);
    EXPECT_GT(cubic.Contour(0).PointCount(), 1000u);
    EXPECT_EQ(cubic.Contour(0).At(cubic.Contour(0).PointCount() - 1), OutlinePoint(100000000, 0));
}

TEST(Flattening, WalksPointTypes) {
    // The third number is the point type: 1 is a quadratic control, 2 a cubic one, and a point
    // without it lies on the curve. Implied points are whole units and lose a half: between (20,
    // 10) and (31, 10) x is 25.5 and becomes 25, and the midpoint of (0, 0) and (10, 11) becomes
    // (5, 5). A lone point reports nothing, not even a move.
    const struct {
        const char* name;
        Contour contour;
        std::vector<Point2<double>> moves;
        std::vector<Point2<double>> lines;
    } cases[] = {
        {"closed straight contour gets its closing segment",
         MakeContour({{0, 0}, {100, 0}, {100, 100}}, true),
         {{0, 0}},
         {{100, 0}, {100, 100}, {0, 0}}},
        {"starting with a control: from the last on-curve point, no closing segment",
         MakeContour({{0, 0, 1}, {100, 0}, {100, 100, 1}, {0, 100}}, true),
         {{0, 100}},
         {{100, 0}, {0, 100}}},
        {"implied on-curve points between quadratic controls",
         MakeContour({{0, 0}, {10, 10, 1}, {20, 10, 1}, {31, 10, 1}, {40, 0}}, false),
         {{0, 0}},
         {{15, 10}, {25, 10}, {40, 0}}},
        {"one cubic control at the end stops the walk, and the closed contour is closed",
         MakeContour({{0, 0}, {10, 0}, {20, 20, 2}}, true),
         {{0, 0}},
         {{10, 0}, {0, 0}}},
        {"two cubic controls at the end curve back to the start",
         MakeContour({{0, 0}, {10, 0}, {10, 10, 2}, {0, 10, 2}}, true),
         {{0, 0}},
         {{10, 0}, {0, 0}}},
        {"an unknown point type ends the walk",
         MakeContour({{0, 0}, {10, 0}, {20, 0, 7}, {30, 0}}, false),
         {{0, 0}},
         {{10, 0}}},
        {"all controls: starts at the midpoint of the first and last",
         MakeContour({{0, 0, 1}, {10, 0, 1}, {10, 11, 1}}, true),
         {{5, 5}},
         {{5, 0}, {10, 5}, {5, 5}}},
        {"one point", MakeContour({{5, 5}}, true), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A huge tolerance turns every curve into its chord.
        TRecorder recorder(1e12);
        recorder.TraverseContour(c.contour.Points().data(), c.contour.PointCount(), c.contour.IsClosed());
        EXPECT_EQ(recorder.moves, c.moves);
        EXPECT_EQ(recorder.lines, c.lines);
    }
}

TEST(Flattening, FlattenedOutlines) {
    Outline shape;
    shape.Contours().push_back(MakeContour({{0, 0}, {100, 0}, {100, 100}}, true));
    shape.Contours().push_back(MakeContour({{0, 0}, {50, 0, 1}, {100, 0}}, false));
    shape.Contours().push_back(MakeContour({{7, 7}}, false));
    const Outline flat = shape.Flattened(0.0001);
    // The contour with a single point has no segment and is left out, so three contours become
    // two.
    ASSERT_EQ(flat.ContourCount(), 2u);
    EXPECT_TRUE(flat.Contour(0).IsClosed());
    // The closing segment is written out: the first point appears again at the end, although the
    // contour is also marked closed.
    EXPECT_EQ(flat.Contours()[0].Points(), (std::vector<OutlinePoint>{{0, 0}, {100, 0}, {100, 100}, {0, 0}}));
    // A quadratic with its control on the chord is one straight segment.
    EXPECT_FALSE(flat.Contour(1).IsClosed());
    EXPECT_EQ(flat.Contours()[1].Points(), (std::vector<OutlinePoint>{{0, 0}, {100, 0}}));
    EXPECT_FALSE(flat.HasCurves());
}

TEST(Flattening, ClipsContoursThatLeaveTheClip) {
    const Contour line = MakeContour({{0, 0}, {200, 0}, {200, 50}}, false);
    TRecorder recorder(1);
    // The clip ends at x = 100, so the first edge is cut there, and the second, at x = 200, adds
    // nothing.
    const Rect clip(-10, -10, 100, 100);
    recorder.TraverseContourView(static_cast<const MPath&>(line).Contour(0), &clip);
    EXPECT_EQ(recorder.moves, (std::vector<Point2<double>>{{0, 0}}));
    EXPECT_EQ(recorder.lines, (std::vector<Point2<double>>{{100, 0}}));
    TRecorder unbounded(1);
    const Rect none = Rect::Unbounded();
    unbounded.TraversePath(line, &none);
    EXPECT_EQ(unbounded.lines.size(), 2u);
}

TEST(FlatPath, MeasuresAndCutsSections) {
    // A line from (0, 0) to (100, 0) pixels in 1/64 pixel.
    const Contour line = MakeContour({{0, 0}, {6400, 0}}, false);
    FlatPath flat;
    // The 6 is a count of fraction bits: 2^6 = 64 units make a pixel, so 6400 units measure 100.
    // Distances are in pixels, while SectionContour returns contour units.
    flat.Set(line, 6, 0.1);
    ASSERT_EQ(flat.Segments().size(), 1u);
    EXPECT_DOUBLE_EQ(flat.TotalLength(), 100);
    EXPECT_EQ(flat.PointAtDistance(0), Point2<double>(0, 0));
    EXPECT_EQ(flat.PointAtDistance(-5), Point2<double>(0, 0));
    EXPECT_EQ(flat.PointAtDistance(25), Point2<double>(25, 0));
    EXPECT_EQ(flat.PointAtDistance(250), Point2<double>(100, 0));
    // The arguments are a start and a length: 5 and 10 cover pixels 5 to 15, which is 320 to 960
    // units. A negative start is raised to 0 and the length kept, so -5 and 10 end at 640 and not
    // at 320. An end beyond the path is held to it.
    EXPECT_EQ(flat.SectionContour(5, 10)->Points(), (std::vector<OutlinePoint>{{320, 0}, {960, 0}}));
    EXPECT_EQ(flat.SectionContour(-5, 10)->Points(), (std::vector<OutlinePoint>{{0, 0}, {640, 0}}));
    EXPECT_EQ(flat.SectionContour(90, 50)->Points(), (std::vector<OutlinePoint>{{5760, 0}, {6400, 0}}));

    // Two segments: a section across the corner keeps it.
    const Contour corner = MakeContour({{0, 0}, {640, 0}, {640, 640}}, false);
    // Set replaces the earlier path, so the total is 10 + 10 = 20 with nothing left of the
    // previous 100.
    flat.Set(corner, 6, 0.1);
    EXPECT_DOUBLE_EQ(flat.TotalLength(), 20);
    EXPECT_EQ(flat.PointAtDistance(15), Point2<double>(10, 5));
    EXPECT_EQ(flat.SectionContour(5, 10)->Points(), (std::vector<OutlinePoint>{{320, 0}, {640, 0}, {640, 320}}));

    // Here the first argument is the centre: 15 with a length of 4 runs from 13 to 17. The first
    // segment uses up 10 of that, leaving y = 3 to y = 7 on the second, still in pixels.
    const auto centred = flat.SectionPointList(15, 4);
    ASSERT_EQ(centred->Segments().size(), 1u);
    const LineSegmentFP& s = centred->Segments()[0];
    EXPECT_EQ(Point2<double>(s.startX, s.startY), Point2<double>(10, 3));
    EXPECT_EQ(Point2<double>(s.endX, s.endY), Point2<double>(10, 7));
    EXPECT_DOUBLE_EQ(centred->TotalLength(), 4);
    // Beyond the total: along the last segment, extended.
    const auto beyond = flat.SectionPointList(30, 4);
    // The section starts at 28 on a path of length 20 and is not held to the end: 28 - 10 gives y
    // = 18.
    EXPECT_EQ(Point2<double>(beyond->Segments()[0].startX, beyond->Segments()[0].startY), Point2<double>(10, 18));
    // An empty path still gives a list to look at, without segments, and the origin as its point.
    EXPECT_EQ(FlatPath().SectionPointList(3, 4)->Segments().size(), 0u);
    EXPECT_EQ(FlatPath().PointAtDistance(3), Point2<double>(0, 0));

    // A clip cuts the path before it is measured; the unbounded one does not.
    const Rect clip(0, 0, 3200, 3200);
    flat.Set(line, 6, 0.1, &clip);
    EXPECT_DOUBLE_EQ(flat.TotalLength(), 50);
    const Rect unbounded = Rect::Unbounded();
    flat.Set(line, 6, 0.1, &unbounded);
    EXPECT_DOUBLE_EQ(flat.TotalLength(), 100);
}

} // namespace
} // namespace ZandrivelCore
