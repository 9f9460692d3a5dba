/*
 * Checks how SVG path text becomes an Outline of contours whose points lie on the curve or are
 * quadratic or cubic controls. Lines, curves and closing are compared point by point, mostly at
 * scale 1, where the expected coordinates can be read off the path text. Arcs are parsed at scale
 * 64 and judged mainly by shape: the outline is flattened and its extent measured, so those checks
 * don't depend on how an arc is split into curves. Failures are seen through ResultOf, which gives
 * 0 for success and Result::Corrupt for malformed text.
 */
#include "graphics/svg/SvgPathData.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/Outline.h"
#include "support/OutlineTestSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// Short names keep the point tables readable. A point written with two values is on the curve.
constexpr int32_t C = OutlinePoint::CubicControl;
constexpr int32_t Q = OutlinePoint::QuadraticControl;

// Filled by position in the tables, so the points must stay before the flag. A closed contour
// lists its first point again at the end, because the parser adds that point on Z unless the path
// is already there.
struct ExpectedContour {
    std::vector<OutlinePoint> points;
    bool closed;
};

// For text that should parse. A failure leaves this function before the return, so the contours
// read up to then are lost to the caller; tests that need them call ParseSvgPathData directly.
Outline Parsed(const char16_t* text, double scale) {
    Outline outline;
    ParseSvgPathData(outline, Text(text), scale);
    return outline;
}

// The smooth commands mirror the previous control point about the current point: control (10, 10)
// and end (10, 0) give (10, -10), and for T control (5, 10) gives (15, -10). Without a previous
// curve of the same kind the current point itself becomes the control.
TEST(SvgPathData, CommandsAtScaleOne) {
    const struct Case {
        const char* name;
        const char16_t* text;
        // One entry for each contour; an empty list means that the text parses but adds nothing.
        std::vector<ExpectedContour> expected;
    } cases[] = {
        {"moveto pairs after the first draw lines", u"M10 10 20 20", {{{{10, 10}, {20, 20}}, false}}},
        {"relative moveto pairs are relative lines", u"m10 10 20 20", {{{{10, 10}, {30, 30}}, false}}},
        {"a minus sign starts a number", u"M0 0L10-5", {{{{0, 0}, {10, -5}}, false}}},
        {"command letters need no spaces", u"M1,2L3,4", {{{{1, 2}, {3, 4}}, false}}},
        {"horizontal and vertical lines closed", u"M0 0 H10 V10 Z", {{{{0, 0}, {10, 0}, {10, 10}, {0, 0}}, true}}},
        {"relative horizontal and vertical lines",
         u"M1 1 h10 v10 h-10 z",
         {{{{1, 1}, {11, 1}, {11, 11}, {1, 11}, {1, 1}}, true}}},
        {"closing onto the first point adds no point",
         u"M0 0 L5 0 L5 5 L0 0 Z",
         {{{{0, 0}, {5, 0}, {5, 5}, {0, 0}}, true}}},
        {"a path starting with L starts at the origin", u"L10 10", {{{{0, 0}, {10, 10}}, false}}},
        {"moveto starts a new contour", u"M0 0 L1 1 M5 5 L6 6", {{{{0, 0}, {1, 1}}, false}, {{{5, 5}, {6, 6}}, false}}},
        {"after Z the next subpath starts at the first point",
         u"M1 1 L5 1 L5 5 Z L9 9",
         {{{{1, 1}, {5, 1}, {5, 5}, {1, 1}}, true}, {{{1, 1}, {9, 9}}, false}}},
        {"relative after Z counts from the first point",
         u"M1 1 l4 0 l0 4 z l2 2",
         {{{{1, 1}, {5, 1}, {5, 5}, {1, 1}}, true}, {{{1, 1}, {3, 3}}, false}}},
        {"a repeated point is dropped", u"M1 1 L1 1 L2 2", {{{{1, 1}, {2, 2}}, false}}},
        {"a lone moveto makes no contour", u"M5 5", {}},
        {"a lone closed point makes no contour", u"M5 5 Z", {}},
        {"cubic", u"M0 0 C0 10 10 10 10 0", {{{{0, 0}, {0, 10, C}, {10, 10, C}, {10, 0}}, false}}},
        {"smooth cubic reflects the last control point",
         u"M0 0 C0 10 10 10 10 0 S20 -10 20 0",
         {{{{0, 0}, {0, 10, C}, {10, 10, C}, {10, 0}, {10, -10, C}, {20, -10, C}, {20, 0}}, false}}},
        {"smooth cubic without a curve before takes the last point",
         u"M0 0 S10 10 20 0",
         {{{{0, 0}, {0, 0, C}, {10, 10, C}, {20, 0}}, false}}},
        {"relative smooth cubic",
         u"M0 0 c0 10 10 10 10 0 s10 -10 10 0",
         {{{{0, 0}, {0, 10, C}, {10, 10, C}, {10, 0}, {10, -10, C}, {20, -10, C}, {20, 0}}, false}}},
        {"quadratic and smooth quadratic",
         u"M0 0 Q5 10 10 0 T20 0",
         {{{{0, 0}, {5, 10, Q}, {10, 0}, {15, -10, Q}, {20, 0}}, false}}},
        {"smooth quadratic after a cubic takes the last point",
         u"M0 0 C0 10 10 10 10 0 T20 0",
         {{{{0, 0}, {0, 10, C}, {10, 10, C}, {10, 0}, {10, 0, Q}, {20, 0}}, false}}},
        {"comma between two numbers", u"M0,0 L10,10", {{{{0, 0}, {10, 10}}, false}}},
        {"comma between repeated pairs", u"M0 0 L1 1, 2 2", {{{{0, 0}, {1, 1}, {2, 2}}, false}}},
        {"exponent", u"M0 0 L1e1 2E1", {{{{0, 0}, {10, 20}}, false}}},
        {"white space of every kind", u"\tM0\r\n0 L 3\t4 ", {{{{0, 0}, {3, 4}}, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outline outline;
        // Checked apart from the contour count, since the cases that expect no contour would
        // otherwise also pass when the parse fails.
        EXPECT_EQ(ResultOf([&] { outline = Parsed(c.text, 1); }), 0u);
        // Must stop here on a mismatch, because the loop below indexes the contours by the
        // expected count.
        ASSERT_EQ(outline.ContourCount(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(outline.Contours()[i].Points(), c.expected[i].points) << "contour " << i;
            EXPECT_EQ(outline.Contours()[i].IsClosed(), c.expected[i].closed) << "contour " << i;
        }
    }
}

TEST(SvgPathData, PackedNumbersAndScale) {
    // 0.5.5 is 0.5 and .5; the scale turns user units into 1/scale units.
    const Outline outline = Parsed(u"M0.5.5L-1-1.5", 64);
    ASSERT_EQ(outline.ContourCount(), 1u);
    // Each coordinate is its number times 64: 0.5 gives 32, -1 gives -64 and -1.5 gives -96.
    EXPECT_EQ(outline.Contours()[0].Points(), (std::vector<OutlinePoint>{{32, 32}, {-64, -96}}));
    EXPECT_EQ(Parsed(u"M0 0 L10 10", 0).ContourCount(), 0u) << "scale 0 adds nothing";
    // Before z the current point is (1, 1). Had z not moved it back, the second contour would run
    // from (64, 64) to (128, 64).
    const Outline closed = Parsed(u"M0 0 h1 v1 z l1 0", 64);
    ASSERT_EQ(closed.ContourCount(), 2u);
    EXPECT_EQ(closed.Contours()[1].Points(), (std::vector<OutlinePoint>{{0, 0}, {64, 0}}))
        << "the current point after Z is the first point in user units";
}

// The outline is not examined here, since contours finished before the error may remain in it.
TEST(SvgPathData, MalformedDataFails) {
    const struct Case {
        const char* name;
        const char16_t* text;
    } cases[] = {
        {"starts with a number", u"10 10 L20 20"},
        {"numbers after Z", u"M0 0 L1 1 Z 5 5"},
        {"too few numbers", u"M0 0 L5"},
        {"too few numbers before the next command", u"M0 0 L5 L1 1"},
        {"unknown command letter", u"M0 0 B5 5"},
        {"letter inside a number", u"M0 0 L5x 5"},
        {"command letter after a comma", u"M0 0,L5 5"},
        {"comma right after a command", u"M,0 0"},
        {"two commas", u"M0 0 L1,,2"},
        {"arc short of its end point", u"M0 0 A5 5 0 0 1 10"},
        {"trailing comma", u"M0 0 L1 1,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outline outline;
        EXPECT_EQ(ResultOf([&] { ParseSvgPathData(outline, Text(c.text), 1); }), Result::Corrupt);
    }
}

TEST(SvgPathData, ContoursBeforeAnErrorStay) {
    Outline outline;
    // The second M ends the first contour, which is then kept. The L without numbers fails while
    // (5, 5) is still a lone point, so nothing of the second subpath is added. A caller that wants
    // all or nothing must discard the outline itself.
    EXPECT_EQ(ResultOf([&] { ParseSvgPathData(outline, Text(u"M0 0 L1 1 M5 5 L"), 1); }), Result::Corrupt);
    ASSERT_EQ(outline.ContourCount(), 1u);
    EXPECT_EQ(outline.Contours()[0].Points(), (std::vector<OutlinePoint>{{0, 0}, {1, 1}}));
}

// The largest distance of the flattened contour from the line y = 0, in user units at scale 64.
double Bulge(const Outline& outline) {
    double bulge = 0;
    // Flattening comes first because control points lie off the curve and would overstate the
    // distance. Dividing by 64 undoes the scale.
    for (const Point2<double>& p : Flatten(ViewOf(outline)))
        bulge = std::max(bulge, std::fabs(p.y) / 64);
    return bulge;
}

// Every path starts and ends on y = 0, so a half turn bulges by its vertical radius: radii 10 and
// 4 over a chord of 20 give 4. The distance has no sign, so the side on which the arc runs is left
// to the next test.
TEST(SvgPathData, Arcs) {
    const struct Case {
        const char* name;
        const char16_t* text;
        double bulge;
        // Small arcs meet their end point only within the rounding of the end
        // to 1/64 unit, which moves the centre off the chord a little.
        double tolerance;
    } cases[] = {
        {"half circle of radius 10", u"M0 0 A10 10 0 0 1 20 0", 10, 0.02},
        {"relative end point", u"M0 0 a10 10 0 0 1 20 0", 10, 0.02},
        {"flattened ellipse", u"M0 0 A10 4 0 0 1 20 0", 4, 0.02},
        {"zero radius is a straight line", u"M0 0 A0 5 0 0 1 20 0", 0, 0},
        // Fixed: the radii were rounded to whole units, so a radius below half
        // a unit became 0 and drew a straight line.
        {"radius below half a unit is not rounded to 0", u"M0 0 A0.4 0.4 0 0 1 0.8 0", 0.4, 0.1},
        // Fixed: a radius of 1.4 was taken as 1, too short for the arc.
        {"radius between whole units keeps its size", u"M0 0 A1.4 1.4 0 0 1 2.8 0", 1.4, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outline outline = Parsed(c.text, 64);
        ASSERT_EQ(outline.ContourCount(), 1u);
        EXPECT_NEAR(Bulge(outline), c.bulge, c.tolerance);
        // The last point must be on the curve; a control point there would leave the final curve
        // without an end.
        const OutlinePoint end = outline.Contours()[0].Points().back();
        EXPECT_EQ(end.type, OutlinePoint::OnCurve);
    }
}

TEST(SvgPathData, ArcSweepAndEndPoint) {
    // On a display with y down, sweep 1 runs clockwise: from (0, 0) to (20, 0) over the top.
    const Outline over = Parsed(u"M0 0 A10 10 0 0 1 20 0", 64);
    const Polygon points = Flatten(ViewOf(over));
    const auto lowest = std::min_element(points.begin(), points.end(),
                                         [](const Point2<double>& a, const Point2<double>& b) { return a.y < b.y; });
    // The top of the arc is one radius above the chord, 10 x 64 = 640 units.
    EXPECT_NEAR(lowest->y, -640, 2);
    // The tolerance is wider sideways because the arc is nearly level at its top: 16 units along
    // it change the height by only about 0.2, so the highest flattened point may sit a little off
    // the middle.
    EXPECT_NEAR(lowest->x, 640, 16);
    // The end is compared exactly, as 20 x 64 = 1280 needs no rounding.
    EXPECT_EQ(over.Contours()[0].Points().back(), OutlinePoint(1280, 0));
    const Outline under = Parsed(u"M0 0 A10 10 0 0 0 20 0", 64);
    const Polygon below = Flatten(ViewOf(under));
    // Sweep 0 takes the other side, down to about y = 640; the bound leaves 10 units for the
    // chords of the flattening.
    EXPECT_GT(std::max_element(below.begin(), below.end(),
                               [](const Point2<double>& a, const Point2<double>& b) { return a.y < b.y; })
                  ->y,
              630);
}

TEST(SvgPathData, NegativeArcRadiiUseTheirMagnitude) {
    // Fixed: negative radii were passed on and drew a straight line.
    EXPECT_EQ(Parsed(u"M0 0 A-10 -10 0 0 1 20 0", 64).Contours()[0].Points(),
              Parsed(u"M0 0 A10 10 0 0 1 20 0", 64).Contours()[0].Points());
}

TEST(SvgPathData, SmoothCubicAfterAnArcReflectsItsLastControlPoint) {
    const Outline outline = Parsed(u"M0 0 A10 10 0 0 1 20 0 S30 10 40 0", 64);
    const std::vector<OutlinePoint>& points = outline.Contours()[0].Points();
    // The least possible is four points for an arc of one cubic (start, two controls, end) and
    // three for the S segment.
    ASSERT_GE(points.size(), 7u);
    const size_t end = points.size() - 4; // the arc's end, before the S segment's three points
    EXPECT_EQ(points[end], OutlinePoint(1280, 0));
    const OutlinePoint before = points[end - 1];
    ASSERT_EQ(before.type, OutlinePoint::CubicControl);
    // Mirroring about (1280, 0) gives 2 x 1280 - x and -y, so a control at (1280, -100) would
    // become (1280, 100). The control is read from the parsed arc, so the check holds for any
    // split into cubics. If the arc's control were not remembered, the end point itself would
    // appear here.
    EXPECT_EQ(points[end + 1], OutlinePoint(2 * 1280 - before.x, -before.y, OutlinePoint::CubicControl));
}

} // namespace
