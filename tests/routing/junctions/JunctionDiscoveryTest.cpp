/*
 * Runs the turn analysis on a small made-up town, from finding the roads at a node to the filled
 * Turn and JunctionInfo. The route pieces are cut from the plain town, while the router reads
 * through a counting wrapper, so roadLoads tells only what the discovery asked for. Roads reach
 * the analysis by map tile, by identifier or through a split point, and the tests cover these ways
 * as well as the input that ends the call early. The router keeps the tile loaded last, so in the
 * load test the order of the nodes matters.
 */
#include "routing/junctions/JunctionDiscovery.h"

#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/Turn.h"
#include "routing/junctions/JunctionInfo.h"
#include "routing/profiles/CompiledRouteProfile.h"
#include "support/SyntheticTown.h"
#include "support/TownRouter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;
namespace T = ZandrivelCore::Testing::Town;

namespace {

// Builds a path without looking at the town, for nodes in the middle of a road and for paths of a
// single point.
OnCurveContour Line(std::initializer_list<Point> points) {
    OnCurveContour contour;
    contour.Points().assign(points);
    return contour;
}

std::string Utf8(const MString& text) { return text.ToUtf8(); }

class JunctionDiscoveryTest : public ::testing::Test {
protected:
    JunctionDiscoveryTest()
        : m_town(T::MakeSyntheticTown()), m_counting(std::make_shared<TCountingDataBase>(m_town)),
          m_router(std::make_shared<const CMapDataBaseArray>(CMapDataBaseArray{m_counting})) {}

    // Discovery at the node for a route coming from the first point and going on to the last.
    void Analyse(const Point& from, const Point& node, const Point& to, TJunctionTurnOptions options = {}) {
        // Cut from m_town and not from m_counting, so that these look-ups leave roadLoads alone.
        const TRoadPiece in = RoadPiece(*m_town, from, node);
        const TRoadPiece out = RoadPiece(*m_town, node, to);
        // The turn and the info are reused from call to call, so the analysis has to overwrite
        // what an earlier one left. The way in goes by pointer because a route's first piece has
        // none.
        AnalyseJunctionTurn(m_router, m_turn, m_info, node, &in.path, out.path, options);
    }
    // Every arc at the node: the in- and out-arc and the ones counted on their sides.
    int32_t ArcCount() const { return 2 + m_info.LeftAlternatives + m_info.RightAlternatives; }

    // The order of these members matters: the counter wraps the town and the router's list holds
    // the counter. Members are built in the order of declaration, whatever the initialiser list
    // says.
    std::shared_ptr<CMemoryMapDataBase> m_town;
    std::shared_ptr<TCountingDataBase> m_counting;
    TTownRouter m_router;
    Turn m_turn;
    JunctionInfo m_info;
};

TEST_F(JunctionDiscoveryTest, ArcsSignalsAndNamesAtTownNodes) {
    struct TCase {
        const char* name;
        Point from;
        Point node;
        Point to;
        int32_t arcs;
        // One less than the arcs, the way back being no choice, except at the closed ring: there
        // one of the 3 arcs cannot be taken either, which leaves 1.
        int32_t choices;
        uint8_t trafficLight;
        const char* junctionName;
        const char* junctionRef;
    };
    // A road passing through the node gives two arcs and a road ending there gives one, hence 2 +
    // 1 = 3 in the first row.
    const TCase cases[] = {
        {"a road through the node and one ending there", T::KCrossroads, T::KTJunction, T::KBend, 3, 2, 0, "", ""},
        {"two roads ending at the node", T::KMainKnee, T::KMainJoin, T::KRoundaboutWest, 2, 1, 0, "", ""},
        {"a closed ring starting and ending at the node", T::KMainJoin, T::KRoundaboutWest, T::KRoundaboutSouth, 3, 1,
         0, "", ""},
        {"crossroads with a signal", T::KMainWestEnd, T::KCrossroads, T::KTJunction, 4, 3, 1, "", ""},
        {"motorway exit on a tile border", T::KMotorwayWestEnd, T::KMotorwayExit, T::KExitLinkBend, 3, 2, 0,
         "Harbour Interchange", "12"},
        {"the ring passing an arm", T::KRoundaboutWest, T::KRoundaboutSouth, T::KRoundaboutEast, 3, 2, 0, "", ""},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        Analyse(row.from, row.node, row.to);
        EXPECT_EQ(ArcCount(), row.arcs);
        EXPECT_EQ(m_info.Choices, row.choices);
        EXPECT_EQ(m_info.TrafficLight, row.trafficLight);
        EXPECT_EQ(Utf8(m_turn.JunctionName), row.junctionName);
        EXPECT_EQ(Utf8(m_turn.JunctionRef), row.junctionRef);
        // An in-arc that had to be made up has the type UnknownRoute, as the test in the middle of
        // Mill Lane shows. Any other type means that a road of the town was matched.
        EXPECT_NE(FeatureInfo::FromWord(m_info.InFeatureInfo).GetFeatureType(), FeatureType::UnknownRoute)
            << "the in-arc was found";
    }
}

// The decoys one map unit east and north of the T-junction are no part of it.
TEST_F(JunctionDiscoveryTest, SignalAndJunctionCountOnlyAtTheExactNode) {
    Analyse(T::KCrossroads, T::KTJunction, T::KBend);
    EXPECT_EQ(m_info.TrafficLight, 0);
    EXPECT_TRUE(m_turn.JunctionName.Empty());
    // Straight on costs nothing by itself, so a signal wrongly taken from a unit away would show
    // up here as 10 x 569 = 5690.
    EXPECT_EQ(m_info.Cost, 0u) << "straight on along the main road, no signal";
}

TEST_F(JunctionDiscoveryTest, TurnFromTheArcs) {
    // From Main Street left into Mill Lane at the T-junction.
    Analyse(T::KCrossroads, T::KTJunction, T::KMillNorth);
    // The route heads east, 90 on the compass, and leaves to the north, 0.
    EXPECT_EQ(m_turn.Type, TurnType::Left);
    // Arc angles are single precision.
    EXPECT_NEAR(m_turn.InDirection, 90, 1e-4);
    // North may come out a little below 360 instead of 0. Adding 1 before the remainder brings
    // both close to 1: 359.99999 becomes 0.99999.
    EXPECT_NEAR(std::fmod(m_turn.OutDirection + 1, 360), 1, 1e-4);
    EXPECT_EQ(m_turn.Choices, 2);
    // Main Street going on ahead lies to the right of the way out. The arc of arrival is not
    // counted.
    EXPECT_EQ(m_turn.RightAlternatives, 1);
    EXPECT_EQ(m_info.OutFeatureInfo, T::RoadWord(FeatureType::ResidentialRoad));
    EXPECT_EQ(m_info.IntoLowerRankRoad, 1);
    // Across the traffic coming along Main Street from ahead.
    EXPECT_EQ(m_info.PriorityRoads, 1);
    // Crossing traffic takes the car 12 s, and 12 x 569 = 6828.
    EXPECT_EQ(m_info.Cost, 6828u);
    EXPECT_EQ(m_info.TurnTime, 12u) << "the car's cross-traffic turn time";
}

TEST_F(JunctionDiscoveryTest, MiddleOfARoadWithAndWithoutItsSplitPoint) {
    const OnCurveContour in = Line({T::KTJunction, T::KMillMiddle});
    const OnCurveContour out = Line({T::KMillMiddle, T::KMillNorth});
    AnalyseJunctionTurn(m_router, m_turn, m_info, T::KMillMiddle, &in, out);
    EXPECT_EQ(ArcCount(), 2) << "both arcs made up";
    // No road was matched for the way in, so its type stays unknown. The way out differs: its type
    // is taken from the road picked there.
    EXPECT_EQ(m_info.InFeatureInfo, FeatureInfo(FeatureType::UnknownRoute).Word());
    EXPECT_EQ(m_info.OutFeatureInfo, T::RoadWord(FeatureType::ResidentialRoad)) << "from the picked road";
    EXPECT_EQ(m_info.Choices, 1);

    // The triple gives the split point between its two neighbours on the road. With it Mill Lane
    // has arcs of its own at the node. The options hold just a pointer, so the list has to outlive
    // the call.
    const TSplitPointList splits = {
        {OutlinePoint(T::KTJunction), OutlinePoint(T::KMillMiddle), OutlinePoint(T::KMillNorth)}};
    TJunctionTurnOptions options;
    options.splitPoints = &splits;
    AnalyseJunctionTurn(m_router, m_turn, m_info, T::KMillMiddle, &in, out, options);
    EXPECT_EQ(ArcCount(), 2);
    EXPECT_EQ(m_info.InFeatureInfo, T::RoadWord(FeatureType::ResidentialRoad)) << "the arc of Mill Lane";
    EXPECT_EQ(m_turn.Type, TurnType::Ahead);
}

TEST_F(JunctionDiscoveryTest, FirstArcGivesOnlyTheRoadAndTheJunctionTexts) {
    const TRoadPiece out = RoadPiece(*m_town, T::KMotorwayExit, T::KExitLinkBend);
    const MapObject* road = nullptr;
    TJunctionTurnOptions options;
    options.outgoingRoad = &road;
    // With no way in there is no turn to judge, so the choices stay 0 and the type None. The road
    // and the junction's name are still looked up.
    AnalyseJunctionTurn(m_router, m_turn, m_info, T::KMotorwayExit, nullptr, out.path, options);
    EXPECT_EQ(m_info.Choices, 0);
    EXPECT_EQ(m_turn.Type, TurnType::None);
    EXPECT_TRUE(m_turn.IsContinue);
    EXPECT_EQ(Utf8(m_turn.JunctionName), "Harbour Interchange");
    ASSERT_NE(road, nullptr);
    // Read after the call has returned, which works for roads found by tile. With roads given by
    // identifier the pointer stays null.
    EXPECT_EQ(road->Identifier(), T::Id(T::Object::ExitLink));
}

TEST_F(JunctionDiscoveryTest, ShortPathsLeaveTheDefaults) {
    const OnCurveContour single = Line({T::KTJunction});
    const OnCurveContour out = Line({T::KTJunction, T::KBend});
    // Set beforehand so that None below proves a reset and not just an untouched default.
    m_turn.Type = TurnType::Left;
    AnalyseJunctionTurn(m_router, m_turn, m_info, T::KTJunction, &single, out);
    EXPECT_EQ(m_turn.Type, TurnType::None);
    EXPECT_EQ(m_info.Choices, 0);
    // Now the way out is the one that is too short; either side alone must end the call.
    AnalyseJunctionTurn(m_router, m_turn, m_info, T::KTJunction, &out, single);
    EXPECT_EQ(m_info.Choices, 0);
    EXPECT_EQ(m_counting->roadLoads, 0) << "stopped before the maps";
}

// Roads by identifier serve the turn-expanded routers: identifiers without an
// object are passed over, the signal is the one given and the junction search
// takes the rectangle a unit around the node.
TEST_F(JunctionDiscoveryTest, RoadsByIdentifier) {
    TJunctionObjects objects;
    // Main Street passes through the node and Mill Lane ends there, which makes the 3 arcs
    // expected below.
    objects.roadIdentifiers = {T::Id(T::Object::MainStreetWest), 999, T::Id(T::Object::MillLane)};
    // The exact-node test finds no signal here in the map, so the 1 in TrafficLight can only come
    // from this field.
    objects.signal = TrafficSignal::Present;
    const MapObject* road = nullptr;
    TJunctionTurnOptions options;
    options.junctionObjects = &objects;
    options.outgoingRoad = &road;
    Analyse(T::KCrossroads, T::KTJunction, T::KMillNorth, options);
    EXPECT_EQ(ArcCount(), 3);
    EXPECT_EQ(m_info.Choices, 2);
    EXPECT_EQ(m_info.TrafficLight, 1);
    // The tile search leaves the name empty at this same node. Here the rectangle reaches a unit
    // further and takes in a junction object beside it.
    EXPECT_EQ(Utf8(m_turn.JunctionName), "Mill Corner");
    EXPECT_EQ(Utf8(m_turn.JunctionRef), "3");
    EXPECT_EQ(road, nullptr) << "the loaded roads are gone when the call returns";
    EXPECT_EQ(m_counting->roadLoads, 0) << "no tile load";
}

TEST_F(JunctionDiscoveryTest, OneTileLoadPerTileAndProfile) {
    struct TStep {
        const char* name;
        Point from;
        Point node;
        Point to;
        int loads;
    };
    // The loads are running totals. One tile is kept at a time: moving to the motorway's tile
    // gives up the first, so coming back loads it again and the total is 3, not 2.
    const TStep steps[] = {
        {"first node", T::KMainWestEnd, T::KCrossroads, T::KTJunction, 1},
        {"same tile", T::KCrossroads, T::KTJunction, T::KBend, 1},
        {"same tile again", T::KMainJoin, T::KRoundaboutWest, T::KRoundaboutSouth, 1},
        {"next tile east and south", T::KMotorwayWestEnd, T::KMotorwayExit, T::KExitLinkBend, 2},
        {"back to the first tile", T::KTJunction, T::KCrossroads, T::KMainWestEnd, 3},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.name);
        Analyse(step.from, step.node, step.to);
        EXPECT_EQ(m_counting->roadLoads, step.loads);
    }
    // The kept tile is good only for the compiled profile it was loaded with, so the total rises
    // from 3 to 4 although the node lies in the same tile.
    m_router.CompileProfile();
    Analyse(T::KMainWestEnd, T::KCrossroads, T::KTJunction);
    EXPECT_EQ(m_counting->roadLoads, 4) << "a new compiled profile reloads the same tile";
}

TEST_F(JunctionDiscoveryTest, NodeOnATileBorderBelongsToTheTileStartingThere) {
    Analyse(T::KMotorwayWestEnd, T::KMotorwayExit, T::KExitLinkBend);
    // Tiles are 65536 units wide and high. A node on the line between two of them must fall to
    // just one, or its roads would be sought in the wrong tile.
    const Rect tile = m_router.JunctionCache().area;
    EXPECT_EQ(tile.minX, 65536);
    EXPECT_EQ(tile.maxX, 131072);
    EXPECT_EQ(tile.minY, -65536);
    EXPECT_EQ(tile.maxY, 0);
    EXPECT_EQ(m_turn.Type, TurnType::BearLeft) << "onto the link, a lesser road";
}

TEST_F(JunctionDiscoveryTest, RoadsCarryTheirDataBase) {
    const auto second = T::MakeSyntheticTown();
    // A separate copy with the same identifiers, so the dataBase pointer is what tells the roads
    // of the two towns apart. Each copy gives 17 roads, 34 in all.
    const CMapDataBaseArray maps = {m_town, second};
    const CompiledRouteProfile car = m_router.Compiled();
    TFoundRoadList all;
    ForEachMapObjectInDataBases(maps, all, m_town->Extent(), &car, {RestrictedRoads::Allow, Ferries::Keep}, nullptr);
    ASSERT_EQ(all.size(), 34u);
    // The databases are read in the order of the array: the roads of the first come before those
    // of the second.
    EXPECT_EQ(all.front().dataBase, m_town.get());
    EXPECT_EQ(all.back().dataBase, second.get());

    TFoundRoadList usable;
    // The default options drop restricted roads, unlike the call above, which allows them.
    ForEachMapObjectInDataBases({m_town}, usable, m_town->Extent(), &car, {}, nullptr);
    const bool hasPrivateRoad = std::any_of(usable.begin(), usable.end(), [](const TFoundRoad& found) {
        return found.road->Identifier() == T::Id(T::Object::ManorDrive);
    });
    EXPECT_FALSE(hasPrivateRoad) << "closed to motor vehicles";
}

} // namespace
