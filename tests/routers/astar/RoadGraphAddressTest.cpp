// The street of a route point's address decides between parallel roads, and
// is looked for only where it can.

#include "foundation/core/String.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/routes/RoutePoint.h"
#include "mapdata/routes/RouteProfile.h"
#include "routers/astar/RoadGraph.h"
#include "routers/astar/SearchQuery.h"
#include "support/SyntheticTown.h"

#include <memory>

#include <gtest/gtest.h>

using namespace std::literals;

namespace ZandrivelCore {
namespace {

using Testing::Town::At;
using Testing::Town::Id;
using Testing::Town::Object;

// The town's data base, counting the object loads that build addresses
// (roads come through the road loader).
class TCountingDataBase final : public CMapDataBase {
public:
    explicit TCountingDataBase(std::shared_ptr<CMapDataBase> inner) : m_inner(std::move(inner)) {
        m_inner->LayerCount();
        m_inner->Extent();
        CopyFrom(*m_inner);
    }

    void LoadObjects(MapObjectCallback callback, const std::vector<TLayerRequest>& requests,
                     const LayerNameSet* skipLayers, std::shared_ptr<StackAllocatorBase> queryData) override {
        ++objectLoads;
        m_inner->LoadObjects(std::move(callback), requests, skipLayers, std::move(queryData));
    }
    std::unique_ptr<CMapDataContext> CreateContext() override { return m_inner->CreateContext(); }
    MapObjectPointer LoadObjectById(uint64_t identifier) override { return m_inner->LoadObjectById(identifier); }

    int objectLoads = 0;

private:
    std::shared_ptr<CMapDataBase> m_inner;
};

// The synthetic town with a building of Church Street between Main Street,
// 70 m south of the point, and Church Street, 130 m north of it.
struct TTownWithBuilding {
    std::shared_ptr<CMapDataBaseArray> mapData = std::make_shared<CMapDataBaseArray>();
    std::shared_ptr<AStar::CGraph> graph = std::make_shared<AStar::CGraph>();
    std::unique_ptr<AStar::CSearchQuery> query;
    CompiledRouteProfile profile;
    TCountingDataBase* counting = nullptr;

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
        auto wrapped = std::make_shared<TCountingDataBase>(town);
        counting = wrapped.get();
        mapData->push_back(std::move(wrapped));
        AStar::BuildRoadGraph(*graph, mapData, AStar::StoredGraph::Ignore, AStar::GraphUse::AStar, std::nullopt,
                              nullptr);
        profile = CompileRouteProfile(RouteProfile(RouteProfileType::Car), nullptr, graph->RoadTypes);
        query = std::make_unique<AStar::CSearchQuery>(graph, nullptr);
    }
};

TEST(RoadGraphNearestArc, TheStreetOfThePointsAddressWinsOverANearerRoad) {
    TTownWithBuilding town;
    RoutePoint point;
    point.Position = At(350, 70);
    point.MatchParam.MaxRoadDistance = 200;
    // Church Street scores half its 130 m, Main Street half as much again as its 70 m.
    const AStar::NearestArcResult byAddress =
        town.query->FindNearestArc(point, town.profile, AStar::PointRole::Start, true);
    ASSERT_TRUE(byAddress.Arc);
    EXPECT_EQ(byAddress.Arc->ObjectId, Id(Object::ChurchStreet));
    const AStar::NearestArcResult byDistance =
        town.query->FindNearestArc(point, town.profile, AStar::PointRole::Start, false);
    ASSERT_TRUE(byDistance.Arc);
    EXPECT_EQ(byDistance.Arc->ObjectId, Id(Object::MainStreetWest));
}

// A street changes only the scores of road parts beyond the location
// accuracy, and none of those can beat a road within half of it: such a point
// is matched without building its address.
TEST(RoadGraphNearestArc, BuildsAnAddressOnlyWhereItsStreetCanDecide) {
    const struct {
        const char* name;
        Point position;
        Object road;
        bool addressBuilt;
    } cases[] = {
        {"on Main Street", At(350, 0), Object::MainStreetWest, false},
        {"3 m from Main Street", At(350, 3), Object::MainStreetWest, false},
        {"5 m from Main Street", At(350, 5), Object::MainStreetWest, true},
        {"beside the building", At(350, 70), Object::ChurchStreet, true},
    };
    TTownWithBuilding town;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RoutePoint point;
        point.Position = c.position;
        point.MatchParam.MaxRoadDistance = 200;
        town.counting->objectLoads = 0;
        const AStar::NearestArcResult nearest =
            town.query->FindNearestArc(point, town.profile, AStar::PointRole::Start, true);
        ASSERT_TRUE(nearest.Arc);
        EXPECT_EQ(nearest.Arc->ObjectId, Id(c.road));
        EXPECT_EQ(town.counting->objectLoads > 0, c.addressBuilt);
    }
}

} // namespace
} // namespace ZandrivelCore
