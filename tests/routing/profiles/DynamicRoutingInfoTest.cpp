/*
 * Checks how live speed limits and closures change a road's feature word, first for one region
 * restriction, then for the restrictions and per-arc entries held together in one data object. A
 * fake router holds the addresses of covered arcs and counts how often it is asked about a region,
 * which tells a skipped lookup from a failed one. Apply takes the word by reference: its return
 * value reports a closure, while the word carries any lowered limit. The last test copies and
 * erases arc entries through a compiled profile that shares its data object with the test.
 */
#include "routing/profiles/DynamicRoutingInfo.h"

#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/routes/VehicleType.h"
#include "routing/profiles/CompiledRouteProfile.h"
#include "support/FeatureWordTestSupport.h"
#include "support/RouterTestSupport.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;
using Router::TArcKey;
using Router::TravelDirection;

namespace {

using Test::KRoute;
constexpr uint32_t KCar = VehicleType::KCarFlags;
// Only the address matters: it stands for an arc in coveredArcs and in the arc keys.
const int KArc = 0;

// Route type 4 sits at bit 6 and the limit at bit 15, where 0 means no limit. The limit is not
// masked here, so a value above 255 would run into the gradient bits from 23 up; the caller must
// cut it first.
uint32_t RoadWithLimit(uint32_t limit) { return KRoute | 4u << 6 | limit << 15; }

} // namespace

TEST(SpeedRestriction, Apply) {
    struct TCase {
        const char* name;
        Router::SpeedRestriction restriction;
        uint32_t vehicle;
        uint32_t word;
        bool covered;
        bool expectedClosed;
        uint32_t expectedWord;
        int expectedAsks;
    };
    // Vehicle, route and present limit are settled before the region is looked up, so rows that
    // fail there expect zero asks: 60 cannot lower 50. Speed 0 closes a covered road and leaves
    // its word alone. A speed of 300 is stored as 300 - 256 = 44.
    const TCase cases[] = {
        {"other vehicles",
         {VehicleType::KBicycle, 0, {}, {}},
         KCar,
         RoadWithLimit(80),
         true,
         false,
         RoadWithLimit(80),
         0},
        {"60 leaves a road limited to 50, without asking",
         {KCar, 60, {}, {}},
         KCar,
         RoadWithLimit(50),
         true,
         false,
         RoadWithLimit(50),
         0},
        {"60 lowers a covered 80", {KCar, 60, {}, {}}, KCar, RoadWithLimit(80), true, false, RoadWithLimit(60), 1},
        {"60 limits a covered road without limit",
         {KCar, 60, {}, {}},
         KCar,
         RoadWithLimit(0),
         true,
         false,
         RoadWithLimit(60),
         1},
        {"60 leaves an uncovered road",
         {KCar, 60, {}, {}},
         KCar,
         RoadWithLimit(80),
         false,
         false,
         RoadWithLimit(80),
         1},
        {"a non-route is never changed", {KCar, 60, {}, {}}, KCar, 4u << 6, true, false, 4u << 6, 0},
        {"a speed keeps its low 8 bits",
         {KCar, 300, {}, {}},
         KCar,
         RoadWithLimit(0),
         true,
         false,
         RoadWithLimit(300 & 0xFF),
         1},
        {"a closure of a covered road", {KCar, 0, {}, {}}, KCar, RoadWithLimit(80), true, true, RoadWithLimit(80), 1},
        {"a closure of an uncovered road",
         {KCar, 0, {}, {}},
         KCar,
         RoadWithLimit(80),
         false,
         false,
         RoadWithLimit(80),
         1},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        auto state = std::make_shared<TFakeRouterState>();
        if (row.covered)
            state->coveredArcs.push_back(&KArc);
        TFakeRouter router(nullptr, state);
        // Apply writes into the word, so it gets a copy and the table row stays constant.
        uint32_t word = row.word;
        EXPECT_EQ(row.restriction.Apply(&router, &KArc, row.vehicle, word), row.expectedClosed);
        EXPECT_EQ(word, row.expectedWord);
        EXPECT_EQ(state->regionAsks, row.expectedAsks);
    }
}

TEST(DynamicRoutingInfo, RestrictionsComeBeforeArcEntriesInListOrder) {
    auto state = std::make_shared<TFakeRouterState>();
    state->coveredArcs.push_back(&KArc);
    TFakeRouter router(nullptr, state);
    Router::CDynamicRoutingInfo data(&router);
    // The first restriction lowers 100 to 60 and the second closes the road, which ends the walk.
    // The 30 is never tried, so the word stays at 60 and the router is asked twice, not three
    // times.
    data.Restrictions.push_back({KCar, 60, {}, {}});
    data.Restrictions.push_back({KCar, 0, {}, {}});
    data.Restrictions.push_back({KCar, 30, {}, {}});
    uint32_t word = RoadWithLimit(100);
    EXPECT_TRUE(data.Apply(TArcKey{&KArc, TravelDirection::Forward}, KCar, word));
    EXPECT_EQ(word, RoadWithLimit(60));
    EXPECT_EQ(state->regionAsks, 2);
}

TEST(DynamicRoutingInfo, ArcEntriesLowerAndClose) {
    Router::CDynamicRoutingInfo data;
    const TArcKey key{&KArc, TravelDirection::Backward};
    // One key may hold several entries, and all of them are applied. 50 fills the missing limit;
    // 70 is higher than 50 and changes nothing.
    data.ArcEntries.emplace(key, Router::TDynamicArcEntry{KCar, 50});
    data.ArcEntries.emplace(key, Router::TDynamicArcEntry{KCar, 70});
    uint32_t word = RoadWithLimit(0);
    EXPECT_FALSE(data.Apply(key, KCar, word));
    EXPECT_EQ(word, RoadWithLimit(50));
    // Without a router, restrictions cover nothing.
    data.Restrictions.push_back({KCar, 0, {}, {}});
    EXPECT_FALSE(data.Apply(key, KCar, word));
    // The vehicle mask differs from KCar but still matches a car, and it does not match a
    // pedestrian. The same arc is therefore closed for one and open for the other.
    data.ArcEntries.emplace(key, Router::TDynamicArcEntry{VehicleType::KMotorVehicle, 0});
    EXPECT_TRUE(data.Apply(key, KCar, word));
    EXPECT_FALSE(data.Apply(key, VehicleType::KPedestrian, word));
}

TEST(DynamicRoutingInfo, SplitArcsTakeCopiesAndLoseThem) {
    // These two and KArc all hold 0, and source and target also share a direction, so only the
    // addresses keep those keys apart.
    const int left = 0;
    const int right = 0;
    const TArcKey source{&KArc, TravelDirection::Forward};
    const TArcKey target{&left, TravelDirection::Forward};
    const TArcKey other{&right, TravelDirection::Backward};
    auto data = std::make_shared<Router::CDynamicRoutingInfo>();
    // The target owns an entry before the copy, which shows that copying adds to the existing
    // entries instead of replacing them.
    data->ArcEntries.emplace(target, Router::TDynamicArcEntry{1, 5});
    data->ArcEntries.emplace(source, Router::TDynamicArcEntry{2, 10});
    data->ArcEntries.emplace(source, Router::TDynamicArcEntry{3, 20});
    CompiledRouteProfile compiled;
    // The profile shares this object, so changes made through it are visible in data.
    compiled.DynamicData = data;
    compiled.ApplyDynamicData(source, target);
    std::vector<Router::TDynamicArcEntry> copied;
    for (auto [it, end] = data->ArcEntries.equal_range(target); it != end; ++it)
        copied.push_back(it->second);
    // The target's own entry stays first and the copies follow in the source's order; the source
    // keeps both of its entries.
    EXPECT_EQ(copied, (std::vector<Router::TDynamicArcEntry>{{1, 5}, {2, 10}, {3, 20}}));
    EXPECT_EQ(data->ArcEntries.count(source), 2u);

    EraseObjectEntries(compiled, target);
    EXPECT_EQ(data->ArcEntries.count(target), 0u);
    EXPECT_EQ(data->ArcEntries.size(), 2u);
    // Erasing a key without entries must leave those of other keys alone.
    EraseObjectEntries(compiled, other);
    EXPECT_EQ(data->ArcEntries.size(), 2u);
    EraseObjectEntries(compiled, source);
    EXPECT_TRUE(data->Empty());

    // Without dynamic data both do nothing.
    const CompiledRouteProfile plain;
    plain.ApplyDynamicData(source, target);
    EraseObjectEntries(plain, source);
}
