// The street of a route point's address decides between parallel roads.

#include "foundation/core/String.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/routes/RoutePoint.h"
#include "mapdata/routes/RouteProfile.h"
#include "routers/astar/RoadGraph.h"
#include "support/SyntheticTown.h"

#include <memory>

#include <gtest/gtest.h>

using namespace std::literals;

namespace ZandrivelCore {
namespace {

using Testing::Town::At;
using Testing::Town::Id;
using Testing::Town::Object;

// The synthetic town with a building of Church Street between Main Street,
// 70 m south of the point, and Church Street, 130 m north of it.
struct TTownWithBuilding {
    std::shared_ptr<CMapDataBaseArray> mapData = std::make_shared<CMapDataBaseArray>();
    std::unique_ptr<AStar::CGraph> graph = std::make_unique<AStar::CGraph>();
    CompiledRouteProfile profile;

    TTownWithBuilding() {
        const std::shared_ptr<CMemoryMapDataBase> town = Testing::Town::MakeSyntheticTown();
        Contour building;
        for (const Point& corner : {At(340, 60), At(360, 60), At(360, 80), At(340, 80)})
            building.Points().push_back(OutlinePoint(corner));
        building.SetClosed(true);
        uint64_t identifier = 0;
        town->InsertOrReplace(MapObjectType::Polygon, String("building"), building,
                              String(u"\0addr:housenumber=3\0addr:street=Church Street"sv),
                              FeatureInfo(FeatureType::FromLetters("bui")), identifier, ExistingObject::Keep);
        mapData->push_back(town);
        AStar::BuildRoadGraph(*graph, mapData, AStar::StoredGraph::Ignore, AStar::GraphUse::AStar, std::nullopt,
                              nullptr);
        profile = CompileRouteProfile(RouteProfile(RouteProfileType::Car), nullptr, graph->RoadTypes);
    }
};

TEST(RoadGraphNearestArc, TheStreetOfThePointsAddressWinsOverANearerRoad) {
    TTownWithBuilding town;
    RoutePoint point;
    point.Position = At(350, 70);
    point.MatchParam.MaxRoadDistance = 200;
    // Church Street scores half its 130 m, Main Street half as much again as its 70 m.
    const AStar::NearestArcResult byAddress =
        town.graph->FindNearestArc(point, town.profile, AStar::PointRole::Start, true);
    ASSERT_TRUE(byAddress.Arc);
    EXPECT_EQ(byAddress.Arc->ObjectId, Id(Object::ChurchStreet));
    const AStar::NearestArcResult byDistance =
        town.graph->FindNearestArc(point, town.profile, AStar::PointRole::Start, false);
    ASSERT_TRUE(byDistance.Arc);
    EXPECT_EQ(byDistance.Arc->ObjectId, Id(Object::MainStreetWest));
}

} // namespace
} // namespace ZandrivelCore
