/*
 * Feeds hand-made arcs to the junction analysis and checks the numbers that come out, without maps
 * or a router. Small builders turn rows of angles and road words into arcs and a profile type into
 * its compiled form; AnalyseJunction then fills a JunctionInfo that is compared with the row. The
 * turn class byte links the tests: it is read from the analysis and also passed straight to
 * TurnCost and TurnCostAndTime, so both ways to a cost can be compared. For the car a second costs
 * 569, so 4 s give 2276. The last test checks the end angles of point lists instead.
 */
#include "routing/junctions/JunctionAnalysis.h"

#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/routes/RouteProfile.h"
#include "routing/junctions/PathEndAngles.h"
#include "routing/profiles/CompiledRouteProfile.h"
#include "support/TestAllocation.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

constexpr double KPi = std::numbers::pi;
// Alone on an arc this lets traffic leave along it. Together with KAgainst the road only brings
// traffic to the node.
constexpr uint32_t KOneWay = FeatureInfo::KOneWay;
// On an arc: leaving the node along it runs against the one-way direction.
constexpr uint32_t KAgainst = FeatureInfo::KOneWayBackward;

uint32_t Road(uint16_t type, uint32_t flags = 0) { return FeatureInfo(type).Word() | flags; }

// With the in-arc at 180 the vehicle arrives heading for 0. An out-arc at 0 is then straight on,
// 90 a left turn, -90 a right turn and 175 almost the way back.
struct TArcSpec {
    // Degrees of the atan2 convention: the direction in which the road leaves the node.
    double degrees;
    uint32_t word;
    // A 1-based place in the restriction lists: 1 means lists[0]. The default 0 names no list.
    int32_t restrictionList = 0;
};

// Keeps the order of the specs, which matters: the tests pass the in- and out-arc to
// AnalyseJunction as the indices 0 and 1.
std::vector<JunctionArc> Arcs(const std::vector<TArcSpec>& specs) {
    std::vector<JunctionArc> arcs;
    for (const TArcSpec& spec : specs) {
        JunctionArc arc;
        arc.Angle = spec.degrees * KPi / 180;
        arc.RoadType.FeatureInfo = spec.word;
        arc.RestrictionList = spec.restrictionList;
        arcs.push_back(arc);
    }
    return arcs;
}

// The null arguments leave out dynamic data and extended road types, so the costs come from the
// profile alone. ShortestByTime cannot be chosen here; the test that needs it builds its profile
// by hand.
CompiledRouteProfile Compiled(RouteProfileType type, bool shortest = false) {
    RouteProfile profile(type);
    profile.Shortest = shortest;
    return CompileRouteProfile(profile, nullptr, nullptr);
}

// A restriction entry: identifier, flag bit 2 and role.
constexpr int32_t Entry(uint32_t identifier, uint32_t role, bool flag = false) {
    // Entry(7, 1) is 7 x 8 + 1 = 57, and 61 with the flag. The role has to stay within 0 to 3, or
    // it would spill into the flag bit.
    return int32_t(identifier << 3 | (flag ? 4u : 0u) | role);
}

// The choices are the arcs that can be taken, with the out-arc and without the in-arc. Left and
// right count the remaining arcs beside the way through, even those that cannot be entered: the
// one-way road closed to the car gives 1 choice but still 1 on the left.
struct TExpectedCounts {
    int32_t choices;
    int32_t left;
    int32_t right;
    // Arcs whose traffic has to be let through. A two-way primary road from the right counts 1,
    // the same road leading out only counts 0.
    int32_t priority;
    // The lowest type number among the remaining arcs, a lower number being a higher rank: 4 is a
    // primary road, 12 a service road. With no such arc it is 31.
    uint16_t minOtherType;
};

struct TJunctionCase {
    const char* name;
    std::vector<TArcSpec> arcs;
    RouteProfileType profile;
    bool shortest;
    TrafficSignal signal;
    bool withRestrictions;
    // The low two bits tell the shape: 0 a turn, 1 straight on, 2 a u-turn. Added to them are 0x04
    // for crossing traffic, 0x08 for a signal, 0x10 for a choice of roads, 0x20 for a restricted
    // passage, 0x40 for a forbidden u-turn and 0x80 for giving way. So 0x95 is straight on with a
    // choice, giving way and crossing traffic.
    uint8_t turnClass;
    uint32_t cost;
    // Independent of the mode: the shortest rows keep their seconds even where the cost drops to
    // 0.
    uint32_t seconds;
    // When empty, the counts go unchecked, as in the rows that repeat another row's arcs in
    // shortest mode.
    std::optional<TExpectedCounts> counts;
};

// The in-arc is the first of each row, the out-arc the second. Service roads
// (type 12) rank below residential ones, so that neither give way nor
// crossing traffic applies to them.
TEST(JunctionAnalysisTest, ClassCostAndTime) {
    const uint32_t service = Road(FeatureType::ServiceRoad);
    const uint32_t residential = Road(FeatureType::ResidentialRoad);
    const uint32_t primary = Road(FeatureType::PrimaryRoad);
    // The car arrived with the motorway's traffic, so leaving by this arc again would run against
    // it; that is why the in-arc has both flags.
    const uint32_t motorwayIn = Road(FeatureType::Motorway, KOneWay | KAgainst);
    const uint32_t motorwayOut = Road(FeatureType::Motorway, KOneWay);
    const auto car = RouteProfileType::Car;
    const auto walk = RouteProfileType::Walk;
    const TJunctionCase cases[] = {
        {"only the in- and out-arc, a sharp bend",
         {{0, service}, {90, service}},
         car,
         false,
         TrafficSignal::None,
         false,
         0x00,
         0,
         0,
         TExpectedCounts{1, 0, 0, 0, 31}},
        {"only the in- and out-arc with a signal",
         {{180, service}, {0, service}},
         car,
         false,
         TrafficSignal::Present,
         false,
         0x09,
         5690,
         10,
         TExpectedCounts{1, 0, 0, 0, 31}},
        {"right turn with one more road, fastest",
         {{180, service}, {-90, service}, {0, service}},
         car,
         false,
         TrafficSignal::None,
         false,
         0x10,
         2276,
         4,
         TExpectedCounts{2, 1, 0, 0, 12}},
        {"right turn with one more road, shortest",
         {{180, service}, {-90, service}, {0, service}},
         car,
         true,
         TrafficSignal::None,
         false,
         0x10,
         0,
         4,
         std::nullopt},
        {"straight through a signal, fastest",
         {{180, service}, {0, service}, {90, service}},
         car,
         false,
         TrafficSignal::Present,
         false,
         0x19,
         5690,
         10,
         TExpectedCounts{2, 1, 0, 0, 12}},
        {"straight through a signal, shortest",
         {{180, service}, {0, service}, {90, service}},
         car,
         true,
         TrafficSignal::Present,
         false,
         0x19,
         0,
         10,
         std::nullopt},
        {"straight through a signal, giving way",
         {{180, residential}, {0, residential}, {90, primary}},
         car,
         false,
         TrafficSignal::Present,
         false,
         0x99,
         5690,
         10,
         std::nullopt},
        {"straight across a primary road from the right",
         {{180, residential}, {0, residential}, {-90, primary}},
         car,
         false,
         TrafficSignal::None,
         false,
         0x95,
         6828,
         12,
         TExpectedCounts{2, 0, 1, 1, 4}},
        {"u-turn where another road could be taken",
         {{180, service}, {175, service}, {0, service}},
         car,
         false,
         TrafficSignal::None,
         false,
         0x12,
         170700,
         300,
         TExpectedCounts{2, 0, 1, 0, 12}},
        {"back onto the other carriageway, fastest",
         {{180, motorwayIn}, {175, motorwayOut}, {90, primary}},
         car,
         false,
         TrafficSignal::None,
         false,
         0x52,
         KForbiddenUTurnCost,
         300,
         TExpectedCounts{2, 0, 1, 0, 4}},
        {"back onto the other carriageway, shortest",
         {{180, motorwayIn}, {175, motorwayOut}, {90, primary}},
         car,
         true,
         TrafficSignal::None,
         false,
         0x52,
         KForbiddenUTurnCost,
         300,
         std::nullopt},
        {"restricted passage for a car",
         {{180, service, 1}, {0, service, 2}},
         car,
         false,
         TrafficSignal::None,
         true,
         0x21,
         KForbiddenTurn,
         0,
         std::nullopt},
        {"restricted passage ignored for a pedestrian",
         {{180, service, 1}, {0, service, 2}},
         walk,
         false,
         TrafficSignal::None,
         true,
         0x01,
         0,
         0,
         std::nullopt},
        {"restriction whose in-entry is flagged",
         {{180, service, 3}, {0, service, 2}},
         car,
         false,
         TrafficSignal::None,
         true,
         0x01,
         0,
         0,
         std::nullopt},
        {"one-way road that may not be entered is no choice",
         {{180, service}, {0, service}, {90, service | KOneWay | KAgainst}},
         car,
         false,
         TrafficSignal::None,
         false,
         0x01,
         0,
         0,
         TExpectedCounts{1, 1, 0, 0, 12}},
        {"one-way road leading out only brings no priority traffic",
         {{180, residential}, {0, residential}, {-90, primary | KOneWay}},
         car,
         false,
         TrafficSignal::None,
         false,
         0x91,
         2276,
         4,
         TExpectedCounts{2, 0, 1, 0, 4}},
    };
    // Lists 1 and 2 hold the same entry, 57, so entering by an arc with list 1 and leaving by one
    // with list 2 closes the passage to a car. List 3 differs just in the flag bit, 61, and as the
    // in-entry it restricts nothing.
    const TRestrictionLists lists = {
        {Entry(7, 1)},
        {Entry(7, 1)},
        {Entry(7, 1, true)},
    };
    for (const TJunctionCase& row : cases) {
        SCOPED_TRACE(row.name);
        const CompiledRouteProfile profile = Compiled(row.profile, row.shortest);
        const std::vector<JunctionArc> arcs = Arcs(row.arcs);
        // Made anew for each row, so that no count or cost is left from the row before.
        JunctionInfo info;
        AnalyseJunction(info, profile, row.withRestrictions ? &lists : nullptr, arcs, 0, 1, row.signal);
        EXPECT_EQ(info.TurnClass(), row.turnClass);
        EXPECT_EQ(info.Cost, row.cost);
        EXPECT_EQ(info.TurnTime, row.seconds);
        // The pair must follow from the class byte and the profile alone, without the arcs. This
        // ties the class expected in the row to its cost and time.
        EXPECT_EQ(TurnCostAndTime(row.turnClass, profile), (TTurnCostAndTime{row.cost, row.seconds}));
        if (row.counts) {
            EXPECT_EQ(info.Choices, row.counts->choices);
            EXPECT_EQ(info.LeftAlternatives, row.counts->left);
            EXPECT_EQ(info.RightAlternatives, row.counts->right);
            EXPECT_EQ(info.PriorityRoads, row.counts->priority);
            EXPECT_EQ(info.MinOtherType, row.counts->minOtherType);
        }
    }
}

// The cost that keeps a route off the other carriageway is the same in the
// third mode, shortest by time, and the u-turn time is still reported.
TEST(JunctionAnalysisTest, ForbiddenUTurnInEveryMode) {
    // Shortest has to be set as well, since ShortestByTime by itself leaves the mode at fastest.
    RouteProfile byTime(RouteProfileType::Car);
    byTime.Shortest = true;
    byTime.ShortestByTime = true;
    const CompiledRouteProfile profiles[] = {Compiled(RouteProfileType::Car), Compiled(RouteProfileType::Car, true),
                                             CompileRouteProfile(byTime, nullptr, nullptr)};
    const std::vector<JunctionArc> arcs = Arcs({{180, Road(FeatureType::Motorway, KOneWay | KAgainst)},
                                                {175, Road(FeatureType::Motorway, KOneWay)},
                                                {90, Road(FeatureType::PrimaryRoad)}});
    for (const CompiledRouteProfile& profile : profiles) {
        SCOPED_TRACE(int(profile.Mode));
        JunctionInfo info;
        AnalyseJunction(info, profile, nullptr, arcs, 0, 1, TrafficSignal::None);
        // Shortest mode drops the cost of ordinary turns to 0. This one must be exempt, or a
        // shortest route could change carriageways free of charge.
        EXPECT_EQ(info.Cost, KForbiddenUTurnCost);
        EXPECT_EQ(info.TurnTime, 300u);
        EXPECT_EQ(TurnCost(info.TurnClass(), profile), KForbiddenUTurnCost);
    }
}

// The A* router analyses every node it expands.
TEST(JunctionAnalysisTest, AllocatesNothing) {
    // The profile, the arcs and the lists own heap memory, so they are built before the counter
    // starts; otherwise their vectors would be counted too.
    const CompiledRouteProfile profile = Compiled(RouteProfileType::Car);
    const std::vector<JunctionArc> arcs = Arcs({{180, Road(FeatureType::ResidentialRoad), 1},
                                                {0, Road(FeatureType::ResidentialRoad), 2},
                                                {90, Road(FeatureType::PrimaryRoad)},
                                                {-90, Road(FeatureType::PrimaryRoad, KOneWay)}});
    // The in- and out-arc name these lists, so that the look-up of restrictions is part of the
    // measured call.
    const TRestrictionLists lists = {{Entry(7, 1)}, {Entry(8, 1)}};
    {
        // Guards against an empty success: if operator new were not replaced in this program, the
        // count would stay 0 whatever the analysis did. One make_unique must show up as exactly 1.
        const Testing::TCountedAllocations check;
        const auto probe = std::make_unique<int>(1);
        ASSERT_EQ(check.Count(), 1) << "the counter sees allocations";
    }
    JunctionInfo info;
    const Testing::TCountedAllocations allocations;
    AnalyseJunction(info, profile, &lists, arcs, 0, 1, TrafficSignal::Present);
    EXPECT_EQ(allocations.Count(), 0);
    // Shows that the measured call did its work: straight on and both primary roads can be taken,
    // the one-way road because it leads out.
    EXPECT_EQ(info.Choices, 3);
}

TEST(JunctionAnalysisTest, IncomingWordTellsTravelAgainstTheOneWay) {
    const CompiledRouteProfile profile = Compiled(RouteProfileType::Car);
    // Arriving with the traffic: leaving along the in-arc would be against it.
    const std::vector<JunctionArc> arcs =
        Arcs({{180, Road(FeatureType::TrunkRoad, KOneWay | KAgainst)}, {0, Road(FeatureType::ResidentialRoad)}});
    JunctionInfo info;
    AnalyseJunction(info, profile, nullptr, arcs, 0, 1, TrafficSignal::None);
    // The arc's word describes leaving the node, InFeatureInfo describes arriving, so the against
    // bit has to go. The out-arc already points the way of travel and its word stays as it is.
    EXPECT_EQ(info.InFeatureInfo, Road(FeatureType::TrunkRoad, KOneWay));
    EXPECT_EQ(info.OutFeatureInfo, Road(FeatureType::ResidentialRoad));
    EXPECT_EQ(info.IntoLowerRankRoad, 1);
    // An in-arc at 180 means a heading of 0, which is also the angle of the out-arc. The turn is
    // the difference of those two, not the 180 degrees between the arcs.
    EXPECT_NEAR(info.TurnAngle, 0, 1e-12);
}

TEST(JunctionAnalysisTest, NearParallelAndSideOfDriving) {
    const CompiledRouteProfile profile = Compiled(RouteProfileType::Car);
    const uint32_t residential = Road(FeatureType::ResidentialRoad);
    const uint32_t primaryLeft = Road(FeatureType::PrimaryRoad, FeatureInfo::KDriveOnLeft);
    // Shared by both calls, so the second one also shows that the counts start afresh: adding up
    // would give 2 on the left.
    JunctionInfo info;
    // A fork: the other road leaves 20 degrees from the way out.
    AnalyseJunction(info, profile, nullptr, Arcs({{180, residential}, {0, residential}, {20, residential}}), 0, 1,
                    TrafficSignal::None);
    EXPECT_EQ(info.NearParallelRoad, 1);
    EXPECT_EQ(info.LeftAlternatives, 1);
    // Driving on the left, priority traffic comes from the left; the first
    // two-way arc tells the side.
    AnalyseJunction(info, profile, nullptr,
                    Arcs({{180, Road(FeatureType::ResidentialRoad, FeatureInfo::KDriveOnLeft)},
                          {0, residential},
                          {90, primaryLeft},
                          {-90, primaryLeft}}),
                    0, 1, TrafficSignal::None);
    // Two primary roads meet the way straight on, yet one of them counts: the one at 90 degrees,
    // on the left.
    EXPECT_EQ(info.PriorityRoads, 1);
    EXPECT_EQ(info.LeftAlternatives, 1);
    EXPECT_EQ(info.RightAlternatives, 1);
}

// Both cost functions agree except where TurnCost charges the turn time
// that TurnCostAndTime leaves out.
TEST(JunctionAnalysisTest, TurnCostDiffersFromTurnCostAndTime) {
    struct TCase {
        const char* name;
        uint8_t turnClass;
        bool shortest;
        uint32_t turnCost;
        uint32_t costOfPair;
    };
    // The functions part in two situations: a bend with no other road, and shortest mode. TurnCost
    // charges 4 x 569 = 2276 for class 0x00 in both modes, where the pair has 0. The forbidden
    // costs come from both functions, even for 0x42, which lacks the choice bit.
    const TCase cases[] = {
        {"bend with no other road", 0x00, false, 2276, 0},
        {"bend with no other road, shortest", 0x00, true, 2276, 0},
        {"right turn with a choice, shortest", 0x10, true, 2276, 0},
        {"signal, shortest", 0x19, true, 5690, 0},
        {"right turn with a choice, fastest", 0x10, false, 2276, 2276},
        {"straight on with a choice", 0x11, false, 0, 0},
        {"u-turn with a choice", 0x12, false, 170700, 170700},
        {"crossing traffic with a choice", 0x15, false, 6828, 6828},
        {"forbidden u-turn alone", 0x42, false, KForbiddenUTurnCost, KForbiddenUTurnCost},
        {"restricted for a car", 0x30, false, KForbiddenTurn, KForbiddenTurn},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        const CompiledRouteProfile profile = Compiled(RouteProfileType::Car, row.shortest);
        EXPECT_EQ(TurnCost(row.turnClass, profile), row.turnCost);
        EXPECT_EQ(TurnCostAndTime(row.turnClass, profile).cost, row.costOfPair);
    }
}

TEST(JunctionAnalysisTest, SetTurnCostUsesTheStoredFields) {
    const CompiledRouteProfile profile = Compiled(RouteProfileType::Car);
    JunctionInfo info;
    // No arcs are given, so the result rests on these fields. All roads have the same rank and
    // none has priority, which leaves a plain left turn with a choice: 4 s, 4 x 569 = 2276. With 1
    // choice it would be a bend that costs nothing.
    info.Choices = 2;
    info.TurnAngle = KPi / 2;
    info.InFeatureInfo = Road(FeatureType::ServiceRoad);
    info.OutFeatureInfo = Road(FeatureType::ServiceRoad);
    info.MinOtherType = FeatureType::ServiceRoad;
    info.SetTurnCost(profile);
    EXPECT_EQ(info.Cost, 2276u);
    EXPECT_EQ(info.TurnTime, 4u);
}

TEST(PathEndAnglesTest, Cases) {
    // Both angles are in radians along the direction of travel: the start is the heading away from
    // the first point travelled, the end the heading on arrival at the last.
    struct TCase {
        const char* name;
        std::vector<OutlinePoint> points;
        RunDirection direction;
        double start;
        double end;
    };
    // The heading from (0, 0) to (400, 300), about 0.6435. The point (100, 0) in between is too
    // near to tell the direction and is passed over; using it would give 0.
    const double diagonal = std::atan2(300.0, 400.0);
    // Running backward swaps the ends and reverses the headings: the start goes from (1000, 300)
    // to (400, 300), which is pi, and the end from (400, 300) to (0, 0), which is diagonal - pi. A
    // path shorter than the look-back still gets its angle from its far point, while a path
    // without any extent gets 0.
    const TCase cases[] = {
        {"one point", {{5, 5}}, RunDirection::Forward, 0, 0},
        {"no point", {}, RunDirection::Forward, 0, 0},
        {"two points closer than 10 m, forward", {{0, 0}, {100, 100}}, RunDirection::Forward, KPi / 4, KPi / 4},
        {"two points closer than 10 m, backward",
         {{0, 0}, {100, 100}},
         RunDirection::Backward,
         -3 * KPi / 4,
         -3 * KPi / 4},
        {"look-back passes near points, forward",
         {{0, 0}, {100, 0}, {400, 300}, {1000, 300}},
         RunDirection::Forward,
         diagonal,
         0},
        {"look-back passes near points, backward",
         {{0, 0}, {100, 0}, {400, 300}, {1000, 300}},
         RunDirection::Backward,
         KPi,
         diagonal - KPi},
        {"all points at one place", {{7, 7}, {7, 7}, {7, 7}}, RunDirection::Forward, 0, 0},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        const TEndAngles angles = GetOutlinePointEndAngles(row.points, row.direction, KEndAngleLookBack);
        EXPECT_NEAR(angles.start, row.start, 1e-6);
        EXPECT_NEAR(angles.end, row.end, 1e-6);
        // The same points in the other point type. The two functions must agree to the last bit,
        // so these comparisons are exact, while the table allows 1e-6.
        std::vector<Point> plain(row.points.begin(), row.points.end());
        const TEndAngles plainAngles = GetPointEndAngles(plain, row.direction, KEndAngleLookBack);
        EXPECT_EQ(plainAngles.start, angles.start);
        EXPECT_EQ(plainAngles.end, angles.end);
    }
}

} // namespace
