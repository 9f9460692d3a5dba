/*
 * Checks FindNearestRoad and CheckVehicleRestrictions. The fixture builds a synthetic town and
 * wraps it in a map array; its Find helper hands a point, heading, match parameter and profile to
 * the search and returns the filled info. Failure arrives as a thrown Result, so the tests that
 * expect one catch it and compare its code. The restriction test needs no town: it makes single
 * road objects from a feature word and an attribute string, then compares the verdict and the
 * limits recorded for a truck.
 */
#include "routing/route/NearestRoad.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/routes/NearestRoadInfo.h"
#include "mapdata/routes/RoutePoint.h"
#include "mapdata/routes/RouteProfile.h"
#include "mapdata/routes/VehicleType.h"
#include "support/SyntheticTown.h"

#include <memory>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
namespace T = ZandrivelCore::Testing::Town;

namespace {

// Converts metres to map units at 32 units a metre: MetresAt(203, 5) is (6496, 160).
Point2<double> MetresAt(double x, double y) { return Point2<double>(x * 32, y * 32); }

class NearestRoadTest : public ::testing::Test {
protected:
    // m_maps is built from m_town, so m_town must stay declared before it: members are initialised
    // in declaration order, whatever the order written here.
    NearestRoadTest() : m_town(T::MakeSyntheticTown()), m_maps{m_town} {}

    // A heading of -1 means that none is given. A Result thrown by the search passes straight
    // through, so a returned info comes from a search that succeeded.
    NearestRoadInfo Find(const Point2<double>& point, double heading, LocationMatchParam param = {},
                         RouteProfileType profile = RouteProfileType::Car) {
        NearestRoadInfo info;
        FindNearestRoad(m_maps, "", info, RouteProfile(profile), point, heading, param);
        return info;
    }

    std::shared_ptr<CMemoryMapDataBase> m_town;
    CMapDataBaseArray m_maps;
};

// 5 m north of Main Street and 3 m east of Station Road, by the crossroads.
TEST_F(NearestRoadTest, HeadingAlongAFartherRoadWins) {
    const Point2<double> point = MetresAt(203, 5);
    // Station Road is nearer, 3 m against 5 m, but it crosses an eastward heading; Main Street
    // runs along it and wins.
    const NearestRoadInfo east = Find(point, 90);
    EXPECT_EQ(east.Name, String("Main Street"));
    EXPECT_NEAR(east.Distance, 5, 1e-6);
    EXPECT_EQ(east.NearestPoint, T::At(203, 0));
    EXPECT_EQ(east.Side, RoadSide::Right) << "the road lies south, right of an eastward heading";
    // The geodesic azimuth, -180 to 180.
    EXPECT_NEAR(east.Heading, -90, 1e-6) << "north of the road, traffic on the right runs west";
    // Travel runs from the T-junction to the crossroads, against the order of this subtraction,
    // hence the minus sign. It is westwards although the given heading is east.
    EXPECT_EQ(east.TravelVector.x, -(T::KTJunction.x - T::KCrossroads.x));
    EXPECT_EQ(east.Path.PointCount(), 6u);

    // Without a heading, distance alone decides, so the road at 3 m wins, and there is no
    // direction from which to tell a side.
    const NearestRoadInfo none = Find(point, -1);
    EXPECT_EQ(none.Name, String("Station Road"));
    EXPECT_NEAR(none.Distance, 3, 1e-6);
    EXPECT_EQ(none.Side, RoadSide::Unknown);
}

TEST_F(NearestRoadTest, MaximumRoadDistance) {
    // 120 m south of Main Street, farther from every other road.
    const Point2<double> point = MetresAt(350, -120);
    LocationMatchParam param;
    param.MaxRoadDistance = 100;
    // Starts as Success so that a search that does not throw fails the comparison below.
    uint32_t code = Result::Success;
    try {
        Find(point, -1, param);
    } catch (const Result& result) {
        code = result.Code();
    }
    EXPECT_EQ(code, uint32_t(Result::NotFound));
    // The road is 120 m away, so a limit of 100 excludes it and 130 lets it in.
    param.MaxRoadDistance = 130;
    const NearestRoadInfo found = Find(point, -1, param);
    EXPECT_EQ(found.Name, String("Main Street"));
    EXPECT_NEAR(found.Distance, 120, 1e-6);
}

// Chapel Street is stored eastwards and travelled westwards; walkers and
// cars both find it, and its path comes back in the direction of travel.
TEST_F(NearestRoadTest, OneWayStoredAgainstItsDirectionComesBackReversed) {
    for (const RouteProfileType profile : {RouteProfileType::Walk, RouteProfileType::Car}) {
        SCOPED_TRACE(int(profile));
        const NearestRoadInfo found = Find(MetresAt(650, 210), -1, {}, profile);
        EXPECT_EQ(found.Name, String("Chapel Street"));
        // The expected word names the one-way bit but no backward bit. That fits the path as
        // returned: it begins at the eastern end, so travel now follows the order of the points.
        EXPECT_EQ(found.FeatureInfo, T::RoadWord(FeatureType::ResidentialRoad, FeatureInfo::KOneWay));
        ASSERT_EQ(found.Path.PointCount(), 2u);
        EXPECT_EQ(Point(found.Path.Point(0)), T::KChapelEastEnd);
        EXPECT_EQ(Point(found.Path.Point(1)), T::KMillNorth);
    }
}

TEST_F(NearestRoadTest, RoadsClosedToTheVehicleAreNoCandidates) {
    // Beside Manor Drive, which cars may not use.
    const NearestRoadInfo car = Find(MetresAt(202, 300), -1);
    // Which road the car gets instead is left open. The walker's result below shows that Manor
    // Drive, 2 m away, was there to be found.
    EXPECT_NE(car.Name, String("Manor Drive"));
    const NearestRoadInfo walker = Find(MetresAt(202, 300), -1, {}, RouteProfileType::Walk);
    EXPECT_EQ(walker.Name, String("Manor Drive"));
    EXPECT_NEAR(walker.Distance, 2, 1e-6);
}

TEST_F(NearestRoadTest, RefInTheLanguage) {
    const NearestRoadInfo found = Find(MetresAt(1805, -100), -1);
    EXPECT_EQ(found.Name, String("Harbour Avenue"));
    EXPECT_EQ(found.Ref, String("A7"));
}

TEST_F(NearestRoadTest, WithoutAProjectionOrMaps) {
    // This database holds no roads either, yet the missing projection is what gets reported.
    const auto bare = std::make_shared<CMemoryMapDataBase>(MapDataBaseSpec());
    NearestRoadInfo info;
    // Turns the outcome into a code, with Success when nothing is thrown, so a search that wrongly
    // succeeds also fails the comparison.
    const auto codeOf = [&](const CMapDataBaseArray& maps) {
        try {
            FindNearestRoad(maps, "", info, RouteProfile(RouteProfileType::Car), MetresAt(0, 0), -1, {});
        } catch (const Result& result) {
            return result.Code();
        }
        return uint32_t(Result::Success);
    };
    EXPECT_EQ(codeOf({bare}), uint32_t(Result::NoProjection)) << "no azimuth can be measured";
    EXPECT_EQ(codeOf({}), uint32_t(Result::NotFound));
}

std::unique_ptr<CBasicMapObject> Road(uint32_t word, std::u16string_view attributes) {
    auto road =
        std::make_unique<CBasicMapObject>(std::make_shared<const String>("road"), MapObjectType::Line, nullptr, 0, 0);
    road->SetFeatureInfo(FeatureInfo::FromWord(word));
    road->SetStringAttributes(String(attributes));
    return road;
}

// The attribute strings begin with a null character and use nulls between entries. They need the
// sv suffix, which keeps the literal's length; a plain pointer would end at the first null.
TEST(CheckVehicleRestrictionsTest, Limits) {
    using namespace std::string_view_literals;
    const uint32_t restricted = T::RoadWord(FeatureType::PrimaryRoad, FeatureInfo::KOtherAccessRules);
    VehicleType truck;
    truck.Height = 4.2;
    truck.Weight = 12;
    truck.HazMat = true;
    struct TCase {
        const char* name;
        uint32_t word;
        std::u16string_view attributes;
        bool forbidden;
        VehicleType limits;
    };
    // Builds the block of limits a row expects; 0 or false means that no limit of that kind was
    // recorded.
    const auto limits = [](double height, double weight = 0, bool hazMat = false) {
        VehicleType block;
        block.Height = height;
        block.Weight = weight;
        block.HazMat = hazMat;
        return block;
    };
    // The truck is 4.2 high. 14 feet are 4.2672 m, which it passes under; 13 feet are 3.9624 m,
    // which stop it. A limit the truck meets is not recorded, so the 4.5 row expects an empty
    // block.
    const TCase cases[] = {
        {"_maxheight 4 m", restricted, u"\0_maxheight=4 m"sv, true, limits(4)},
        {"only _maxheight:physical 4 m", restricted, u"\0_maxheight:physical=4 m"sv, true, limits(4)},
        {"both, the smaller recorded", restricted, u"\0_maxheight=4.1\0_maxheight:physical=4 m"sv, true, limits(4)},
        {"a height above the truck", restricted, u"\0_maxheight=4.5"sv, false, limits(0)},
        {"14 feet are above the truck", restricted, u"\0_maxheight=14'"sv, false, limits(0)},
        {"13 feet are below it", restricted, u"\0_maxheight=13'"sv, true, limits(3.9624)},
        {"without the other-restrictions bit", T::RoadWord(FeatureType::PrimaryRoad), u"\0_maxheight=4 m"sv, false,
         limits(0)},
        {"weight", restricted, u"\0_maxweight=7.5"sv, true, limits(0, 7.5)},
        {"height and weight", restricted, u"\0_maxweight=7.5\0_maxheight=3"sv, true, limits(3, 7.5)},
        {"hazardous goods", restricted, u"\0_hazmat=no"sv, true, limits(0, 0, true)},
        {"hazardous goods allowed", restricted, u"\0_hazmat=yes"sv, false, limits(0)},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        const auto road = Road(row.word, row.attributes);
        EXPECT_EQ(CheckVehicleRestrictions(*road, truck), row.forbidden);
        VehicleType found;
        // A leftover value: the comparison with row.limits, where Width is not set, expects the
        // call to clear the block before it records limits.
        found.Width = 99;
        EXPECT_EQ(CheckVehicleRestrictions(*road, truck, &found), row.forbidden);
        EXPECT_EQ(found, row.limits);
    }
}

} // namespace
