/*
 * Verifies the address test map against its own house table. The buildings are read back from the
 * finished data base and measured from their street's line, which checks the placing arithmetic
 * and the stored geometry together. A second test checks how the street lines are chained from
 * their ways.
 */
#include "support/AddressTestMap.h"

#include "foundation/core/String.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/shapes/Contour.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// The contour is not closed, since a closing segment from end to start would distort both length
// and distance.
Contour LineContour(const std::string& street) {
    Contour contour;
    for (const Point& point : AddressTestStreetLine(street))
        contour.Points().push_back(OutlinePoint(point));
    return contour;
}

// The address tests rely on each building lying where the house table puts
// it: measured back from its street, its side, offset and station.
TEST(AddressTestMap, EachBuildingLiesWhereTheHouseTableSays) {
    const auto map = MakeAddressTestMap();
    // Keyed by street and number, as in "Kungsgatan 10"; a building that names no street gets a
    // key with a leading space, as in " 14".
    std::map<std::string, Point2<double>> centres;
    map->FindInLayer(
        String("building"), ClipRegion(map->Extent()),
        [&](MapObjectPointer building) {
            const std::string key = building->StringAttribute(Text(u"addr:street")).ToUtf8() + " " +
                                    building->StringAttribute(Text(u"addr:housenumber")).ToUtf8();
            // A second building with the same key would silently replace the first centre.
            EXPECT_FALSE(centres.contains(key)) << key;
            centres[key] = building->Centroid();
            return true;
        },
        nullptr);
    // With equal counts and every table key found below, the map has no building beyond the table.
    EXPECT_EQ(centres.size(), KAddressTestHouses.size());
    for (const TAddressTestHouse& house : KAddressTestHouses) {
        SCOPED_TRACE(std::string(house.street) + " " + house.number);
        const std::string key = (house.namesStreet ? std::string(house.street) : std::string()) + " " + house.number;
        ASSERT_TRUE(centres.contains(key));
        PointToContour details;
        const double distance = LineContour(house.street).DistanceFromPoint(centres[key], &details);
        EXPECT_EQ(details.left, house.offsetMetres > 0);
        // Distances come in map units, 32 to the metre. Centres are rounded to whole units, about
        // 0.03 m, which the tolerance of 0.1 m covers.
        EXPECT_NEAR(distance / 32, std::abs(house.offsetMetres), 0.1);
        EXPECT_NEAR(details.along / 32, house.stationMetres, 0.1);
    }
}

TEST(AddressTestMap, StreetLinesChainTheirWays) {
    // Kungsgatan's three pedestrian ways continue one another: 158, 323 and 136 m.
    EXPECT_NEAR(LineContour("Kungsgatan").Length() / 32, 617, 1);
    EXPECT_NEAR(LineContour("Östra Hamngatan").Length() / 32, 262, 1);
    EXPECT_THROW(AddressTestStreetLine("Nowhere Street"), std::invalid_argument);
}

} // namespace
