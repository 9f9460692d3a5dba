/*
 * Checks the arcs that AddStrokeJoin and AddRoundCap append about a centre, from a start point to
 * an end point. An arc is made of cubics of at most a quarter turn, three points each, and the
 * last argument decides whether the start point is added before them. The tests count the points,
 * then flatten the arc to check its radius and how far it turns.
 */
#include "geometry/stroke/StrokeJoin.h"

#include "geometry/shapes/ArcMode.h"
#include "geometry/shapes/Contour.h"
#include "support/OutlineTestSupport.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

double Radius(const Point2<double>& p, const Point& centre) { return std::hypot(p.x - centre.x, p.y - centre.y); }

TEST(StrokeJoinTest, DegenerateJoinsAddNothingOrTheEndPoint) {
    Contour contour;
    AddStrokeJoin(contour, {0, 0}, {64, 0}, {64, 0}, ShorterArc, true);
    EXPECT_EQ(contour.PointCount(), 0u);
    // The start lies on the centre, so there is no radius to draw with. The join falls back to the
    // end point alone.
    AddStrokeJoin(contour, {0, 0}, {0, 0}, {0, 64}, ShorterArc, true);
    ASSERT_EQ(contour.PointCount(), 1u);
    EXPECT_EQ(contour.Point(0), OutlinePoint(0, 64, 0));
    AddRoundCap(contour, {0, 0}, {5, 5}, {5, 5}, true);
    EXPECT_EQ(contour.PointCount(), 1u);
}

TEST(StrokeJoinTest, ArcsFollowTheCircle) {
    struct Case {
        const char* name;
        Point start, end;
        int mode;
        size_t points; // start point included
        bool exactEnd;
    } cases[] = {
        {"quarter turn is one piece", {640, 0}, {0, 640}, ShorterArc, 4, true},
        {"small turn is one piece", {640, 0}, {554, 320}, ShorterArc, 4, true},
        {"three quarters the short way is a quarter", {0, 640}, {640, 0}, ShorterArc, 4, true},
        {"longer way is three pieces", {640, 0}, {0, 640}, LongerArc, 10, false},
        {"half turn the short way", {640, 0}, {-640, 0}, ShorterArc, 7, false},
    };
    // A centre away from the origin shows up any coordinate that is not taken relative to it.
    const Point centre(1000, -2000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Contour contour;
        const Point start(centre.x + c.start.x, centre.y + c.start.y), end(centre.x + c.end.x, centre.y + c.end.y);
        AddStrokeJoin(contour, centre, start, end, c.mode, true);
        ASSERT_EQ(contour.PointCount(), c.points);
        EXPECT_EQ(contour.Point(0), OutlinePoint(start));
        const OutlinePoint last = contour.Point(c.points - 1);
        // Arcs of one piece must end exactly on the end point. Those of several pieces may miss it
        // by up to 2 units through rounding.
        if (c.exactEnd) {
            EXPECT_EQ(last, OutlinePoint(end));
        }
        EXPECT_NEAR(last.x, end.x, 2);
        EXPECT_NEAR(last.y, end.y, 2);
        for (const Point2<double>& p : Testing::Flatten(Testing::ViewOf(contour)))
            EXPECT_NEAR(Radius(p, centre), 640, 1.5);
    }
}

TEST(StrokeJoinTest, ShortJoinsNeverPassHalfATurn) {
    // Start just past the end going anticlockwise: the short way is clockwise.
    const Point centre(0, 0);
    for (double angle = 0.1; angle < 6.2; angle += 0.4) {
        SCOPED_TRACE(angle);
        Contour contour;
        const Point end(RoundHalfAway(6400 * std::cos(angle)), RoundHalfAway(6400 * std::sin(angle)));
        AddStrokeJoin(contour, centre, {6400, 0}, end, ShorterArc, true);
        const Testing::Polygon arc = Testing::Flatten(Testing::ViewOf(contour));
        double turned = 0;
        // The angle from atan2 jumps by a full turn at pi. The remainder undoes that: a step from
        // 3.1 to -3.1 counts as about 0.08, not -6.2.
        for (size_t i = 1; i < arc.size(); ++i)
            turned += std::remainder(std::atan2(arc[i].y, arc[i].x) - std::atan2(arc[i - 1].y, arc[i - 1].x),
                                     2 * std::numbers::pi);
        EXPECT_LE(std::fabs(turned), std::numbers::pi + 0.00002);
    }
}

TEST(StrokeJoinTest, RoundCapBulgesAcrossTheLineEnd) {
    Contour contour;
    AddRoundCap(contour, {0, 0}, {0, 64}, {0, -64}, false);
    ASSERT_EQ(contour.PointCount(), 6u);
    // The half turn is two quarter pieces, so the point at index 2 is where they meet, at the tip
    // of the cap.
    EXPECT_EQ(contour.Point(2), OutlinePoint(64, 0, 0));
    EXPECT_EQ(contour.Point(5), OutlinePoint(0, -64, 0));
    // The cap was asked to leave out its start point, so it is put back here to give the
    // flattening a place to begin.
    contour.Points().insert(contour.Points().begin(), OutlinePoint(0, 64));
    for (const Point2<double>& p : Testing::Flatten(Testing::ViewOf(contour))) {
        EXPECT_NEAR(std::hypot(p.x, p.y), 64, 1.0);
        EXPECT_GE(p.x, 0);
    }
}

TEST(StrokeJoinTest, ContourWithoutTypedStorageOnlyChangesSize) {
    OnCurveContour contour;
    AddStrokeJoin(contour, {0, 0}, {64, 0}, {0, 64}, ShorterArc, true);
    // The count is that of a quarter turn in typed storage, 1 + 3. Only the size is checked, not
    // the coordinates.
    EXPECT_EQ(contour.PointCount(), 4u);
}

} // namespace
} // namespace ZandrivelCore
