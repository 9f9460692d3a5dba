/*
 * Checks how a route profile becomes the cost tables that the routers read. CompileRouteProfile
 * fills 1024 entries by road type, gradient class and toll flag, and adds a cost for each extended
 * road type it is given; the tests read these back and compare them with numbers worked out by
 * hand. In fastest mode TimeCost is 2048 / speed, Cost is 2048 / weighting and SpeedFactor is 256
 * x weighting / speed, all rounded, the weighting being speed plus bonus. A cost of -1 marks a
 * road that is not to be chosen. The last tests cover the road filter and its set of route types,
 * which build on the same table.
 */
#include "routing/profiles/CompiledRouteProfile.h"

#include "foundation/core/String.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/routes/RouteProfile.h"
#include "routing/profiles/DynamicRoutingInfo.h"
#include "routing/profiles/ExtendedRoadType.h"
#include "support/FeatureWordTestSupport.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using Router::TExtendedRoadType;

namespace {

using Test::KRoute;
// Bit 14 of the feature word, just below the speed limit, which starts at bit 15.
constexpr uint32_t KToll = 0x4000;

// The cost-table index of a road type, gradient class and toll flag.
size_t Index(size_t roadType, size_t gradient, bool toll = false) {
    // 64 road types x 8 gradient classes x 2 toll states make the 1024 entries, with the toll half
    // starting at 512. Index(12, 5, true) is 12 + 320 + 512 = 844. Of the gradient classes used
    // below, 3 is up3, 5 down1 and 7 down3.
    return roadType + 64 * gradient + (toll ? 512 : 0);
}

// Without road types this passes an empty list, not a null pointer.
CompiledRouteProfile Compile(const RouteProfile& profile, std::vector<TExtendedRoadType> roadTypes = {}) {
    return CompileRouteProfile(profile, nullptr,
                               std::make_shared<const std::vector<TExtendedRoadType>>(std::move(roadTypes)));
}

// A TimeCost above 0 with a Cost of -1 means an avoided road: it can be travelled but is not
// chosen. With -1 in both it is closed. The restriction mask is not part of this; tests that need
// it compare it themselves.
struct TExpectedEntry {
    int32_t timeCost;
    int32_t cost;
    int32_t speedFactor;
    // The speed before the bonus and the toll penalty. An avoided track still says 30 although its
    // TimeCost of 2048 is that of 1 km/h.
    double speed;
};

void ExpectEntry(const CostEntry& entry, const TExpectedEntry& expected) {
    EXPECT_EQ(entry.TimeCost, expected.timeCost);
    EXPECT_EQ(entry.Cost, expected.cost);
    EXPECT_EQ(entry.SpeedFactor, expected.speedFactor);
    EXPECT_EQ(entry.Speed, expected.speed);
}

TExtendedRoadType RoadType(uint32_t word) {
    TExtendedRoadType type;
    type.FeatureInfo = word;
    return type;
}

// The route type starts at bit 6, so a footway, type 19, adds 19 x 64 = 1216 to the route bit.
uint32_t RouteWord(uint32_t routeType, uint32_t extra = 0) { return KRoute | routeType << 6 | extra; }
// The largest limit used below, 200, ends at bit 22, clear of the access bits from 26 up.
uint32_t SpeedLimit(uint32_t kmh) { return kmh << 15; }

// A freshly made CDynamicRoutingInfo is empty, and the compile drops empty data. Overriding Empty
// is enough to get data that is kept.
class TNonEmptyRoutingInfo final : public Router::CDynamicRoutingInfo {
public:
    bool Empty() const override { return false; }
};

} // namespace

TEST(CompiledRouteProfile, DefaultConstructed) {
    const CompiledRouteProfile compiled;
    ASSERT_EQ(compiled.CostTable.size(), 1024u);
    for (const CostEntry& entry : compiled.CostTable) {
        EXPECT_EQ(entry.TimeCost, 0);
        EXPECT_EQ(entry.Cost, 0);
        EXPECT_EQ(entry.RestrictionMask, 0xFC000000u);
        // 256 stands for a factor of 1: weighting and speed are equal.
        EXPECT_EQ(entry.SpeedFactor, 256);
        EXPECT_EQ(entry.Speed, 0);
    }
    EXPECT_TRUE(compiled.RoadTypeCosts.empty());
    // The value of a profile that was never compiled. The test of successive compiles checks that
    // theirs differ from it.
    EXPECT_EQ(compiled.Id, 0);
    EXPECT_EQ(compiled.Vehicle, VehicleType());
    EXPECT_EQ(compiled.MinCost, 1);
    EXPECT_EQ(compiled.TurnCost, 0);
    EXPECT_EQ(compiled.TrafficLightCost, 0);
    EXPECT_EQ(compiled.TollFactor, 256);
    EXPECT_EQ(compiled.Mode, RouteCostMode::Fastest);
    EXPECT_EQ(compiled.DynamicData, nullptr);
    EXPECT_EQ(compiled.ExtendedRoadTypes, nullptr);
}

TEST(CompiledRouteProfile, CarCostsByRoadTypeGradientAndToll) {
    const CompiledRouteProfile car = Compile(RouteProfile(RouteProfileType::Car));
    struct TCase {
        const char* name;
        size_t index;
        TExpectedEntry expected;
    };
    // The residential road shows a negative bonus: speed 40 gives 2048 / 40 = 51.2, and the
    // weighting of 20 gives 2048 / 20 = 102.4 and 256 x 20 / 40 = 128.
    const TCase cases[] = {
        // 2048 / 100 = 20.48; weighting 130: 15.75; 256 x 130 / 100 = 332.8.
        {"motorway, up0", Index(0, 0), {20, 16, 333, 100}},
        {"motorway, up0, toll without penalty", Index(0, 0, true), {20, 16, 333, 100}},
        // 100 - 12 = 88: 23.27; weighting 118: 17.36; 343.27.
        {"motorway, up3", Index(0, 3), {23, 17, 343, 88}},
        {"motorway, down3: no adjustment downhill", Index(0, 7), {20, 16, 333, 100}},
        // Residential roads are below the car's 50 km/h threshold: no gradient adjustment.
        {"residential road, up3", Index(10, 3), {51, 102, 128, 40}},
        // Speed 30 and bonus -30 avoid the track: travelled at 1 km/h, never chosen.
        {"track: avoided", Index(11, 0), {2048, -1, 0, 30}},
        {"passenger ferry: no speed", Index(15, 0), {-1, -1, 0, 0}},
        {"custom type 0: no speed", Index(32, 2, true), {-1, -1, 0, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectEntry(car.CostTable[c.index], c.expected);
        EXPECT_EQ(car.CostTable[c.index].RestrictionMask, 0xFC000000u);
    }
    EXPECT_EQ(car.MinCost, 16) << "the motorway's cost";
    EXPECT_EQ(car.TollFactor, 256);
    EXPECT_EQ(car.Mode, RouteCostMode::Fastest);
}

TEST(CompiledRouteProfile, TollPenalty) {
    struct TCase {
        const char* name;
        double penalty;
        bool shortest;
        int32_t tollFactor;
        TExpectedEntry motorwayToll;
    };
    // The toll factor is 256 x (1 - penalty), with the penalty held between 0 and 1: 0.5 gives
    // 128, 3 gives 0 and -1 gives 256. At factor 0 the toll entries are closed in both costs, yet
    // Speed keeps its 100.
    const TCase cases[] = {
        {"penalty 1 forbids toll roads", 1, false, 0, {-1, -1, 0, 100}},
        // Speed 50: 40.96; weighting (50 + 30) x 0.5 = 40: 51.2; 256 x 80 / 50 = 409.6.
        {"penalty 0.5 enters the weighting twice", 0.5, false, 128, {41, 51, 410, 100}},
        {"penalty above 1 counts as 1", 3, false, 0, {-1, -1, 0, 100}},
        {"negative penalty counts as 0", -1, false, 256, {20, 16, 333, 100}},
        {"no penalty when the shortest route is wanted", 1, true, 256, {20, 1, 333, 100}},
    };
    const TExpectedEntry avoidedTrack = {2048, -1, 0, 30};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        RouteProfile profile(RouteProfileType::Car);
        profile.TollPenalty = c.penalty;
        profile.Shortest = c.shortest;
        const CompiledRouteProfile compiled = Compile(profile);
        EXPECT_EQ(compiled.TollFactor, c.tollFactor);
        ExpectEntry(compiled.CostTable[Index(0, 0, true)], c.motorwayToll);
        EXPECT_EQ(compiled.CostTable[Index(0, 0)].TimeCost, 20) << "roads without toll keep their costs";
        // With factor 0 the toll track is closed rather than avoided, so that case has its own
        // check below.
        if (c.tollFactor > 0) {
            SCOPED_TRACE("an avoided toll road below penalty 1 stays avoided");
            ExpectEntry(compiled.CostTable[Index(11, 0, true)], avoidedTrack);
        }
    }
    // Penalty 1 forbids every toll road. The avoided types (tracks, pedestrian
    // and unpaved roads for cars) used to stay travellable at 1 km/h, the
    // avoidance being applied after the toll factor had stopped them.
    RouteProfile forbidding(RouteProfileType::Car);
    forbidding.TollPenalty = 1;
    const CompiledRouteProfile compiled = Compile(forbidding);
    ExpectEntry(compiled.CostTable[Index(11, 0, true)], {-1, -1, 0, 30});
    ExpectEntry(compiled.CostTable[Index(11, 0)], {2048, -1, 0, 30});
    // The upper half of the table holds the toll entries, so this loop takes in all 64 road types
    // in all 8 gradient classes.
    for (size_t i = 512; i < 1024; ++i) {
        EXPECT_EQ(compiled.CostTable[i].TimeCost, -1) << i;
        EXPECT_EQ(compiled.CostTable[i].Cost, -1) << i;
    }
}

TEST(CompiledRouteProfile, WeightingsOfZeroAndBelow) {
    RouteProfile profile;
    // Type 40 gets the weighting 10 - 10 = 0, which means avoided. Type 41 gets 10 - 20 = -10,
    // which means closed, and even its speed is set to 0.
    profile.Speed[40] = 10;
    profile.Bonus[40] = -10;
    profile.Speed[41] = 10;
    profile.Bonus[41] = -20;
    TExtendedRoadType avoided = RoadType(RouteWord(0));
    avoided.HasCustomType = true;
    // A place in the cost table, not a count from the first custom type. It takes precedence over
    // route type 0 in the word.
    avoided.CustomType = 40;
    TExtendedRoadType forbidden = avoided;
    forbidden.CustomType = 41;
    const CompiledRouteProfile compiled = Compile(profile, {avoided, forbidden});
    ExpectEntry(compiled.CostTable[40], {2048, -1, 0, 10});
    ExpectEntry(compiled.CostTable[41], {-1, -1, 0, 0});
    ASSERT_EQ(compiled.RoadTypeCosts.size(), 2u);
    // The table entry has a Cost of -1 but a TimeCost of 2048. The road type takes over the latter
    // and is marked as restricted, so a caller can still tell it from an ordinary road.
    EXPECT_EQ(compiled.RoadTypeCosts[0].Cost, 2048) << "an avoided road costs its slow travel";
    EXPECT_TRUE(compiled.RoadTypeCosts[0].Restricted);
    EXPECT_EQ(compiled.RoadTypeCosts[1].Cost, -1);
}

TEST(CompiledRouteProfile, MinCost) {
    struct TCase {
        const char* name;
        RouteProfile profile;
        int32_t minCost;
    };
    RouteProfile shortest(RouteProfileType::Car);
    shortest.Shortest = true;
    RouteProfile fast;
    // 2048 / 4096 is 0.5, which must not become a cost of 0.
    fast.Speed[3] = 4096;
    RouteProfile infinite;
    // The sum of opposite infinities is not a number, so no ordinary weighting comes out of this
    // pair. The cost must end at 1 all the same.
    infinite.Speed[3] = std::numeric_limits<double>::infinity();
    infinite.Bonus[3] = -std::numeric_limits<double>::infinity();
    // The search for the minimum starts at 16, so a slow profile such as walk reports 16 although
    // none of its roads is that cheap. The value may lie below the true minimum but not above it.
    const TCase cases[] = {
        {"car: the motorway", RouteProfile(RouteProfileType::Car), 16},
        {"walk: the start value, below every cost", RouteProfile(RouteProfileType::Walk), 16},
        {"shortest", shortest, 1},
        {"costs are never below 1", fast, 1},
        {"an infinite speed and bonus cost 1, not 0", infinite, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Compile(c.profile).MinCost, c.minCost);
    }
}

TEST(CompiledRouteProfile, Modes) {
    struct TCase {
        const char* name;
        bool shortest;
        bool byTime;
        RouteCostMode mode;
        int32_t motorwayCost;
        int32_t trackCost;
    };
    // Fastest counts the motorway's bonus, 2048 / 130 = 15.75, while shortest by time uses the
    // speed alone, 2048 / 100 = 20.48. The mode changes the cost of usable roads only: the track
    // stays at -1 throughout.
    const TCase cases[] = {
        {"fastest", false, false, RouteCostMode::Fastest, 16, -1},
        {"by time alone is still fastest", false, true, RouteCostMode::Fastest, 16, -1},
        {"shortest: every usable road costs 1", true, false, RouteCostMode::Shortest, 1, -1},
        {"shortest by time: the time cost", true, true, RouteCostMode::ShortestByTime, 20, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        RouteProfile profile(RouteProfileType::Car);
        profile.Shortest = c.shortest;
        profile.ShortestByTime = c.byTime;
        const CompiledRouteProfile compiled = Compile(profile);
        EXPECT_EQ(compiled.Mode, c.mode);
        EXPECT_EQ(compiled.CostTable[Index(0, 0)].Cost, c.motorwayCost);
        EXPECT_EQ(compiled.CostTable[Index(11, 0)].Cost, c.trackCost) << "an avoided road stays unchosen";
        EXPECT_EQ(compiled.CostTable[Index(15, 0)].Cost, -1);
    }
}

TEST(CompiledRouteProfile, TurnCostsVehicleAndOverrides) {
    RouteProfile profile(RouteProfileType::Car);
    // A negative time counts as 0, so that a turn can never make a route cheaper.
    profile.CrossTrafficTurnTime = -5;
    // Multiplied by 569 this leaves the 32-bit range, and a wrapped product could turn negative.
    profile.TrafficLightTime = std::numeric_limits<int32_t>::max();
    profile.Vehicle.Height = 4;
    // An override takes its bits out of the mask of that road type: 0xFC000000 without 0x20000000
    // and 0x04000000 is 0xD8000000. It holds for all gradient and toll entries of the type, as the
    // look-up with class 5 and toll shows, and leaves type 13 alone.
    profile.RestrictionOverride[12] = int32_t(VehicleType::KMotorVehicle | VehicleType::KObeysOneWay);
    const CompiledRouteProfile compiled = Compile(profile);
    EXPECT_EQ(compiled.TurnCost, 4 * 569);
    EXPECT_EQ(compiled.UTurnCost, 300 * 569);
    EXPECT_EQ(compiled.CrossTrafficTurnCost, 0);
    EXPECT_EQ(compiled.TrafficLightCost, std::numeric_limits<int32_t>::max()) << "saturated, not wrapped";
    // The height adds 0x80000000 to the motor vehicle and one-way bits. Without that bit the
    // limits of a road would not be compared with the vehicle.
    EXPECT_EQ(compiled.Vehicle.AccessFlags, 0xA4000000u) << "normalised: a height sets the other bit";
    EXPECT_EQ(compiled.CostTable[Index(12, 5, true)].RestrictionMask, 0xD8000000u);
    EXPECT_EQ(compiled.CostTable[Index(13, 0)].RestrictionMask, 0xFC000000u);
}

TEST(CompiledRouteProfile, GradientBonus) {
    RouteProfile profile(RouteProfileType::Cycle);
    // Goes into the weighting and not into the speed. TimeCost stays 2048 / 17 = 120.47, while
    // Cost becomes 2048 / 20 = 102.4 and SpeedFactor 256 x 20 / 17 = 301.2.
    profile.GradientBonus[5] = 3;
    const CompiledRouteProfile compiled = Compile(profile);
    // Secondary road 15 / 0, down1: speed 15 + 2 = 17, bonus 3: weighting 20.
    ExpectEntry(compiled.CostTable[Index(6, 5)], {120, 102, 301, 17});
    // Steps take no gradient adjustment.
    ExpectEntry(compiled.CostTable[Index(21, 5)], {2048, 2048, 256, 1});
}

TEST(CompiledRouteProfile, SuccessiveCompilesHaveDifferentIds) {
    const RouteProfile car(RouteProfileType::Car);
    // Both compiles start from the same profile, so the id tells compiles apart and not settings.
    // Data kept for one compiled profile can thus be recognised as belonging to another.
    const int32_t first = Compile(car).Id;
    const int32_t second = Compile(car).Id;
    EXPECT_NE(first, 0);
    EXPECT_NE(second, 0);
    EXPECT_NE(first, second);
}

TEST(CompiledRouteProfile, DynamicDataIsKeptOnlyWhenNotEmpty) {
    const RouteProfile car(RouteProfileType::Car);
    EXPECT_EQ(CompileRouteProfile(car, nullptr, nullptr).DynamicData, nullptr);
    EXPECT_EQ(CompileRouteProfile(car, std::make_shared<Router::CDynamicRoutingInfo>(), nullptr).DynamicData, nullptr);
    const auto data = std::make_shared<TNonEmptyRoutingInfo>();
    EXPECT_EQ(CompileRouteProfile(car, data, nullptr).DynamicData, data);
    // The compiled profile of the line above was a temporary and is gone by now, which leaves the
    // local pointer as the only owner.
    EXPECT_EQ(data.use_count(), 1) << "the compile took its own reference and released it";
    const auto roadTypes = std::make_shared<const std::vector<TExtendedRoadType>>(3);
    const CompiledRouteProfile compiled = CompileRouteProfile(car, nullptr, roadTypes);
    // Compares the pointers: the list is shared, not copied. The costs beside it run parallel to
    // it, one for each of the 3 road types.
    EXPECT_EQ(compiled.ExtendedRoadTypes, roadTypes);
    EXPECT_EQ(compiled.RoadTypeCosts.size(), 3u);
    EXPECT_TRUE(CompileRouteProfile(car, nullptr, nullptr).RoadTypeCosts.empty());
}

TEST(CompiledRouteProfile, ExtendedRoadTypeCosts) {
    // This car differs from carNoOther in two ways. Its height makes it subject to limits, and the
    // override frees it from the motor vehicle and one-way rules on type 1, the motorway links,
    // while type 0 keeps them.
    RouteProfile car(RouteProfileType::Car);
    car.Vehicle.Height = 4.1;
    car.Vehicle.HazMat = false;
    car.RestrictionOverride[1] = int32_t(VehicleType::KMotorVehicle | VehicleType::KObeysOneWay);
    RouteProfile carNoOther(RouteProfileType::Car);
    // A motorway with bonus 100: speed factor 512, so limits are scaled up past 255.
    RouteProfile fastBonus;
    fastBonus.Speed[0] = 100;
    fastBonus.Bonus[0] = 100;
    RouteProfile tolled(RouteProfileType::Car);
    tolled.TollPenalty = 0.5;
    RouteProfile shortest(RouteProfileType::Car);
    shortest.Shortest = true;

    // The bit 0x80000000 says that the road has other restrictions. Only when road and vehicle
    // both have it is MaxHeight looked at, hence the copy without it further down.
    TExtendedRoadType low = RoadType(RouteWord(0, 0x80000000));
    low.MaxHeight = 4.0f;
    TExtendedRoadType high = low;
    high.MaxHeight = 4.2f;
    TExtendedRoadType lowWithoutOther = RoadType(RouteWord(0));
    lowWithoutOther.MaxHeight = 4.0f;
    TExtendedRoadType noHazMat = RoadType(RouteWord(0, 0x80000000));
    noHazMat.NoHazMat = true;

    struct TCase {
        const char* name;
        const RouteProfile* profile;
        TExtendedRoadType road;
        int32_t cost;
        bool restricted;
    };
    // Two kinds of refusal appear here. Too low a height and the wrong way along a one-way road
    // give -1 at once. A ban on motor vehicles leaves the cost at 16 and sets the restricted flag,
    // so the caller can still decide.
    const TCase cases[] = {
        {"motorway", &carNoOther, RoadType(RouteWord(0)), 16, false},
        {"not a route takes entry 0", &carNoOther, RoadType(2048), 16, false},
        {"a vehicle of 4.1 m under a limit of 4 m", &car, low, -1, false},
        {"a vehicle of 4.1 m under a limit of 4.2 m", &car, high, 16, false},
        {"limits apply only to roads with other restrictions", &car, lowWithoutOther, 16, false},
        {"limits apply only to vehicles with dimensions", &carNoOther, low, 16, false},
        {"hazardous materials are checked only when carried", &car, noHazMat, 16, false},
        {"against a one-way road", &carNoOther, RoadType(RouteWord(0, 0x4000000)), -1, false},
        // Motorway links: 2048 / 80 = 25.6.
        {"against a one-way road whose type ignores one-way rules", &car, RoadType(RouteWord(1, 0x4000000)), 26, false},
        {"passenger ferry by car", &carNoOther, RoadType(RouteWord(15)), -1, false},
        {"no motor vehicles", &carNoOther, RoadType(RouteWord(0, 0x20000000)), 16, true},
        {"no motor vehicles, overridden", &car, RoadType(RouteWord(1, 0x20000000)), 26, false},
        {"no pedestrians does not restrict a car", &carNoOther, RoadType(RouteWord(0, 0x8000000)), 16, false},
        // 50 x 333 >> 8 = 65: 2048 / 65 = 31.
        {"speed limit 50", &carNoOther, RoadType(RouteWord(0, SpeedLimit(50))), 31, false},
        // 30 x 410 >> 8 = 48, x 128 >> 8 = 24: 2048 / 24 = 85, more than the toll entry's 51.
        {"speed limit 30 on a toll road", &tolled, RoadType(RouteWord(0, SpeedLimit(30) | KToll)), 85, false},
        {"shortest: the limit does not count", &shortest, RoadType(RouteWord(0, SpeedLimit(5))), 1, false},
        // A scaled limit of 256 wrapped to 0 in 8 bits, counted as 1 and cost 2048.
        {"scaled limit of 256 stays whole", &fastBonus, RoadType(RouteWord(0, SpeedLimit(128))), 10, false},
        // 200 x 333 >> 8 = 260, which wrapped to 4 in 8 bits and cost 512; whole it
        // costs 7, less than the motorway's 16.
        {"scaled limit of 260 stays whole", &carNoOther, RoadType(RouteWord(0, SpeedLimit(200))), 16, false},
        // A scaled limit of 260 wrapped to 4 in 8 bits and cost 512.
        {"scaled limit of 260 with a bonus stays whole", &fastBonus, RoadType(RouteWord(0, SpeedLimit(130))), 10,
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CompiledRouteProfile compiled = Compile(*c.profile, {c.road});
        ASSERT_EQ(compiled.RoadTypeCosts.size(), 1u);
        // The result is the dearer of the table's cost and 2048 / scaled limit, so a limit can
        // slow a road down but not speed it up. For limit 128 at factor 512 the scaled limit is
        // 256 and would cost 8; the table's 2048 / 200 = 10.24 is more, and 10 stays.
        EXPECT_EQ(compiled.RoadTypeCosts[0].Cost, c.cost);
        EXPECT_EQ(compiled.RoadTypeCosts[0].Restricted, c.restricted);
    }
}

TEST(CompiledRouteProfile, RoadFilter) {
    RouteProfile profile(RouteProfileType::Car);
    const CompiledRouteProfile car = Compile(profile);
    struct TCase {
        const char* name;
        const CompiledRouteProfile* profile;
        uint32_t word;
        RoadFilterOptions options;
        bool kept;
    };
    // The defaults reject both restricted roads and ferries. The two sets below each relax one of
    // these, so a row shows the effect of a single option.
    const RoadFilterOptions plain;
    const RoadFilterOptions allowRestricted{RestrictedRoads::Allow, Ferries::Reject};
    const RoadFilterOptions keepFerries{RestrictedRoads::Reject, Ferries::Keep};
    // Without a profile the speeds play no part: the footway is kept, but the ferry option still
    // applies. A ferry is known by the route bit together with type 14 or 15, so the type alone in
    // the last row is not enough. The one-way bit bars just one direction, so that road is kept.
    const TCase cases[] = {
        {"motorway", &car, RouteWord(0), plain, true},
        {"footway: no car speed", &car, RouteWord(19), plain, false},
        {"footway without a profile", nullptr, RouteWord(19), plain, true},
        {"no motor vehicles", &car, RouteWord(0, 0x20000000), plain, false},
        {"no motor vehicles, restricted roads allowed", &car, RouteWord(0, 0x20000000), allowRestricted, true},
        {"a one-way road stored against its direction", &car, RouteWord(0, 0x4000000), plain, true},
        {"vehicular ferry", &car, RouteWord(14), plain, false},
        {"vehicular ferry kept", &car, RouteWord(14), keepFerries, true},
        {"passenger ferry without a profile", nullptr, RouteWord(15), plain, false},
        {"a non-route of feature type 14 is no ferry", nullptr, 14u << 6, plain, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBasicMapObject road(std::make_shared<const String>("roads"), MapObjectType::Line, nullptr, 1, 0);
        road.SetFeatureInfo(FeatureInfo::FromWord(c.word));
        EXPECT_EQ(CompiledRouteProfile::RoadFilter(c.profile, road, c.options), c.kept);
    }
}

// The road loaders skip roads of the other route types unread, so a type
// missing from the set would lose roads the filter keeps.
TEST(CompiledRouteProfile, FilterRouteTypesHoldEveryTypeTheFilterKeeps) {
    const CompiledRouteProfile car = Compile(RouteProfile(RouteProfileType::Car));
    // Bit n stands for route type n. In the checks below the shift binds tighter than the &, so no
    // brackets are needed.
    const uint32_t types = CompiledRouteProfile::FilterRouteTypes(&car);
    EXPECT_TRUE(types & 1u << 0) << "motorway";
    EXPECT_FALSE(types & 1u << 19) << "footway";
    for (uint32_t routeType = 0; routeType < 32; ++routeType)
        for (const uint32_t extra : {0u, KToll, 5u << 23, KToll | 7u << 23}) {
            SCOPED_TRACE(testing::Message() << "route type " << routeType << ", extra bits " << extra);
            CBasicMapObject road(std::make_shared<const String>("roads"), MapObjectType::Line, nullptr, 1, 0);
            road.SetFeatureInfo(FeatureInfo::FromWord(RouteWord(routeType, extra)));
            // The widest options, so that the filter rejects as little as it can for this profile
            // and the check below covers the most types.
            const bool kept = CompiledRouteProfile::RoadFilter(&car, road, {RestrictedRoads::Allow, Ferries::Keep});
            // Checked in one direction only. The set may hold a type that the filter rejects
            // later, which costs just a wasted read; a kept type outside the set would be lost.
            EXPECT_TRUE(!kept || (types & 1u << routeType));
        }
    EXPECT_EQ(CompiledRouteProfile::FilterRouteTypes(nullptr), KAllRouteTypes) << "no profile, no filter";

    RouteProfile custom(RouteProfileType::Car);
    // A custom type is an attribute of the single road and can sit on any route type. One custom
    // type with a speed therefore opens the set to all of them.
    custom.Speed[TExtendedRoadType::KFirstCustomType + 3] = 30;
    const CompiledRouteProfile withCustom = Compile(custom);
    EXPECT_EQ(CompiledRouteProfile::FilterRouteTypes(&withCustom), KAllRouteTypes)
        << "a footway may carry a travellable custom type";
    CBasicMapObject footway(std::make_shared<const String>("roads"), MapObjectType::Line, nullptr, 1, 0);
    footway.SetFeatureInfo(FeatureInfo::FromWord(RouteWord(19)));
    // The attribute counts from KFirstCustomType, so "3" leads to the entry that was given speed
    // 30 above. By its route type alone the footway has no car speed and would be rejected.
    footway.SetStringAttribute(String("_custom_route_type"), String("3"));
    EXPECT_TRUE(CompiledRouteProfile::RoadFilter(&withCustom, footway, {RestrictedRoads::Allow, Ferries::Keep}));
}

TEST(DynamicRoutingInfo, NewDataIsEmpty) { EXPECT_TRUE(Router::CDynamicRoutingInfo().Empty()); }
