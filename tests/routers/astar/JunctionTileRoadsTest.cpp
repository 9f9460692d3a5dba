// The junction cache reads a map file's tile by listing its roads and decodes
// only the roads a route node meets. Routes on the Goteborg sample map must
// come out exactly as when every road of the tile is decoded (the listing
// every data base has by default), and a damaged road record met at a node
// must give its Result, each time it is met.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "mapdata/routes/Turn.h"
#include "routers/astar/AStarRouter.h"
#include "routing/junctions/JunctionDiscovery.h"
#include "routing/junctions/JunctionInfo.h"
#include "support/RoadGraphSearch.h"
#include "support/RoutingMapSupport.h"
#include "support/TownRouter.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1TownMap.h"

#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

namespace T = Testing::Town;

// A map file seen through the interface every data base has: its roads
// listed by loading each one (the default listing), all else passed on.
class TDecodedRoadsDataBase final : public CMapDataBase {
public:
    explicit TDecodedRoadsDataBase(std::unique_ptr<CMapDataBase> inner) : m_inner(std::move(inner)) {
        m_inner->LayerCount();
        m_inner->Extent();
        CopyFrom(*m_inner);
    }

    std::unique_ptr<CMapDataContext> CreateContext() override { return m_inner->CreateContext(); }
    bool MetaData(MapMetaData& metaData) const override { return m_inner->MetaData(metaData); }
    MapObjectPointer LoadObjectById(uint64_t identifier) override { return m_inner->LoadObjectById(identifier); }
    InputStream* TableStream(RouteTableKind table) override { return m_inner->TableStream(table); }
    StoredTableRange TableRange(RouteTableKind table) const override { return m_inner->TableRange(table); }
    bool RouteDataFlag() const override { return m_inner->RouteDataFlag(); }
    bool RouteDataHasGradients() const override { return m_inner->RouteDataHasGradients(); }
    bool LayerMayHaveRoads(size_t layer) const override { return m_inner->LayerMayHaveRoads(layer); }
    uint32_t LayerFlags(size_t layer) const override { return m_inner->LayerFlags(layer); }
    bool LegacyPointFormat() const override { return m_inner->LegacyPointFormat(); }

private:
    std::unique_ptr<CMapDataBase> m_inner;
};

std::unique_ptr<CType1MapDataBase> OpenSampleMap() {
    return std::make_unique<CType1MapDataBase>(
        InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(ZC_SAMPLE_MAP), nullptr));
}

std::unique_ptr<AStar::CRouter> RouterOver(std::shared_ptr<CMapDataBase> dataBase) {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(std::move(dataBase));
    return std::make_unique<AStar::CRouter>(Testing::MapOverDataBases(mapData), mapData, AStar::StoredGraph::Use,
                                            std::nullopt);
}

// Everything a route says: its document (totals, segments with their roads,
// distances, times, turns and points) and what the document leaves out of
// each turn.
std::string Describe(const Route& route) {
    MemoryOutputStream stream;
    EXPECT_EQ(route.WriteXml(stream), Result::Success);
    std::ostringstream text;
    text.precision(17);
    text << std::string(stream.Bytes().begin(), stream.Bytes().end());
    for (const auto& segment : route.Segments) {
        const Turn& turn = segment->Turn;
        text << "junction '" << turn.JunctionName.ToUtf8() << "' '" << turn.JunctionRef.ToUtf8() << "' to '"
             << segment->Destination.ToUtf8() << "' choices " << turn.Choices << " " << turn.LeftAlternatives << " "
             << turn.RightAlternatives << " directions " << turn.InDirection << " " << turn.OutDirection << " "
             << int(turn.NearParallelRoad) << int(turn.IntoLowerRankRoad) << "\n";
    }
    return text.str();
}

TEST(JunctionTileRoads, SampleMapRoutesAsWithEveryRoadDecoded) {
    const std::unique_ptr<AStar::CRouter> listed = RouterOver(OpenSampleMap());
    const std::unique_ptr<AStar::CRouter> decoded =
        RouterOver(std::make_shared<TDecodedRoadsDataBase>(OpenSampleMap()));
    const std::vector<const AStar::CNode*> part =
        Testing::LargestStronglyConnectedPart(listed->Graph(), listed->Compiled());
    ASSERT_GT(part.size(), 1000u);
    std::mt19937 random(109);
    std::uniform_int_distribution<size_t> pick(0, part.size() - 1);
    int junctions = 0;
    for (int i = 0; i < 40; ++i) {
        RoutePoint from;
        from.Position = part[pick(random)]->Position;
        RoutePoint to;
        to.Position = part[pick(random)]->Position;
        // Both profiles, so that a profile change reloads the tile.
        for (const bool shortest : {i % 2 == 0, i % 2 != 0}) {
            SCOPED_TRACE(testing::Message() << "pair " << i << (shortest ? " shortest" : " fastest"));
            std::string descriptions[2];
            for (AStar::CRouter* router : {listed.get(), decoded.get()}) {
                if (router->Profile().Shortest != shortest) {
                    router->Profile().Shortest = shortest;
                    router->CompileProfile();
                }
                router->CreateRoute(from, to, Router::LegAttachment::NearestPoint, nullptr, nullptr);
                const std::unique_ptr<Route> route = router->CreateRouteObject();
                descriptions[router == decoded.get()] = Describe(*route);
                for (const auto& segment : route->Segments)
                    junctions += segment->Turn.Choices > 1;
            }
            EXPECT_EQ(descriptions[0], descriptions[1]);
        }
    }
    EXPECT_GT(junctions, 100) << "the routes pass junctions with roads to choose from";
}

// The synthetic town as a map file, with where the records of the roads
// ending at Mill Lane's north end (Mill Lane among them) start.
class DamagedTownRoad : public ::testing::Test {
protected:
    DamagedTownRoad() : m_file(Testing::WriteZrm1(Testing::Zrm1TownSpec())) {
        const std::unique_ptr<CType1MapDataBase> intact = Testing::OpenZrm1(m_file.bytes);
        std::vector<TRoadEntry> entries;
        intact->ListRoads(entries, intact->Extent(), KAllRouteTypes);
        for (const TRoadEntry& entry : entries) {
            const MapObjectPointer road = intact->DecodeRoad(entry, intact->Extent(), KAllRouteTypes);
            const ContourView contour = road->Contour(0);
            const OutlinePoint last = contour.Point(contour.PointCount() - 1);
            if (last.x == T::KMillNorth.x && last.y == T::KMillNorth.y)
                m_millRoads.push_back(size_t(entry.identifier));
        }
    }

    // Discovery at the node through the router's tile cache.
    uint32_t AnalyseAt(const Point& from, const Point& node, const Point& to) {
        if (!m_router) {
            m_dataBase = Testing::OpenZrm1(m_file.bytes);
            m_router = std::make_unique<Testing::TTownRouter>(
                std::make_shared<const CMapDataBaseArray>(CMapDataBaseArray{m_dataBase}));
        }
        OnCurveContour in;
        in.Points() = {from, node};
        OnCurveContour out;
        out.Points() = {node, to};
        Turn turn;
        JunctionInfo info;
        return ResultOf([&] { AnalyseJunctionTurn(*m_router, turn, info, node, &in, out); });
    }

    Testing::Zrm1File m_file;
    std::vector<size_t> m_millRoads;
    std::shared_ptr<CType1MapDataBase> m_dataBase;
    std::unique_ptr<Testing::TTownRouter> m_router;
};

// An attribute text longer than the record is found when the road is decoded,
// at the nodes it meets alone.
TEST_F(DamagedTownRoad, GivesItsResultWhereANodeMeetsIt) {
    ASSERT_FALSE(m_millRoads.empty());
    for (const size_t record : m_millRoads) {
        // Length, flags, both corners of the box and the feature info come
        // before the attribute text's length byte.
        ASSERT_EQ(m_file.bytes[record + 4] & 0x18, 0x18) << "feature info and attributes";
        m_file.bytes[record + 4 + 1 + 16 + 4] = 254;
    }
    EXPECT_EQ(AnalyseAt(T::KMainWestEnd, T::KCrossroads, T::KTJunction), Result::Success)
        << "the damaged road lies in the tile but away from the node";
    EXPECT_EQ(AnalyseAt(T::KCrossroads, T::KTJunction, T::KMillNorth), Result::Corrupt);
    EXPECT_EQ(AnalyseAt(T::KCrossroads, T::KTJunction, T::KBend), Result::Corrupt) << "met again";
    EXPECT_EQ(AnalyseAt(T::KMainWestEnd, T::KCrossroads, T::KTJunction), Result::Success);
}

// A record running past the layer's data stops the tile's listing; the tile
// is then not taken as loaded, so the next node in it fails alike rather
// than seeing part of its roads.
TEST_F(DamagedTownRoad, ATileThatFailedToLoadIsNotUsed) {
    ASSERT_FALSE(m_millRoads.empty());
    m_file.bytes[m_millRoads.front()] = 0x7F;
    EXPECT_EQ(AnalyseAt(T::KMainWestEnd, T::KCrossroads, T::KTJunction), Result::Corrupt);
    EXPECT_EQ(AnalyseAt(T::KMainWestEnd, T::KCrossroads, T::KTJunction), Result::Corrupt);
}

} // namespace
} // namespace ZandrivelCore
