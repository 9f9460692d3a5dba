/*
 * Compares signed differences between two angles in radians with known results, and holds each one
 * within half a turn either way.
 */
#include "foundation/core/Angles.h"

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

TEST(AnglesTest, AngleDifferenceTakesTheShortWay) {
    struct TCase {
        const char* name;
        double from;
        double to;
        double difference;
    };
    // From 350 to 10 degrees plain subtraction gives -340; a full turn added makes it 20. The
    // 5-turn row must lose all its whole turns, not just one.
    const TCase cases[] = {
        {"a quarter turn", 0, KPi / 2, KPi / 2},
        {"across north clockwise", 350 * KRadiansPerDegree, 10 * KRadiansPerDegree, 20 * KRadiansPerDegree},
        {"across north anticlockwise", 10 * KRadiansPerDegree, 350 * KRadiansPerDegree, -20 * KRadiansPerDegree},
        {"several turns apart", 0, 5 * KTwoPi + 0.5, 0.5},
        {"half a turn stays within -pi .. pi", 0, KPi, KPi},
        {"none", 1, 1, 0},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const double difference = AngleDifference(testCase.from, testCase.to);
        EXPECT_NEAR(difference, testCase.difference, 1e-12);
        EXPECT_GE(difference, -KPi);
        EXPECT_LE(difference, KPi);
    }
}

} // namespace
} // namespace ZandrivelCore
