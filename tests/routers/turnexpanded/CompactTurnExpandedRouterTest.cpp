// The compact turn-expanded router on a square of four roads written with
// table 18: route points on, near and between the pieces' ends, the search
// context's life and the reachable area.

#include "routers/turnexpanded/CompactTurnExpandedRouter.h"

#include "foundation/core/Result.h"
#include "geometry/shapes/Outline.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "mapdata/routes/RouteSegment.h"
#include "routers/astar/RoadGraphTestSupport.h"
#include "routing/profiles/CompiledRouteProfile.h"
#include "support/RoutingMapSupport.h"
#include "support/zrm1/Zrm1CompactWriter.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1TownMap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using TurnExpanded::CTurnExpandedCompactRouter;

RoutePoint CompactPointAt(int32_t x, int32_t y) {
    RoutePoint point;
    point.Position = Point(x, y);
    return point;
}

uint32_t CompactCodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Result& result) {
        return result.Code();
    }
    return Result::Success;
}

// Map units of a metre on the square's projection near the equator.
constexpr int32_t KSquareMetre = 32;

// A square of two-way residential roads, each one piece: South (0,0)-(1000 m,0),
// East up to (1000 m, 500 m), North back to (0, 500 m) and West down to the
// start of South.
Testing::Zrm1Spec SquareSpec() {
    const uint32_t word = Testing::RouteWord(FeatureType::ResidentialRoad);
    const auto road = [&](std::vector<Testing::Zrm1Point> points, const std::string& name) {
        Testing::Zrm1ObjectSpec object = Testing::Zrm1ObjectSpec::Shape(1, std::move(points));
        object.featureInfo = word;
        object.attributes = name + std::string(1, '\0') + "ref=" + name.substr(0, 1);
        return object;
    };
    const int32_t e = 1000 * KSquareMetre;
    const int32_t n = 500 * KSquareMetre;
    return Testing::Zrm1SpecOfObjects({road({{0, 0}, {e, 0}}, "South Road"), road({{e, 0}, {e, n}}, "East Road"),
                                       road({{e, n}, {0, n}}, "North Road"), road({{0, n}, {0, 0}}, "West Road")},
                                      {});
}

class CompactSquareTest : public testing::Test {
protected:
    static void SetUpTestSuite() { s_file = new Testing::Zrm1File(Testing::WriteZrm1WithCompactTable(SquareSpec())); }
    static void TearDownTestSuite() {
        delete s_file;
        s_file = nullptr;
    }

    void SetUp() override {
        m_mapData = std::make_shared<CMapDataBaseArray>();
        m_mapData->push_back(Testing::OpenZrm1(s_file->bytes));
        m_router = std::make_unique<CTurnExpandedCompactRouter>(Testing::MapOverDataBases(m_mapData), m_mapData);
    }

    // The route between the points, built.
    std::unique_ptr<Route> RouteBetween(const RoutePoint& start, const RoutePoint& end,
                                        Router::LegAttachment attachment = Router::LegAttachment::NearestPoint) {
        m_router->CreateRoute(start, end, attachment, nullptr, nullptr);
        return m_router->CreateRouteObject();
    }

    // The node of the piece holding the position, in the direction given.
    uint32_t PieceNode(int32_t x, int32_t y, Router::TravelDirection direction) const {
        const uint32_t node = m_router->MatchRoutePoint(CompactPointAt(x, y), TurnExpanded::ConnectorEnd::Start).Node;
        return node + (direction == Router::TravelDirection::Forward ? 0 : 1);
    }

    static Testing::Zrm1File* s_file;
    std::shared_ptr<CMapDataBaseArray> m_mapData;
    std::unique_ptr<CTurnExpandedCompactRouter> m_router;
};

Testing::Zrm1File* CompactSquareTest::s_file = nullptr;

TEST_F(CompactSquareTest, TheTableHoldsOnePieceForEachRoad) {
    const TurnExpanded::TCompactGraph& graph = m_router->Graph();
    EXPECT_EQ(graph.NodeCount(), 8u);
    EXPECT_EQ(graph.Pieces.size(), 5u);
    EXPECT_EQ(graph.Nodes[8].FirstTurn, graph.Turns.size());
    // Each direction turns into the next road one way round and back the other.
    EXPECT_EQ(graph.Turns.size(), 8u);
    EXPECT_EQ(m_router->Type(), RouterType::TurnExpandedAStar);
}

// Both points on South Road, 200 m and 700 m from its start: the route stays
// on the piece, for the 500 m between them, and has no connector legs.
TEST_F(CompactSquareTest, AnEndFurtherAlongTheSamePieceStaysOnIt) {
    const std::unique_ptr<Route> route =
        RouteBetween(CompactPointAt(200 * KSquareMetre, 0), CompactPointAt(700 * KSquareMetre, 0));
    const std::vector<uint32_t> nodes = m_router->RouteNodes();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[1], PieceNode(500 * KSquareMetre, 0, Router::TravelDirection::Forward));
    EXPECT_NEAR(route->Distance, 500, 1);
    ASSERT_EQ(route->Segments.size(), 1u);
    EXPECT_EQ(String(route->Segments.front()->Name).ToUtf8(), "South Road");
}

// The end 500 m behind the start on the two-way road: the route leaves the
// start's direction and comes back along the other one.
TEST_F(CompactSquareTest, AnEndBehindTheStartIsReachedAlongTheOtherDirection) {
    const std::unique_ptr<Route> route =
        RouteBetween(CompactPointAt(700 * KSquareMetre, 0), CompactPointAt(200 * KSquareMetre, 0));
    const std::vector<uint32_t> nodes = m_router->RouteNodes();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[1], PieceNode(500 * KSquareMetre, 0, Router::TravelDirection::Backward));
    EXPECT_NEAR(route->Distance, 500, 1);
}

// A point 3 m beside the road joins it without a leg of its own; one 20 m away
// starts with a 20 m leg along the straight connector.
TEST_F(CompactSquareTest, OnlyConnectorsOfTenMetresOrMoreBecomeSegments) {
    const struct {
        const char* name;
        int32_t offsetMetres;
        double firstSegmentMetres;
        size_t segments;
    } cases[] = {
        {"3 m away", 3, 300, 1},
        {"20 m away", 20, 20, 2},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const std::unique_ptr<Route> route =
            RouteBetween(CompactPointAt(500 * KSquareMetre, -each.offsetMetres * KSquareMetre),
                         CompactPointAt(800 * KSquareMetre, 0));
        ASSERT_EQ(route->Segments.size(), each.segments);
        EXPECT_NEAR(route->Segments.front()->Distance, each.firstSegmentMetres, 1);
        const std::vector<Point>& path = route->Segments.front()->Path.Points();
        ASSERT_GE(path.size(), 2u);
        if (each.segments == 2) {
            EXPECT_EQ(path.front(), Point(500 * KSquareMetre, -20 * KSquareMetre));
            EXPECT_EQ(path.back(), Point(500 * KSquareMetre, 0));
        }
    }
}

// With the leg flag a point at 40 % of South Road attaches to its first point,
// and one at 60 % of North Road to that road's last point.
TEST_F(CompactSquareTest, TheLegFlagAttachesAPointToTheNearerEndOfItsPiece) {
    const std::unique_ptr<Route> route =
        RouteBetween(CompactPointAt(400 * KSquareMetre, 0), CompactPointAt(400 * KSquareMetre, 500 * KSquareMetre),
                     Router::LegAttachment::Nodes);
    const std::vector<Point>& path = route->Path.Points();
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path.front(), Point(0, 0));
    EXPECT_EQ(path.back(), Point(0, 500 * KSquareMetre));
    // Round by West Road, whole pieces only: 497 m on the map's projection.
    EXPECT_NEAR(
        route->Distance,
        m_router->Graph()
            .Pieces[m_router->MatchRoutePoint(CompactPointAt(0, 100 * KSquareMetre), TurnExpanded::ConnectorEnd::Start)
                        .Node /
                    2]
            .Length,
        1);
}

TEST_F(CompactSquareTest, MakeRouteNeedsASearchThatWasNotReset) {
    Route route(m_router->Profile(), m_mapData->front()->GetProjection());
    EXPECT_EQ(CompactCodeOf([&] { m_router->MakeRoute(route); }), Result::NoRoute);
    m_router->CreateRoute(CompactPointAt(0, 0), CompactPointAt(1000 * KSquareMetre, 500 * KSquareMetre),
                          Router::LegAttachment::NearestPoint, nullptr, nullptr);
    m_router->ResetSearch();
    EXPECT_EQ(CompactCodeOf([&] { m_router->MakeRoute(route); }), Result::NoRoute);
    EXPECT_TRUE(m_router->RouteNodes().empty());
}

TEST_F(CompactSquareTest, PointsFarFromEveryRoadAreNotMatched) {
    const RoutePoint onRoad = CompactPointAt(0, 0);
    const RoutePoint far = CompactPointAt(500 * KSquareMetre, 250 * KSquareMetre);
    EXPECT_EQ(CompactCodeOf(
                  [&] { m_router->CreateRoute(far, onRoad, Router::LegAttachment::NearestPoint, nullptr, nullptr); }),
              Result::NoRoadNearStart);
    EXPECT_EQ(CompactCodeOf(
                  [&] { m_router->CreateRoute(onRoad, far, Router::LegAttachment::NearestPoint, nullptr, nullptr); }),
              Result::NoRoadNearEnd);
}

// From the middle of South Road with a limit halfway between the costs of
// routes to 100 m and to 400 m up East Road: all of South Road, but only the
// first part of East Road.
TEST_F(CompactSquareTest, APiecePartlyWithinTheLimitGivesItsReachablePart) {
    const RoutePoint start = CompactPointAt(500 * KSquareMetre, 0);
    uint64_t near = 0;
    uint64_t far = 0;
    m_router->CreateRoute(start, CompactPointAt(1000 * KSquareMetre, 100 * KSquareMetre),
                          Router::LegAttachment::NearestPoint, &near, nullptr);
    m_router->CreateRoute(start, CompactPointAt(1000 * KSquareMetre, 400 * KSquareMetre),
                          Router::LegAttachment::NearestPoint, &far, nullptr);
    ASSERT_LT(near, far);
    Outline outline;
    m_router->RangeOutline(outline, start.Position, uint32_t((near + far) / 2));
    ASSERT_FALSE(outline.Contours().empty());
    // The outline's cells are 32 m wide and take their neighbours in.
    const Rect box = outline.BoundingBox();
    EXPECT_LE(box.minX, 0);
    EXPECT_GE(box.maxX, 1000 * KSquareMetre);
    EXPECT_GT(box.maxY, 100 * KSquareMetre);
    EXPECT_LT(box.maxY, 400 * KSquareMetre);
    // The range leaves the last search alone.
    EXPECT_FALSE(m_router->RouteNodes().empty());
}

TEST(CompactTurnExpandedRouter, AMapOfWholeProjectedUnitsIsRefused) {
    Testing::Zrm1Spec spec = SquareSpec();
    spec.pointFormat = 2;
    const Testing::Zrm1File file = Testing::WriteZrm1WithCompactTable(SquareSpec());
    spec.extraTables = {
        {uint16_t(18), Testing::Bytes(file.bytes.begin() + std::ptrdiff_t(file.tableStarts.at(18)), file.bytes.end())}};
    auto mapData = std::make_shared<CMapDataBaseArray>();
    const Testing::Bytes bytes = Testing::WriteZrm1(spec).bytes;
    mapData->push_back(Testing::OpenZrm1(bytes));
    EXPECT_EQ(CompactCodeOf([&] { CTurnExpandedCompactRouter(Testing::MapOverDataBases(mapData), mapData); }),
              Result::Unimplemented);
}

} // namespace
} // namespace ZandrivelCore
