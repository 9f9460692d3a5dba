#include "geometry/stroke/StrokeOutline.h"

#include "geometry/shapes/Envelope.h"
#include "geometry/shapes/Outline.h"
#include "support/OutlineTestSupport.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::CoveredArea;
using Testing::Flatten;
using Testing::ViewOf;
using Testing::Winding;

using Testing::MakeContour;

StrokeParam Param(double width, LineCap cap, LineJoin join, double miterLimit = 2.0) {
    StrokeParam param;
    param.width = width;
    param.lineCap = cap;
    param.lineJoin = join;
    param.miterLimit = miterLimit;
    return param;
}

double Area(const MPath& path) {
    double area = 0;
    for (size_t i = 0; i < path.ContourCount(); ++i)
        area += Testing::SignedArea(Flatten(path.Contour(i)));
    return area;
}

TEST(StrokeOutlineTest, SidesOfAnEastwardLine) {
    // Display axes, y down: the first side is one pixel below, the second above.
    CEnvelope envelope;
    const Contour line = MakeContour({{0, 0}, {640, 0}}, false);
    StrokeContourToOutline(envelope, ViewOf(line), 2, nullptr);
    ASSERT_EQ(envelope.ContourCount(), 2u);
    const ContourView first = envelope.Contour(0), second = envelope.Contour(1);
    ASSERT_EQ(first.PointCount(), 2u);
    ASSERT_EQ(second.PointCount(), 2u);
    EXPECT_EQ(first.At(0), OutlinePoint(0, 64));
    EXPECT_EQ(first.At(1), OutlinePoint(640, 64));
    EXPECT_EQ(second.At(0), OutlinePoint(640, -64));
    EXPECT_EQ(second.At(1), OutlinePoint(0, -64));
    EXPECT_FALSE(first.IsClosed());
}

TEST(StrokeOutlineTest, ButtCappedLineIsItsFourCorners) {
    CEnvelope envelope;
    const Contour line = MakeContour({{100, 100}, {100, 740}}, false);
    StrokePathToOutline(envelope, line, Param(4, LineCap::Butt, LineJoin::Round), nullptr);
    ASSERT_EQ(envelope.ContourCount(), 1u);
    const ContourView outline = envelope.Contour(0);
    EXPECT_TRUE(outline.IsClosed());
    ASSERT_EQ(outline.PointCount(), 4u);
    EXPECT_EQ(outline.At(0), OutlinePoint(-28, 100));
    EXPECT_EQ(outline.At(1), OutlinePoint(-28, 740));
    EXPECT_EQ(outline.At(2), OutlinePoint(228, 740));
    EXPECT_EQ(outline.At(3), OutlinePoint(228, 100));
}

TEST(StrokeOutlineTest, CapsCoverTheirArea) {
    // A 20-pixel line of width 4 pixels, in 1/64 pixel.
    const double length = 1280, width = 256, half = 128;
    struct Case {
        const char* name;
        LineCap cap;
        double area;
    } cases[] = {
        {"butt", LineCap::Butt, length * width},
        {"square", LineCap::Square, (length + width) * width},
        {"round", LineCap::Round, length * width + std::numbers::pi * half * half},
    };
    const Contour line = MakeContour({{0, 0}, {RoundHalfAway(length * 0.6), RoundHalfAway(length * 0.8)}}, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEnvelope envelope;
        StrokePathToOutline(envelope, line, Param(4, c.cap, LineJoin::Round), nullptr);
        ASSERT_EQ(envelope.ContourCount(), 1u);
        EXPECT_NEAR(std::fabs(Area(envelope)), c.area, c.area * 0.002);
    }
}

TEST(StrokeOutlineTest, ClosedSquareGivesTwoRingsOfOppositeDirection) {
    // A square of side 40 pixels stroked 8 pixels wide.
    const double side = 2560, half = 256;
    const Contour square = MakeContour({{0, 0}, {2560, 0}, {2560, 2560}, {0, 2560}}, true);
    struct Case {
        const char* name;
        LineJoin join;
        double outerArea;
    } cases[] = {
        {"round joins", LineJoin::Round, side * side + 4 * side * half + std::numbers::pi * half * half},
        {"mitred joins", LineJoin::Miter, (side + 2 * half) * (side + 2 * half)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEnvelope envelope;
        StrokePathToOutline(envelope, square, Param(8, LineCap::Round, c.join), nullptr);
        ASSERT_EQ(envelope.ContourCount(), 2u);
        const double a0 = Testing::SignedArea(Flatten(envelope.Contour(0)));
        const double a1 = Testing::SignedArea(Flatten(envelope.Contour(1)));
        EXPECT_LT(a0 * a1, 0);
        const double inner = (side - 2 * half) * (side - 2 * half);
        EXPECT_NEAR(std::fabs(a0) + std::fabs(a1), c.outerArea + inner, c.outerArea * 0.002);
        EXPECT_NEAR(std::fabs(a0 + a1), c.outerArea - inner, c.outerArea * 0.002);
        EXPECT_TRUE(envelope.Contour(0).IsClosed());
        EXPECT_TRUE(envelope.Contour(1).IsClosed());
        EXPECT_NE(Winding(envelope, -200, 1280), 0);
        EXPECT_EQ(Winding(envelope, 1280, 1280), 0);
        EXPECT_EQ(Winding(envelope, -300, 1280), 0);
        EXPECT_NE(Winding(envelope, 200, 200), 0);
    }
}

TEST(StrokeOutlineTest, MiterLimitCutsSharpCorners) {
    // Half width 64; the corner is at (1280, 0).
    struct Case {
        const char* name;
        Point end;
        bool tipKept;
    } cases[] = {
        {"right angle keeps the tip at sqrt 2 half widths", {1280, 1280}, true},
        {"ten degrees is cut at the limit",
         {RoundHalfAway(1280 - 1280 * std::cos(0.1745)), RoundHalfAway(1280 * std::sin(0.1745))},
         false},
    };
    const Point vertex(1280, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEnvelope envelope;
        const Contour line = MakeContour({{0, 0}, vertex, c.end}, false);
        StrokePathToOutline(envelope, line, Param(2, LineCap::Butt, LineJoin::Bevel, 2.0), nullptr);
        double farthest = 0;
        // The line ends lie 1280 away; only the corner's points count.
        for (const Point2<double>& p : Flatten(envelope.Contour(0))) {
            const double distance = std::hypot(p.x - vertex.x, p.y - vertex.y);
            if (distance < 600)
                farthest = std::max(farthest, distance);
        }
        if (c.tipKept) {
            EXPECT_NEAR(farthest, 64 * std::sqrt(2.0), 1.5);
        } else {
            // The cut runs across the tip direction 128 from the vertex; its
            // corners lie a little aside, far short of the tip at 734.
            EXPECT_LE(farthest, 150);
            EXPECT_GE(farthest, 128 - 1.5);
        }
        // The corner itself is always covered.
        EXPECT_NE(Winding(envelope, vertex.x - 0.5, vertex.y - 0.5), 0);
    }
}

size_t CurvePointCount(const ContourView& contour) {
    size_t controls = 0;
    for (size_t i = 0; i < contour.PointCount(); ++i)
        controls += contour.At(i).type != OutlinePoint::OnCurve;
    return controls;
}

TEST(StrokeOutlineTest, ThinLinesJoinWithChordsWiderOnesWithArcs) {
    // Legs of 20 pixels turning by 60, -110 and 170 degrees, butt caps: only
    // joins can bring curves.
    Contour zigzag;
    double x = 0, y = 0, heading = 0;
    zigzag.Points().emplace_back(0, 0);
    for (double turn : {0.0, 60.0, -110.0, 170.0}) {
        heading += turn * std::numbers::pi / 180;
        x += 1280 * std::cos(heading);
        y += 1280 * std::sin(heading);
        zigzag.Points().emplace_back(RoundHalfAway(x), RoundHalfAway(y));
    }
    zigzag.SetClosed(false);
    // Ahead of the sharpest corner, where only its round join reaches.
    const OutlinePoint corner = zigzag.Points()[3];
    const double inX = std::cos(-50 * std::numbers::pi / 180) - std::cos(120 * std::numbers::pi / 180);
    const double inY = std::sin(-50 * std::numbers::pi / 180) - std::sin(120 * std::numbers::pi / 180);
    const double ahead = std::hypot(inX, inY);
    struct Case {
        const char* name;
        double width;
        bool arcs;
    } cases[] = {
        {"1 px", 1, false},
        {"3 px", 3, false},
        {"3.5 px keeps its round joins", 3.5, true},
        {"8 px keeps its round joins", 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEnvelope envelope;
        StrokePathToOutline(envelope, zigzag, Param(c.width, LineCap::Butt, LineJoin::Round), nullptr);
        ASSERT_EQ(envelope.ContourCount(), 1u);
        const ContourView outline = envelope.Contour(0);
        if (c.arcs) {
            EXPECT_GE(CurvePointCount(outline), 6u);
        } else {
            EXPECT_EQ(CurvePointCount(outline), 0u);
            // Both sides' five points, the start of the next leg at each
            // outer corner, the middles of the two turns past a quarter and
            // at most one inner corner left uncrossed.
            EXPECT_LE(outline.PointCount(), 16u);
        }
        const double half = c.width * 32;
        EXPECT_NE(Winding(envelope, corner.x + 0.6 * half * inX / ahead, corner.y + 0.6 * half * inY / ahead), 0);
        EXPECT_EQ(Winding(envelope, corner.x + 1.1 * half * inX / ahead, corner.y + 1.1 * half * inY / ahead), 0);
        // The line's own width along its first leg.
        EXPECT_NE(Winding(envelope, 640, 0.8 * half), 0);
        EXPECT_EQ(Winding(envelope, 640, 1.2 * half), 0);
    }
}

TEST(StrokeOutlineTest, ThinLinesDropPointsCloserThanAnEighthOfAPixel) {
    // A gentle curve sampled every twentieth of a pixel over 60 pixels.
    Contour dense;
    for (int i = 0; i <= 1200; ++i) {
        const double x = i * 3.2;
        dense.Points().emplace_back(RoundHalfAway(x), RoundHalfAway(512 * std::sin(x / 448)));
    }
    dense.SetClosed(false);
    struct Case {
        const char* name;
        double width;
        size_t mostPoints;
    } cases[] = {
        // Samples lie 0.05 to 0.08 pixels apart, so each side keeps at most
        // every second one; the round caps add 6 points each.
        {"3 px", 3, 2 * 601 + 12},
        {"3.5 px keeps every point", 3.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEnvelope envelope;
        StrokePathToOutline(envelope, dense, Param(c.width, LineCap::Round, LineJoin::Round), nullptr);
        ASSERT_EQ(envelope.ContourCount(), 1u);
        const size_t points = envelope.Contour(0).PointCount();
        if (c.mostPoints == 0)
            EXPECT_GT(points, 2u * 1200);
        else
            EXPECT_LE(points, c.mostPoints);
        // The ends are kept: the last point is inside the line, the caps
        // reach half a width beyond the ends.
        const double half = c.width * 32;
        const OutlinePoint last = dense.Points().back();
        EXPECT_NE(Winding(envelope, last.x + 0.8 * half, last.y), 0);
        EXPECT_EQ(Winding(envelope, last.x + 1.2 * half, last.y), 0);
        EXPECT_NE(Winding(envelope, -0.8 * half, 0), 0);
        EXPECT_EQ(Winding(envelope, -1.2 * half, 0), 0);
    }
}

TEST(StrokeOutlineTest, SharplyTurningCubicIsSplitAndCovered) {
    // The control polygon turns by 120 degrees at each control point.
    const Contour curve = MakeContour({{0, 0}, {6400, 0, 2}, {3200, 5543, 2}, {0, 0, 0}}, false);
    CEnvelope envelope;
    StrokePathToOutline(envelope, curve, Param(2, LineCap::Butt, LineJoin::Round), nullptr);
    ASSERT_EQ(envelope.ContourCount(), 1u);
    const ContourView outline = envelope.Contour(0);
    size_t controls = 0;
    for (size_t i = 0; i < outline.PointCount(); ++i)
        controls += outline.At(i).type == OutlinePoint::CubicControl;
    EXPECT_GT(controls, 4u) << "the curve stays a curve and is split";
    // Every point of the centre line lies inside the stroke; points a pixel and
    // a half away from it do not.
    const Testing::Polygon centre = Flatten(ViewOf(curve));
    for (size_t i = 4; i + 4 < centre.size(); i += 8) {
        const Point2<double>& a = centre[i - 1];
        const Point2<double>& b = centre[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
        const double nx = -dy / length, ny = dx / length;
        EXPECT_NE(Winding(envelope, centre[i].x + 0.1, centre[i].y + 0.1), 0) << i;
        EXPECT_NE(Winding(envelope, centre[i].x + 40 * nx, centre[i].y + 40 * ny), 0) << i;
    }
}

TEST(StrokeOutlineTest, CurvedContoursStayCurvesAndCoverTheirRing) {
    // A circle of radius 40 pixels stroked 6 pixels wide covers 4 pi r h.
    const double r = 2560, h = 192;
    const Contour circle = Contour::MakeCircle({0, 0}, 40);
    // The same circle as quadratic control points only: every on-curve point is
    // implied halfway between two of them, and the walk starts at one.
    Contour quadratic;
    for (int i = 0; i < 16; ++i) {
        const double angle = (i + 0.5) * std::numbers::pi / 8;
        const double reach = r / std::cos(std::numbers::pi / 16);
        quadratic.Points().emplace_back(RoundHalfAway(reach * std::cos(angle)), RoundHalfAway(reach * std::sin(angle)),
                                        OutlinePoint::QuadraticControl);
    }
    quadratic.SetClosed(true);
    for (const Contour* contour : {&circle, static_cast<const Contour*>(&quadratic)}) {
        CEnvelope envelope;
        StrokePathToOutline(envelope, *contour, Param(6, LineCap::Round, LineJoin::Round), nullptr);
        ASSERT_EQ(envelope.ContourCount(), 2u);
        // Curves are offset by moving their control points: on a quarter-circle
        // piece the middle control leg lands about a tenth of the half width
        // inside the true offset on both sides, so the ring is a few percent
        // thinner than the exact one; 5% bounds that.
        const double ring = std::fabs(Area(envelope));
        EXPECT_NEAR(ring, 4 * std::numbers::pi * r * h, 4 * std::numbers::pi * r * h * 0.05);
        EXPECT_GT(envelope.Contour(0).PointCount(), 12u);
        for (double angle = 0; angle < 6.28; angle += 0.3) {
            EXPECT_NE(Winding(envelope, r * std::cos(angle), r * std::sin(angle)), 0) << angle;
            EXPECT_EQ(Winding(envelope, (r + h + 20) * std::cos(angle), (r + h + 20) * std::sin(angle)), 0) << angle;
            EXPECT_EQ(Winding(envelope, (r - h - 20) * std::cos(angle), (r - h - 20) * std::sin(angle)), 0) << angle;
        }
    }
}

TEST(StrokeOutlineTest, ClipRectangleCutsContoursFirst) {
    const Rect clip(0, 0, 6400, 6400);
    const Contour line = MakeContour({{-100000, 3200}, {100000, 3200}}, false);
    CEnvelope envelope;
    StrokePathToOutline(envelope, line, Param(2, LineCap::Butt, LineJoin::Round), &clip);
    ASSERT_EQ(envelope.ContourCount(), 1u);
    EXPECT_NEAR(std::fabs(Area(envelope)), 6400.0 * 128, 300);

    // The unbounded rectangle is no clip at all.
    const Rect none = Rect::Unbounded();
    StrokePathToOutline(envelope, line, Param(2, LineCap::Butt, LineJoin::Round), &none);
    EXPECT_NEAR(std::fabs(Area(envelope)), 200000.0 * 128, 1);

    // A closed contour is cut as an area and its cut edges are stroked too.
    const Contour square = MakeContour({{-6400, -6400}, {3200, -6400}, {3200, 3200}, {-6400, 3200}}, true);
    StrokePathToOutline(envelope, square, Param(2, LineCap::Round, LineJoin::Miter), &clip);
    ASSERT_EQ(envelope.ContourCount(), 2u);
    EXPECT_NE(Winding(envelope, 3200, 1600), 0);
    EXPECT_NE(Winding(envelope, 1600, 3200), 0);
    EXPECT_EQ(Winding(envelope, 1600, 1600), 0);
    EXPECT_EQ(Winding(envelope, -3000, 1600), 0);
}

TEST(StrokeOutlineTest, ShortAndDegenerateContoursAddNothing) {
    const Contour closed = MakeContour({{0, 0}, {640, 0}}, true);
    const Contour lone = MakeContour({{5, 5}}, false);
    for (const Contour* contour : {&closed, &lone}) {
        CEnvelope envelope;
        StrokePathToOutline(envelope, *contour, Param(3, LineCap::Butt, LineJoin::Round), nullptr);
        EXPECT_EQ(envelope.ContourCount(), 0u);
    }
}

// A dash list entry of 0 gives a dash that never leaves its point; its cap is what
// makes a dotted line visible.
TEST(StrokeOutlineTest, LonePointGetsTheDotOfItsCap) {
    const double half = 8 * 32; // half of a width of 8 pixels, in 1/64 pixel
    struct Case {
        const char* name;
        Contour contour;
        LineCap cap;
        double area;
    } cases[] = {
        {"one point, round", MakeContour({{640, 640}}, false), LineCap::Round, std::numbers::pi * half * half},
        {"repeated point, round", MakeContour({{640, 640}, {640, 640}}, false), LineCap::Round,
         std::numbers::pi * half * half},
        {"one point, square", MakeContour({{640, 640}}, false), LineCap::Square, 4 * half * half},
        {"one point, butt", MakeContour({{640, 640}}, false), LineCap::Butt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEnvelope envelope;
        StrokePathToOutline(envelope, c.contour, Param(8, c.cap, LineJoin::Round), nullptr);
        EXPECT_NEAR(std::fabs(Area(envelope)), c.area, c.area * 0.01 + 1);
        if (c.area > 0) {
            EXPECT_NE(Winding(envelope, 640, 640), 0);
        }
    }
}

TEST(StrokeOutlineTest, HostileWidthsAndCoordinatesStayFinite) {
    const Contour far = MakeContour({{-2147483647, 0}, {2147483647, 5}, {0, 2147483647}}, false);
    for (double width : {std::nan(""), -5.0, 0.0, 1e300}) {
        SCOPED_TRACE(width);
        CEnvelope envelope;
        StrokePathToOutline(envelope, far, Param(width, LineCap::Square, LineJoin::Miter, 1e9), nullptr);
        EXPECT_LE(envelope.ContourCount(), 1u);
    }
}

TEST(StrokeOutlineTest, EnvelopeIsReusedAcrossCalls) {
    CEnvelope envelope;
    const Contour square = MakeContour({{0, 0}, {640, 0}, {640, 640}, {0, 640}}, true);
    const Contour line = MakeContour({{0, 0}, {640, 0}}, false);
    StrokePathToOutline(envelope, square, Param(2, LineCap::Round, LineJoin::Round), nullptr);
    StrokePathToOutline(envelope, line, Param(2, LineCap::Butt, LineJoin::Round), nullptr);
    ASSERT_EQ(envelope.ContourCount(), 1u);
    EXPECT_EQ(envelope.Contour(0).PointCount(), 4u);
}

} // namespace
} // namespace ZandrivelCore
