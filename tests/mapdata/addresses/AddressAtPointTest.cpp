/*
 * Builds tiny maps in memory and checks which address is found at a point, mostly the origin.
 * AddressAt turns a list of object descriptions into a map database in the meridian projection and
 * asks for the address there. The tests then compare single fields such as building, street and
 * feature. The results hang on distances and areas, so moving a box by a few metres can change
 * which object wins. The last tests try points at and beyond the limits of a 32-bit coordinate.
 */
#include "mapdata/addresses/AddressAtPoint.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "mapdata/objects/FeatureInfo.h"
#include "support/FindDataBaseSupport.h"
#include "support/FoundObjectTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;
using namespace std::literals;

namespace {

const uint32_t KTrack = RouteTypeWord(FeatureType::Track);
const uint32_t KGarden = LetterTypeWord("gar");
const uint32_t KWood = LetterTypeWord("woo");

// Map units of a distance in metres (a map unit is 1/32 m on the meridian projection).
constexpr int32_t Metres(double metres) { return int32_t(metres * 32); }

// An anticlockwise rectangle (y up) between the corners, in metres.
std::vector<Point> Box(double x0, double y0, double x1, double y1) {
    // The order is anticlockwise only if x0 is less than x1 and y0 less than y1. Swapping one pair
    // turns the ring round and with it the sign of its area.
    return {{Metres(x0), Metres(y0)}, {Metres(x1), Metres(y0)}, {Metres(x1), Metres(y1)}, {Metres(x0), Metres(y1)}};
}

// Reversing the points keeps the shape but makes its signed area negative.
std::vector<Point> Clockwise(std::vector<Point> points) {
    std::reverse(points.begin(), points.end());
    return points;
}

// A straight way between two points in metres.
std::vector<Point> Way(double x0, double y0, double x1, double y1) {
    return {{Metres(x0), Metres(y0)}, {Metres(x1), Metres(y1)}};
}

// The point is given in map units, unlike the shapes, which the helpers take in metres. A point 10
// m to the east would be {320, 0}.
Address AddressAt(const std::vector<TObjectSpec>& objects, Point2<double> mapUnits = {0, 0},
                  AddressCompleteness completeness = AddressCompleteness::Complete) {
    const CMapDataBaseArray dataBases{MakeMemoryMap(objects, MeridianProjection())};
    return AddressAtMapPoint(dataBases, mapUnits, nullptr, nullptr, completeness);
}

// The street runs from west to east past the origin, so the size of y is its distance from the
// point in metres.
TObjectSpec HighStreet(double y) {
    return {.layer = "road",
            .type = MapObjectType::Line,
            .word = KResidentialWord,
            .attributes = u"High Street"s,
            .points = Way(-100, y, 100, y)};
}

TEST(AddressAtPoint, BuildingWithItsNumberNextToItsStreet) {
    // A zero character parts the label from the attributes, and here the label is empty. The s
    // suffix is needed, because a plain literal would end at its first zero.
    const Address address = AddressAt({
        {.layer = "building",
         .type = MapObjectType::Polygon,
         .word = KBuildingWord,
         .attributes = u"\0addr:housenumber=5\0addr:street=High Street"s,
         .points = Box(-10, -10, 10, 10)},
        HighStreet(-20),
    });
    EXPECT_EQ(address.building.ToUtf8(), "5");
    EXPECT_EQ(address.street.ToUtf8(), "High Street");
}

TEST(AddressAtPoint, BuildingOfAnotherStreetIsDropped) {
    // The building names Other Road; the nearest named way to it is the path,
    // not High Street, so the point is described by the nearer of path and road.
    const Address address = AddressAt({
        {.layer = "building",
         .type = MapObjectType::Polygon,
         .word = KBuildingWord,
         .attributes = u"\0addr:housenumber=7\0addr:street=Other Road"s,
         .points = Box(12, -10, 32, 10)},
        {.layer = "path",
         .type = MapObjectType::Line,
         .word = KPathWord,
         .attributes = u"Church Walk"s,
         .points = Way(34, -100, 34, 100)},
        HighStreet(-20),
    });
    // Seen from the building, the path at x = 34 is 2 m from its east wall at 32, and High Street
    // is 10 m from its south wall. Seen from the origin, the path is 34 m away and High Street 20
    // m, so the road names the place once the building is dropped.
    EXPECT_EQ(address.building.ToUtf8(), "");
    EXPECT_EQ(address.street.ToUtf8(), "High Street");
}

TEST(AddressAtPoint, SmallParkBeatsABuilding15MetresAway) {
    const Address address = AddressAt({
        {.layer = "land",
         .type = MapObjectType::Polygon,
         .word = KParkWord,
         .attributes = u"Victoria Park"s,
         .points = Box(-20, -20, 20, 20)},
        {.layer = "building",
         .type = MapObjectType::Polygon,
         .word = KBuildingWord,
         .attributes = u"\0addr:housenumber=9\0addr:street=High Street"s,
         .points = Box(15, -5, 35, 5)},
        HighStreet(-40),
    });
    // The point lies inside the park, 40 m by 40 m, and 15 m from the building. The park takes the
    // building's place, but the street is still filled in.
    EXPECT_EQ(address.building.ToUtf8(), "");
    EXPECT_EQ(address.feature.ToUtf8(), "Victoria Park");
    EXPECT_EQ(address.street.ToUtf8(), "High Street");
}

TEST(AddressAtPoint, OpenCountryWithAnUnnamedTrack) {
    const std::vector<TObjectSpec> country{
        {.layer = "road", .type = MapObjectType::Line, .word = KTrack, .points = Way(-200, 60, 200, 60)},
    };
    EXPECT_EQ(AddressAt(country).street.ToUtf8(), "[unnamed track]");
    // The shorter form of the address must give the same text in brackets for a way without a
    // name.
    EXPECT_EQ(AddressAt(country, {0, 0}, AddressCompleteness::BuildingAndStreet).street.ToUtf8(), "[unnamed track]");
}

TEST(AddressAtPoint, NothingNearGivesAnEmptyAddress) { EXPECT_EQ(AddressAt({}).ToString().ToUtf8(), ""); }

TEST(AddressAtPoint, LargeClockwiseForestDoesNotPassForASmallArea) {
    // Its signed area is about -4 square kilometres.
    const Address address = AddressAt({
        {.layer = "land",
         .type = MapObjectType::Polygon,
         .word = KWood,
         .attributes = u"Great Wood"s,
         .points = Clockwise(Box(-1000, -1000, 1000, 1000))},
        {.layer = "building",
         .type = MapObjectType::Polygon,
         .word = KBuildingWord,
         .attributes = u"\0addr:housenumber=4\0addr:street=High Street"s,
         .points = Box(15, -5, 35, 5)},
        HighStreet(-40),
    });
    // Compared with its sign, -4 square kilometres would count as smaller than any limit, and the
    // wood would push out the building as the small park does.
    EXPECT_EQ(address.building.ToUtf8(), "4");
    EXPECT_EQ(address.street.ToUtf8(), "High Street");
}

TEST(AddressAtPoint, EqualDistanceAreasTieOnTheirAbsoluteSize) {
    // Both contain the point; the clockwise garden is the larger.
    const Address address = AddressAt({
        {.layer = "land",
         .type = MapObjectType::Polygon,
         .word = KGarden,
         .attributes = u"Big Garden"s,
         .points = Clockwise(Box(-140, -140, 140, 140))},
        {.layer = "land",
         .type = MapObjectType::Polygon,
         .word = KParkWord,
         .attributes = u"Small Park"s,
         .points = Box(-70, -70, 70, 70)},
    });
    // The garden covers 280 m by 280 m, or 78,400 square metres, and the park 19,600. With the
    // sign kept, the garden's -78,400 would be the smaller value and win.
    EXPECT_EQ(address.feature.ToUtf8(), "Small Park");
}

struct TRangeCase {
    const char* name;
    Point2<double> mapUnits;
};

TEST(AddressAtPoint, PointBeyondTheCoordinateRangeFails) {
    // Coordinates must fit into -2147483648 to 2147483647 after rounding. So 2147483647.5 fails
    // although its whole part fits, because it rounds to 2147483648.
    const TRangeCase cases[] = {
        {"x above", {3e9, 0}},
        {"y below", {0, -2147483649.0}},
        {"rounds beyond", {2147483647.5, 0}},
        {"not a number", {std::nan(""), 0}},
        {"infinite", {0, std::numeric_limits<double>::infinity()}},
    };
    for (const TRangeCase& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            AddressAt({HighStreet(0)}, row.mapUnits);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << "no failure";
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), Result::FixedPointOverflow);
        }
    }
}

TEST(AddressAtPoint, PointAtTheEdgeOfTheRangeIsAnswered) {
    // Here 2147483647.4 rounds down to the largest coordinate, and the y value is exactly the
    // smallest. Both are accepted, and the address is empty because the street is far away.
    EXPECT_EQ(AddressAt({HighStreet(0)}, {2147483647.4, -2147483648.0}).ToString().ToUtf8(), "");
    // Halves round away from zero, on both sides of it.
    const Point rounded = WholeMapPoint({-2.5, 2.5});
    EXPECT_EQ(rounded.x, -3);
    EXPECT_EQ(rounded.y, 3);
}

} // namespace
