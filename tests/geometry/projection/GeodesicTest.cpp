/*
 * Checks WGS84 distances, azimuths, line points and areas against a text table of reference
 * values. ReferenceLines loads the rows, and the main test chooses the check by the first word: an
 * inverse row is complete in itself, a line row is followed by its point rows, and the remaining
 * kinds carry their vertices on the same row. SourceOf feeds such vertices one by one to the area
 * function. The other tests cover identical points, point counts, NaN input and an empty source.
 */
#include "geometry/projection/Geodesic.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// Reference values made by GeographicLib's GeodSolve and Planimeter
// (tools/make_geodesic_table.py): distances must agree to 1 mm, azimuths to
// 1e-9 degree, areas to a relative 1e-9.
constexpr double kMetres = 1e-3;
constexpr double kDegrees = 1e-9;
constexpr double kRelativeArea = 1e-9;

std::vector<std::string> ReferenceLines() {
    std::ifstream file(std::string(ZC_SOURCE_DIR) + "/tests/geometry/data/geodesic-reference.txt");
    EXPECT_TRUE(file.good());
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

// Holds the points by reference, so the vector must outlive the source. The index advances with
// each call and null marks the end, so a second pass needs a new source.
Wgs84PointSource SourceOf(const std::vector<Point2<double>>& points) {
    return [&points, next = size_t(0)]() mutable { return next < points.size() ? &points[next++] : nullptr; };
}

TEST(Geodesic, AgreesWithGeographicLib) {
    const std::vector<std::string> lines = ReferenceLines();
    int inverseCases = 0, lineCases = 0, areaCases = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        SCOPED_TRACE(lines[i]);
        std::istringstream row(lines[i]);
        std::string kind;
        row >> kind;
        if (kind == "inverse") {
            double lon1, lat1, lon2, lat2, distance, azimuth;
            row >> lon1 >> lat1 >> lon2 >> lat2 >> distance >> azimuth;
            EXPECT_NEAR(Wgs84Distance(lon1, lat1, lon2, lat2), distance, kMetres);
            EXPECT_NEAR(Wgs84Azimuth(lon1, lat1, lon2, lat2), azimuth, kDegrees);
            inverseCases++;
        } else if (kind == "line") {
            Point2<double> start, end;
            double spacing;
            size_t count;
            row >> start.x >> start.y >> end.x >> end.y >> spacing >> count;
            const std::vector<Point2<double>> points = Wgs84LinePoints(start, end, spacing);
            // The count leaves out the start, hence one point more. A wrong size must stop the
            // test here, because the loop below indexes the vector up to count.
            ASSERT_EQ(points.size(), count + 1);
            EXPECT_EQ(points.front(), start);
            EXPECT_EQ(points.back(), end);
            for (size_t k = 1; k <= count; k++) {
                // Advancing the outer index consumes the point rows, so the outer loop goes on
                // with the row after them.
                std::istringstream pointRow(lines[++i]);
                Point2<double> expected;
                pointRow >> kind >> expected.x >> expected.y;
                ASSERT_EQ(kind, "point");
                EXPECT_LT(Wgs84Distance(points[k].x, points[k].y, expected.x, expected.y), kMetres) << "point " << k;
                EXPECT_LE(Wgs84Distance(points[k - 1].x, points[k - 1].y, points[k].x, points[k].y), spacing + kMetres);
            }
            lineCases++;
        } else {
            const Wgs84Shape shape = kind == "ring" ? Wgs84Shape::Ring : Wgs84Shape::Polyline;
            size_t count;
            double perimeter, area;
            row >> count >> perimeter >> area;
            std::vector<Point2<double>> points(count);
            for (Point2<double>& p : points)
                row >> p.x >> p.y;
            double actualArea = -1, actualPerimeter = -1;
            Wgs84AreaAndPerimeter(SourceOf(points), shape, &actualArea, &actualPerimeter);
            EXPECT_NEAR(actualPerimeter, perimeter, kMetres);
            // A zero reference area would make the relative tolerance zero too, so it is compared
            // exactly.
            if (area == 0)
                EXPECT_EQ(actualArea, 0);
            else
                EXPECT_NEAR(actualArea, area, std::fabs(area) * kRelativeArea);
            areaCases++;
        }
    }
    // Without these minimums an empty or shortened table would pass with little or nothing
    // compared.
    EXPECT_GE(inverseCases, 10);
    EXPECT_GE(lineCases, 4);
    EXPECT_GE(areaCases, 5);
}

TEST(Geodesic, IdenticalPointsAndQuarterTurns) {
    EXPECT_EQ(Wgs84Distance(12.5, 47.25, 12.5, 47.25), 0);
    EXPECT_EQ(Wgs84Azimuth(0, 0, 0, 1), 0);
    EXPECT_EQ(Wgs84Azimuth(0, 0, 1, 0), 90);
}

// The expected counts fit floor(length / spacing) + 1 pieces and one point more: 25 m at 10 gives
// 3 pieces and 4 points, 5.5 m at 1 gives 6 and 7. A length of zero still gives both ends.
TEST(Geodesic, LinePointCounts) {
    const Point2<double> start(13.4, 52.5);
    // Longitude steps of about 25 and 20 metres at this latitude.
    const double degreesPerMetre = 1 / Wgs84Distance(13.4, 52.5, 13.41, 52.5) * 0.01;
    struct Case {
        const char* name;
        double metres, spacing;
        size_t points;
    } cases[] = {
        {"same point", 0, 10, 2},
        {"25 metres at 10", 25, 10, 4},
        {"20 metres at 10", 20, 10, 4},
        {"spacing below 1 counts as 1", 5.5, 0, 7},
        {"NaN spacing counts as 1", 5.5, std::nan(""), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point2<double> end(start.x + c.metres * degreesPerMetre, start.y);
        const std::vector<Point2<double>> points = Wgs84LinePoints(start, end, c.spacing);
        EXPECT_EQ(points.size(), c.points);
    }
    // NaN coordinates must not make the count undefined.
    EXPECT_EQ(Wgs84LinePoints(start, {std::nan(""), 0}, 10).size(), 2u);
}

TEST(Geodesic, EmptySourceLeavesZeros) {
    const std::vector<Point2<double>> none;
    // Starting at -1 shows that zeros are written even when the source ends at once; the last call
    // shows that both outputs may be null.
    double area = -1, perimeter = -1;
    Wgs84AreaAndPerimeter(SourceOf(none), Wgs84Shape::Ring, &area, &perimeter);
    EXPECT_EQ(area, 0);
    EXPECT_EQ(perimeter, 0);
    Wgs84AreaAndPerimeter(SourceOf(none), Wgs84Shape::Ring, nullptr, nullptr);
}

} // namespace
} // namespace ZandrivelCore
