/*
 * Checks the cost and the travel time that a compiled route profile gives for one arc. Each table
 * row describes an arc and the conditions of travel; Profile turns a cost row into a compiled
 * profile with a single filled cost entry and, if asked, one dynamic entry. ArcCost is compared
 * exactly, since it works in whole numbers per metre, while ArcTime works in floating point and is
 * compared within a tolerance. Both are limited by the road type, the speed limit in the feature
 * word and the dynamic entry.
 */
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/routes/RouteProfile.h"
#include "routing/profiles/CompiledRouteProfile.h"
#include "routing/profiles/DynamicRoutingInfo.h"
#include "routing/profiles/ExtendedRoadType.h"
#include "support/FeatureWordTestSupport.h"

#include <memory>
#include <optional>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using Router::TravelDirection;

namespace {

using Test::KRoute;
constexpr uint32_t KPrimary = 4;
constexpr int32_t KNo = KForbiddenCost;
// Two arcs told apart by address.
const int KArcIndex = 0;
// Has the same value as KArcIndex, so a lookup that compared values instead of addresses would mix
// up the two arcs.
const int KOtherArc = 0;

// The shift binds tighter than the or, so the road type lands at bit 6: 4 << 6 is 256. Flags and a
// limit can be added through extra.
uint32_t PrimaryRouteWord(uint32_t extra = 0) { return KRoute | KPrimary << 6 | extra; }
// Puts a speed limit into the word from bit 15 up. A word built without it has limit 0, which
// leaves the cost of the road type unchanged.
uint32_t Limit(uint32_t kmh) { return kmh << 15; }

// Key and value of one dynamic entry: the arc's address and the direction form the key, so an
// entry for one direction says nothing about the other.
struct TArcEntryRow {
    const void* arc;
    TravelDirection direction;
    Router::TDynamicArcEntry entry;
};

struct TArcCostCase {
    const char* name;
    CostEntry entry;
    uint32_t word;
    uint32_t length;
    RestrictedRoads restricted;
    TravelDirection direction;
    RouteCostMode mode;
    uint32_t vehicle;
    std::optional<TArcEntryRow> dynamic;
    uint32_t expected;
};

// Fills the one table slot that the row's word selects. The toll factor is set for all rows but
// matters just for words with the toll bit.
CompiledRouteProfile Profile(const TArcCostCase& row) {
    CompiledRouteProfile compiled;
    compiled.Mode = row.mode;
    compiled.Vehicle.AccessFlags = row.vehicle;
    compiled.TollFactor = 128;
    // Toll roads have their own entries 512 places further on, so a primary toll road is looked up
    // at 516 and not at 4.
    const uint32_t tollOffset = (row.word & FeatureInfo::KToll) ? 512 : 0;
    compiled.CostTable[KPrimary + tollOffset] = row.entry;
    // Without a dynamic row DynamicData stays unset, which covers the lookup without live data as
    // well.
    if (row.dynamic) {
        auto data = std::make_shared<Router::CDynamicRoutingInfo>();
        data->ArcEntries.emplace(Router::TArcKey{row.dynamic->arc, row.dynamic->direction}, row.dynamic->entry);
        compiled.DynamicData = data;
    }
    return compiled;
}

Router::TExtendedRoadType ExtendedTypeOf(uint32_t word) {
    Router::TExtendedRoadType type;
    type.FeatureInfo = word;
    return type;
}

constexpr auto F = TravelDirection::Forward;
constexpr auto B = TravelDirection::Backward;
constexpr auto Reject = RestrictedRoads::Reject;
constexpr auto Allow = RestrictedRoads::Allow;
constexpr auto Fastest = RouteCostMode::Fastest;
constexpr uint32_t KCarVehicle = VehicleType::KCarFlags;

// The first number is the cost per metre on restricted roads and the second the normal one: 100 m
// cost 2000 or 1000. The fourth scales the speed limit in 256ths, so 256 leaves it as it is.
const CostEntry KPlain{20, 10, 0xFC000000, 256, 100};
// The normal cost is forbidden, so the road can be used at 20 a metre when restricted roads are
// allowed and not at all when they are rejected.
const CostEntry KRestrictedOnly{20, KNo, 0xFC000000, 128, 100};

} // namespace

TEST(ArcCost, Cases) {
    // A speed limit turns into a cost of 2048 / limit a metre, rounded down, and the higher of
    // that and the entry's cost counts. With 50 it is 40, so 100 m cost 4000; with 250 it is 8,
    // below the entry's 10, so the cost stays 1000. The dynamic speed 20 gives 102 and thus 10200.
    // A limit of 100 scaled by 1/256 would become 0 and divide by zero; taken as 1 it gives 2048 a
    // metre, or 204800.
    const TArcCostCase cases[] = {
        {"plain entry costs per metre", KPlain, PrimaryRouteWord(), 100, Reject, F, Fastest, KCarVehicle, {}, 1000},
        {"restricted-only entry rejected",
         KRestrictedOnly,
         PrimaryRouteWord(),
         100,
         Reject,
         F,
         Fastest,
         KCarVehicle,
         {},
         KNoPassage},
        {"restricted-only entry at its restricted cost",
         KRestrictedOnly,
         PrimaryRouteWord(),
         100,
         Allow,
         F,
         Fastest,
         KCarVehicle,
         {},
         2000},
        // 2048 / 50 = 40 a metre; with the factor 128 the limit would be 25 and cost 81.
        {"restricted-only entry without the speed factor",
         KRestrictedOnly,
         PrimaryRouteWord(Limit(50)),
         100,
         Allow,
         F,
         Fastest,
         KCarVehicle,
         {},
         4000},
        {"forbidden restricted cost",
         CostEntry{KNo, KNo, 0xFC000000, 256, 0},
         PrimaryRouteWord(),
         100,
         Allow,
         F,
         Fastest,
         KCarVehicle,
         {},
         KNoPassage},
        {"shortest mode costs the length",
         KPlain,
         PrimaryRouteWord(Limit(10)),
         123,
         Reject,
         F,
         RouteCostMode::Shortest,
         KCarVehicle,
         {},
         123},
        {"speed limit 0 keeps the type's cost",
         KPlain,
         PrimaryRouteWord(),
         100,
         Reject,
         F,
         Fastest,
         KCarVehicle,
         {},
         1000},
        {"lower speed limit raises the cost",
         KPlain,
         PrimaryRouteWord(Limit(50)),
         100,
         Reject,
         F,
         Fastest,
         KCarVehicle,
         {},
         4000},
        {"higher speed limit keeps the cost",
         KPlain,
         PrimaryRouteWord(Limit(250)),
         100,
         Reject,
         F,
         Fastest,
         KCarVehicle,
         {},
         1000},
        {"limit scaled down to 0 counts as 1 km/h",
         CostEntry{20, 10, 0xFC000000, 1, 100},
         PrimaryRouteWord(Limit(100)),
         100,
         Reject,
         F,
         Fastest,
         KCarVehicle,
         {},
         204800},
        // 100 km/h times the toll factor 128 / 256: 2048 / 50 = 40.
        {"toll factor scales the limit",
         KPlain,
         PrimaryRouteWord(FeatureInfo::KToll | Limit(100)),
         100,
         Reject,
         F,
         Fastest,
         KCarVehicle,
         {},
         4000},
        {"one-way forward",
         KPlain,
         PrimaryRouteWord(FeatureInfo::KOneWay),
         100,
         Reject,
         F,
         Fastest,
         KCarVehicle,
         {},
         1000},
        {"one-way backward",
         KPlain,
         PrimaryRouteWord(FeatureInfo::KOneWay),
         100,
         Allow,
         B,
         Fastest,
         KCarVehicle,
         {},
         KNoPassage},
        {"one-way against its stored direction, forward",
         KPlain,
         PrimaryRouteWord(FeatureInfo::KOneWay | FeatureInfo::KOneWayBackward),
         100,
         Allow,
         F,
         Fastest,
         KCarVehicle,
         {},
         KNoPassage},
        // The one-way bit of the word is no access restriction: the arc keeps its cost.
        {"one-way against its stored direction, backward",
         KPlain,
         PrimaryRouteWord(FeatureInfo::KOneWay | FeatureInfo::KOneWayBackward),
         100,
         Reject,
         B,
         Fastest,
         KCarVehicle,
         {},
         1000},
        {"walking ignores one-way",
         KPlain,
         PrimaryRouteWord(FeatureInfo::KOneWay),
         100,
         Reject,
         B,
         Fastest,
         VehicleType::KPedestrian,
         {},
         1000},
        {"road type overriding one-way",
         CostEntry{20, 10, 0xF8000000, 256, 100},
         PrimaryRouteWord(FeatureInfo::KOneWay),
         100,
         Reject,
         B,
         Fastest,
         KCarVehicle,
         {},
         1000},
        {"access restriction rejected",
         KPlain,
         PrimaryRouteWord(FeatureInfo::KNoMotorVehicles),
         100,
         Reject,
         F,
         Fastest,
         KCarVehicle,
         {},
         KNoPassage},
        {"access restriction allowed at the restricted cost",
         KPlain,
         PrimaryRouteWord(FeatureInfo::KNoMotorVehicles),
         100,
         Allow,
         F,
         Fastest,
         KCarVehicle,
         {},
         2000},
        {"dynamic entry closes the arc", KPlain, PrimaryRouteWord(), 100, Reject, F, Fastest, KCarVehicle,
         TArcEntryRow{&KArcIndex, F, {VehicleType::KMotorVehicle, 0}}, KNoPassage},
        {"dynamic entry slows the arc", KPlain, PrimaryRouteWord(), 100, Reject, F, Fastest, KCarVehicle,
         TArcEntryRow{&KArcIndex, F, {VehicleType::KMotorVehicle, 20}}, 10200},
        {"dynamic entry for other vehicles", KPlain, PrimaryRouteWord(), 100, Reject, F, Fastest, KCarVehicle,
         TArcEntryRow{&KArcIndex, F, {VehicleType::KBicycle, 0}}, 1000},
        {"dynamic entry of the other direction", KPlain, PrimaryRouteWord(), 100, Reject, F, Fastest, KCarVehicle,
         TArcEntryRow{&KArcIndex, B, {VehicleType::KMotorVehicle, 0}}, 1000},
        {"dynamic entry of another arc", KPlain, PrimaryRouteWord(), 100, Reject, F, Fastest, KCarVehicle,
         TArcEntryRow{&KOtherArc, F, {VehicleType::KMotorVehicle, 0}}, 1000},
    };
    for (const TArcCostCase& row : cases) {
        SCOPED_TRACE(row.name);
        const CompiledRouteProfile compiled = Profile(row);
        // The query is made for KArcIndex in the row's direction. A dynamic entry takes effect if
        // its arc and direction both match and its vehicle flags include the row's vehicle; the
        // last three rows each miss one of these and keep the cost of 1000.
        EXPECT_EQ(compiled.ArcCost(&KArcIndex, ExtendedTypeOf(row.word), row.length, row.restricted, row.direction),
                  row.expected);
    }
}

TEST(ArcTime, Cases) {
    struct TCase {
        const char* name;
        double speed;
        uint32_t word;
        double length;
        std::optional<Router::TDynamicArcEntry> dynamic;
        double expected;
    };
    // Seconds are length * 3.6 / speed: 1000 m take 36 at 100 km/h, 72 at 50 and 180 at 20. The
    // lowest speed counts, so a limit of 120 changes nothing. A length of 0 or less takes no time,
    // whereas a speed of 0, from the entry or from live data, means no passage.
    const TCase cases[] = {
        {"length 0", 100, PrimaryRouteWord(), 0, {}, 0},
        {"negative length", 100, PrimaryRouteWord(), -5, {}, 0},
        {"entry speed", 100, PrimaryRouteWord(), 1000, {}, 36},
        {"no speed", 0, PrimaryRouteWord(), 1000, {}, KNoPassageTime},
        {"lower limit", 100, PrimaryRouteWord(Limit(50)), 1000, {}, 72},
        {"higher limit", 100, PrimaryRouteWord(Limit(120)), 1000, {}, 36},
        {"closed by dynamic entry", 100, PrimaryRouteWord(), 1000,
         Router::TDynamicArcEntry{VehicleType::KMotorVehicle, 0}, KNoPassageTime},
        {"slowed by dynamic entry", 100, PrimaryRouteWord(), 1000,
         Router::TDynamicArcEntry{VehicleType::KMotorVehicle, 20}, 180},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The vehicle keeps its default flags, which an entry for motor vehicles must reach, or
        // the closed and slowed rows would both give 36.
        CompiledRouteProfile compiled;
        // The speed is the one field of the entry set here; the costs per metre play no part in
        // the expected times.
        compiled.CostTable[KPrimary].Speed = row.speed;
        if (row.dynamic) {
            auto data = std::make_shared<Router::CDynamicRoutingInfo>();
            // Stored for the forward direction, the same one that is queried below.
            data->ArcEntries.emplace(Router::TArcKey{&KArcIndex, F}, *row.dynamic);
            compiled.DynamicData = data;
        }
        EXPECT_NEAR(compiled.ArcTime(&KArcIndex, ExtendedTypeOf(row.word), row.length, F), row.expected, 1e-9);
    }
}
