/*
 * Checks AppendPathPart, which adds the beginning of a path to a contour, its length being the
 * path's length times part / whole.
 */
#include "geometry/shapes/Contour.h"
#include "support/OutlineTestSupport.h"

#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using ZandrivelCore::Testing::MakeContour;

namespace {

TEST(ContourPathPartTest, BeginningOfAPath) {
    // 100 map units east, then 100 north: 200 long.
    const Contour path = MakeContour({{0, 0}, {100, 0}, {100, 100}});
    struct TCase {
        const char* name;
        double whole;
        double part;
        std::vector<OutlinePoint> expected;
    };
    // On this path, 6 of 8 is 150 units: the whole first side and 50 of the second. 1 of 400 is
    // 0.5, which rounds to 1. A whole of 0 leaves no ratio to take, and yields the same two points
    // as part 0.
    const TCase cases[] = {
        {"part 0 gives the first point twice", 8, 0, {{0, 0}, {0, 0}}},
        {"part equal to the whole gives the path, its last point once", 8, 8, {{0, 0}, {100, 0}, {100, 100}}},
        {"a quarter", 8, 2, {{0, 0}, {50, 0}}},
        {"half ends at the corner", 8, 4, {{0, 0}, {100, 0}}},
        {"three quarters", 8, 6, {{0, 0}, {100, 0}, {100, 50}}},
        {"rounded half away from zero", 400, 1, {{0, 0}, {1, 0}}},
        {"no whole takes the first point", 0, 5, {{0, 0}, {0, 0}}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        Contour contour;
        contour.AppendPathPart(path, row.whole, row.part);
        EXPECT_EQ(contour.Points(), row.expected);
    }
}

TEST(ContourPathPartTest, AppendsToWhatIsThere) {
    // The contour already ends where the path starts; adding that point again would leave a side
    // of no length.
    Contour contour = MakeContour({{0, 0}});
    contour.AppendPathPart(MakeContour({{0, 0}, {0, 10}}), 1, 1);
    EXPECT_EQ(contour.Points(), (std::vector<OutlinePoint>{{0, 0}, {0, 10}})) << "the repeated start is skipped";
    contour.AppendPathPart(Contour(), 1, 1);
    EXPECT_EQ(contour.PointCount(), 2u) << "an empty path adds nothing";
}

} // namespace
