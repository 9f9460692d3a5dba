/*
 * Checks the operations that derive one contour from another: copying, cutting out a section by
 * position or by nearby points, trimming by length, smoothing, and dropping points that span
 * little area. Several tests run a table of named cases through one call and compare the resulting
 * points exactly, so rounding to whole units is part of what is checked. Sections, trimmed and
 * smoothed contours come back as new objects, while Simplify, AddPoint and the array functions
 * change their data in place.
 */
#include "geometry/ops/PointSimplification.h"
#include "geometry/shapes/Contour.h"
#include "support/OutlineTestSupport.h"

#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::MakeContour;

// Left open, so there is no edge from (0, 10) back to (0, 0), and the last position on it is 3.
const Contour OpenSquare = MakeContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}});

TEST(DerivedContours, CopyFromAnyContour) {
    OnCurveContour plain;
    plain.AppendPoint(OutlinePoint(1, 2));
    plain.AppendPoint(OutlinePoint(3, 4));
    plain.SetClosed(true);
    // The cast selects the copy through the MContour interface. The closed flag has to come along
    // with the coordinates.
    const Contour copy(static_cast<const MContour&>(plain));
    EXPECT_TRUE(copy.IsClosed());
    EXPECT_EQ(copy.Points(), (std::vector<OutlinePoint>{{1, 2}, {3, 4}}));
}

TEST(DerivedContours, SectionBetween) {
    // A position is a vertex index plus a fraction of the edge after it: 0.5 is (5, 0), and 2.5 is
    // halfway from (10, 10) to (0, 10), so (5, 10). At 2.25 the exact x is 7.5, which is rounded
    // to 8. With the end before the start, just the two end points result, without the vertices
    // between them. A position of 7 is held to 3.
    const struct {
        const char* name;
        Contour contour;
        double start;
        double end;
        std::vector<OutlinePoint> expected;
        bool closed;
    } cases[] = {
        {"fractional ends", OpenSquare, 0.5, 2.5, {{5, 0}, {10, 0}, {10, 10}, {5, 10}}, false},
        {"a single position twice", OpenSquare, 1, 1, {{10, 0}, {10, 0}}, false},
        {"end before start", OpenSquare, 2.5, 0.5, {{5, 10}, {5, 0}}, false},
        {"the whole closed contour",
         MakeContour({{0, 0}, {10, 0}, {10, 10}}, true),
         0,
         2,
         {{0, 0}, {10, 0}, {10, 10}},
         true},
        {"positions beyond the ends are held to them", OpenSquare, 2, 7, {{10, 10}, {0, 10}}, false},
        {"whole-numbered start", OpenSquare, 1, 2.25, {{10, 0}, {10, 10}, {8, 10}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Contour section = c.contour.SectionBetween(c.start, c.end);
        EXPECT_EQ(section.Points(), c.expected);
        EXPECT_EQ(section.IsClosed(), c.closed);
    }
    EXPECT_EQ(Contour().SectionBetween(1, 3).PointCount(), 0u);
}

TEST(DerivedContours, SectionBetweenPoints) {
    // Neither point lies on the square. Each is moved to the nearest place on it: (4, -3) to (4,
    // 0) on the first edge and (12, 7) to (10, 7) on the second. A null start stands for the first
    // vertex, a null end for the last.
    const Point2<double> first(4, -3);
    const Point2<double> second(12, 7);
    EXPECT_EQ(OpenSquare.SectionBetweenPoints(&first, &second).Points(),
              (std::vector<OutlinePoint>{{4, 0}, {10, 0}, {10, 7}}));
    EXPECT_EQ(OpenSquare.SectionBetweenPoints(nullptr, &second).Points(),
              (std::vector<OutlinePoint>{{0, 0}, {10, 0}, {10, 7}}));
    EXPECT_EQ(OpenSquare.SectionBetweenPoints(nullptr, nullptr).Points(), OpenSquare.Points());
}

TEST(DerivedContours, Trimmed) {
    const Contour line = MakeContour({{0, 0}, {10, 0}});
    const Contour long5 = MakeContour({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}});
    // The numbers are lengths taken off the two ends. Taking 6 and 6 from a length of 10 gives
    // cuts at 6 and 10 - 6 = 4, so the result runs backwards instead of being empty; 12 is held to
    // 10 and leaves two equal points. The cases store references, so line and long5 must outlive
    // the table.
    const struct {
        const char* name;
        const Contour& contour;
        double start;
        double end;
        std::vector<OutlinePoint> expected;
    } cases[] = {
        {"both ends", line, 3, 3, {{3, 0}, {7, 0}}},
        {"past each other", line, 6, 6, {{6, 0}, {4, 0}}},
        {"more than the whole from the start", line, 12, 0, {{10, 0}, {10, 0}}},
        {"intermediate vertices stay", long5, 15, 15, {{15, 0}, {20, 0}, {25, 0}}},
        {"a whole segment", long5, 10, 0, {{10, 0}, {20, 0}, {30, 0}, {40, 0}}},
        {"nothing", long5, 0, 0, {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Contour trimmed = c.contour.Trimmed(c.start, c.end);
        EXPECT_EQ(trimmed.Points(), c.expected);
        EXPECT_FALSE(trimmed.IsClosed());
    }
    // A single point has no length to trim; the result is empty, not a copy.
    EXPECT_EQ(MakeContour({{5, 5}}).Trimmed(1, 1).PointCount(), 0u);
}

TEST(DerivedContours, Smoothed) {
    // A collinear point in the middle of an edge goes.
    const Contour withMidpoint = MakeContour({{0, 0}, {50, 0}, {100, 0}, {100, 100}, {0, 100}}, true);
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        const Contour smoothed = withMidpoint.Smoothed(5, mode);
        EXPECT_TRUE(smoothed.IsClosed());
        EXPECT_EQ(smoothed.PointCount(), 4u);
        for (const OutlinePoint& p : smoothed.Points())
            EXPECT_FALSE(p == OutlinePoint(50, 0));
    }
    // A narrow notch into the top edge, narrower than the distance, is removed
    // when the contour's own orientation is used; the outer corners stay.
    const Contour notched = MakeContour({{0, 0}, {100, 0}, {100, 100}, {55, 100}, {50, 60}, {45, 100}, {0, 100}}, true);
    // The notch is 10 units wide at its opening, from x = 45 to 55, and its tip lies at y = 60, so
    // a surviving tip would fail the check on y below.
    const Contour smoothed = notched.Smoothed(20, 0);
    EXPECT_EQ(smoothed.PointCount(), 4u);
    for (const OutlinePoint& p : smoothed.Points())
        EXPECT_TRUE(p.y == 0 || p.y == 100) << p.x << " " << p.y;
    // Open contours, too few points or no distance: copies.
    const Contour open = MakeContour({{0, 0}, {50, 0}, {100, 0}, {100, 100}, {0, 100}});
    EXPECT_EQ(open.Smoothed(5, 0).Points(), open.Points());
    EXPECT_EQ(withMidpoint.Smoothed(0, 0).Points(), withMidpoint.Points());
    const Contour triangle = MakeContour({{0, 0}, {10, 0}, {0, 10}}, true);
    EXPECT_EQ(triangle.Smoothed(5, 0).Points(), triangle.Points());
}

TEST(DerivedContours, PointSimplification) {
    const std::vector<OutlinePoint> straight = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};
    const std::vector<OutlinePoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // A point is weighed by the triangle it forms with its neighbours. A corner of the square has
    // 10 * 10 / 2 = 50 and survives 49; at 200 the closed square collapses to nothing. Each zigzag
    // corner has 20 * 1 / 2 = 10, below 15, yet (20, 0) stays because area from removed neighbours
    // is added to it. Two points come back unchanged whatever the threshold.
    const struct {
        const char* name;
        std::vector<OutlinePoint> points;
        double threshold;
        bool closed;
        std::vector<OutlinePoint> expected;
    } cases[] = {
        {"open straight run, threshold above 0", straight, 1, false, {{0, 0}, {30, 0}}},
        {"open straight run, threshold 0", straight, 0, false, straight},
        {"closed straight run, threshold 0", straight, 0, true, {}},
        {"closed square with large corners", square, 49, true, square},
        {"closed square, corners too small", square, 200, true, {}},
        {"two points", {{0, 0}, {5, 5}}, 100, true, {{0, 0}, {5, 5}}},
        {"open zigzag, area accumulates",
         {{0, 0}, {10, 1}, {20, 0}, {30, 1}, {40, 0}},
         15,
         false,
         {{0, 0}, {20, 0}, {40, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OutlinePoint> typed = c.points;
        // The array is compacted in place and the new count returned, so the vector must be cut to
        // that count before comparing.
        typed.resize(SimplifyOutlinePointArray(typed.data(), typed.size(), c.threshold, c.closed));
        EXPECT_EQ(typed, c.expected);
        std::vector<Point> plain(c.points.begin(), c.points.end());
        plain.resize(SimplifyPointArray(plain.data(), plain.size(), c.threshold, c.closed));
        EXPECT_EQ(plain, std::vector<Point>(c.expected.begin(), c.expected.end()));

        Contour contour;
        contour.Points() = c.points;
        contour.SetClosed(c.closed);
        contour.Simplify(c.threshold);
        EXPECT_EQ(contour.Points(), c.expected);
    }
    // The contour form takes a tolerance and squares it.
    const Contour zigzag = MakeContour({{0, 0}, {10, 1}, {20, 0}, {30, 1}, {40, 0}});
    // 4 squared is 16, above the 10 of a zigzag corner; an unsquared 4 would remove nothing.
    EXPECT_EQ(zigzag.SimplifiedContour(4).Points(), (std::vector<OutlinePoint>{{0, 0}, {20, 0}, {40, 0}}));
    OnCurveContour plain;
    for (const OutlinePoint& p : zigzag.Points())
        plain.AppendPoint(p);
    plain.Simplify(15);
    EXPECT_EQ(plain.Points(), (std::vector<Point>{{0, 0}, {20, 0}, {40, 0}}));
}

TEST(DerivedContours, OnCurveAddPointMergesStraightRuns) {
    // The last point is replaced when it, the one before it and the new point share an x or a y,
    // even if the run turns back: (3, 5) replaces (10, 5). Two points must already be there, so
    // the second point is appended although it shares x = 0 with the first.
    const struct {
        const char* name;
        std::vector<Point> start;
        Point added;
        std::vector<Point> expected;
    } cases[] = {
        {"vertical run", {{0, 0}, {0, 10}}, {0, 20}, {{0, 0}, {0, 20}}},
        {"horizontal run", {{0, 5}, {10, 5}}, {3, 5}, {{0, 5}, {3, 5}}},
        {"repeated point", {{0, 0}, {0, 10}}, {0, 10}, {{0, 0}, {0, 10}}},
        {"a turn", {{0, 0}, {0, 10}}, {5, 10}, {{0, 0}, {0, 10}, {5, 10}}},
        {"second point", {{0, 0}}, {0, 10}, {{0, 0}, {0, 10}}},
        {"first point", {}, {7, 7}, {{7, 7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OnCurveContour contour;
        // Written straight into the point list, so that AddPoint handles nothing but the point
        // under test.
        contour.Points() = c.start;
        contour.AddPoint(c.added);
        EXPECT_EQ(contour.Points(), c.expected);
    }
}

} // namespace
} // namespace ZandrivelCore
