// Reachable areas on the Goteborg sample map: the A* router's own against a
// plain Dijkstra search of the test's over the same arcs, and the base
// operation of a router kind that takes only stored profiles, through the
// route manager, against the A* router's.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Outline.h"
#include "routers/astar/AStarRouter.h"
#include "routers/manager/RouteManager.h"
#include "routers/manager/RouterFactory.h"
#include "routing/range/RangeOutline.h"
#include "support/RangeOutlineArea.h"
#include "support/RoadGraphSearch.h"
#include "support/RoutingMapSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::TRangeArea;

// The Göta älv's course through the sample map (longitude, latitude), from
// the mouth under Älvsborgsbron upstream past Lindholmen, Götaälvbron and
// Tingstadstunneln to the map's northern edge, read off the ends of the
// map's bridges: close enough to tell the two banks apart.
constexpr double KGotaAlvDegrees[][2] = {
    {11.860, 57.686}, {11.901, 57.691}, {11.920, 57.698}, {11.940, 57.703}, {11.955, 57.707}, {11.965, 57.711},
    {11.968, 57.713}, {11.980, 57.718}, {11.987, 57.721}, {11.993, 57.728}, {12.000, 57.745}, {12.010, 57.762},
};

// Which side of the river a point (map units) lies on: the side of the
// nearest piece of its course.
class TGotaAlvBanks {
public:
    explicit TGotaAlvBanks(const Projection& projection) {
        for (const auto& degrees : KGotaAlvDegrees)
            m_course.push_back(projection.DegreesToMapUnits({degrees[0], degrees[1]}));
    }
    int Side(const Point& point) const {
        double nearest = 1e300;
        int side = 0;
        for (size_t i = 0; i + 1 < m_course.size(); ++i) {
            const Point2<double> a = m_course[i];
            const double dx = m_course[i + 1].x - a.x;
            const double dy = m_course[i + 1].y - a.y;
            const double along =
                std::clamp(((point.x - a.x) * dx + (point.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            const double distance = std::hypot(a.x + along * dx - point.x, a.y + along * dy - point.y);
            if (distance < nearest) {
                nearest = distance;
                side = dx * (point.y - a.y) - dy * (point.x - a.x) > 0 ? 1 : -1;
            }
        }
        return side;
    }

private:
    std::vector<Point2<double>> m_course;
};

class RangeGoteborg : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_mapData = new std::shared_ptr<CMapDataBaseArray>(std::make_shared<CMapDataBaseArray>());
        (*s_mapData)
            ->push_back(std::make_shared<CType1MapDataBase>(
                InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(ZC_SAMPLE_MAP), nullptr)));
        s_router = new std::unique_ptr<AStar::CRouter>(std::make_unique<AStar::CRouter>(
            Testing::MapOverDataBases(*s_mapData), *s_mapData, AStar::StoredGraph::Use, std::nullopt));
    }
    static void TearDownTestSuite() {
        delete s_router;
        delete s_mapData;
    }

    // Seeded starts in the largest strongly connected part of the car graph.
    static std::vector<const AStar::CNode*> Starts(size_t count) {
        const AStar::CRouter& router = **s_router;
        const std::vector<const AStar::CNode*> part =
            Testing::LargestStronglyConnectedPart(router.Graph(), router.Compiled());
        std::mt19937 random(59);
        std::uniform_int_distribution<size_t> pick(0, part.size() - 1);
        std::vector<const AStar::CNode*> starts;
        for (size_t i = 0; i < count; ++i)
            starts.push_back(part[pick(random)]);
        return starts;
    }

    // The node of the car graph's largest strongly connected part nearest to
    // the position in degrees.
    static const AStar::CNode* StartNear(const Point2<double>& degrees) {
        const AStar::CRouter& router = **s_router;
        const Point2<double> at = (*s_mapData)->front()->GetProjection()->DegreesToMapUnits(degrees);
        const std::vector<const AStar::CNode*> part =
            Testing::LargestStronglyConnectedPart(router.Graph(), router.Compiled());
        return *std::min_element(part.begin(), part.end(), [&](const AStar::CNode* a, const AStar::CNode* b) {
            return std::hypot(a->Position.x - at.x, a->Position.y - at.y) <
                   std::hypot(b->Position.x - at.x, b->Position.y - at.y);
        });
    }

    // Checks the outline from the start against the Dijkstra costs under the
    // same profile and limit (cost units); the far nodes checked, when asked.
    static void ExpectOutlineMatchesCosts(const Outline& outline, const AStar::CNode* start, uint32_t limit,
                                          const CompiledRouteProfile& profile, size_t leastOutside,
                                          std::vector<Point>* farNodes = nullptr) {
        const AStar::CGraph& graph = (*s_router)->Graph();
        std::vector<uint32_t> cost;
        Testing::RangeCosts(graph, profile, start, KNoPassage, cost);
        const TRangeArea area(outline);
        ASSERT_FALSE(area.Empty());
        const double cell = area.cellSize;
        // The cells of everything reached within the limit, with the arcs leaving it whole.
        Testing::TReachedCells reached(cell);
        for (const AStar::CArc& arc : graph.Arcs) {
            const size_t a = Testing::NodeIndex(graph, arc.Start);
            const size_t b = Testing::NodeIndex(graph, arc.End);
            if (cost[a] >= limit && cost[b] >= limit)
                continue;
            const Contour geometry = arc.Geometry();
            for (const OutlinePoint& point : geometry.Points())
                reached.Mark(point.x, point.y);
        }
        size_t inside = 0;
        size_t outside = 0;
        for (size_t i = 0; i < graph.Nodes.size(); ++i) {
            const Point position = graph.Nodes[i].Position;
            switch (Testing::ExpectRangeNodeHolds(area, reached, i, position, cost[i], KNoPassage, limit)) {
                case Testing::TRangeNodeCheck::Inside:
                    ++inside;
                    break;
                case Testing::TRangeNodeCheck::Outside:
                    ++outside;
                    if (farNodes)
                        farNodes->push_back(position);
                    break;
                case Testing::TRangeNodeCheck::Unchecked:
                    break;
            }
        }
        EXPECT_GT(inside, 50u);
        EXPECT_GE(outside, leastOutside);
    }

public:
    // A seeded start and the check of an outline from it against the plain
    // search under the car profile with the range rules of the limit's kind.
    struct TRangeCheck {
        const AStar::CNode* start;
        std::function<void(const Outline&, uint32_t, RangeLimit)> expect;
    };
    static TRangeCheck Check();

protected:
    static std::shared_ptr<CMapDataBaseArray>* s_mapData;
    static std::unique_ptr<AStar::CRouter>* s_router;
};

std::shared_ptr<CMapDataBaseArray>* RangeGoteborg::s_mapData = nullptr;
std::unique_ptr<AStar::CRouter>* RangeGoteborg::s_router = nullptr;

RouteProfile RangeProfile(RouteProfileType type, RangeLimit kind) {
    RouteProfile profile(type);
    if (kind == RangeLimit::Time) {
        profile.Bonus.fill(0);
        profile.GradientBonus.fill(0);
        profile.Shortest = false;
    } else {
        profile.Shortest = true;
    }
    return profile;
}

RangeGoteborg::TRangeCheck RangeGoteborg::Check() {
    const AStar::CNode* start = Starts(1).front();
    return {start, [start](const Outline& outline, uint32_t costLimit, RangeLimit kind) {
                AStar::CRouter& reference = **s_router;
                reference.Profile() = RangeProfile(RouteProfileType::Car, kind);
                reference.CompileProfile();
                ExpectOutlineMatchesCosts(outline, start, costLimit, reference.Compiled(),
                                          kind == RangeLimit::Distance ? 50 : 0);
            }};
}

TEST_F(RangeGoteborg, AStarOutlineHoldsWhatAPlainSearchReaches) {
    // A service road on the Lindholmen quay, on the north bank of the Göta
    // älv. A car crosses over Götaälvbron or Älvsborgsbron, so the nodes it
    // does not reach in fifteen minutes lie at the far edge of the south bank.
    const AStar::CNode* northBank = StartNear({11.9362, 57.7032});
    const AStar::CNode* seeded = Starts(1).front();
    struct TCase {
        const char* name;
        const AStar::CNode* start;
        RouteProfileType type;
        RangeLimit kind;
        uint32_t limit;
        // A car reaches most of the sample map in ten minutes: what it does
        // not reach in fifteen lies at the map's edges.
        size_t leastOutside;
        // Far nodes that must lie across the Göta älv from the start.
        size_t leastAcrossTheRiver;
    };
    const TCase cases[] = {
        {"car 600 s from the north bank", northBank, RouteProfileType::Car, RangeLimit::Time, 600 * KCostUnitsPerSecond,
         1, 1},
        {"car 1200 s", seeded, RouteProfileType::Car, RangeLimit::Time, 1200 * KCostUnitsPerSecond, 0, 0},
        {"walk 2 km", seeded, RouteProfileType::Walk, RangeLimit::Distance, 2000, 50, 0},
    };
    const TGotaAlvBanks banks(*(*s_mapData)->front()->GetProjection());
    AStar::CRouter& router = **s_router;
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        SCOPED_TRACE(testing::Message() << "from " << row.start->Position.x << "," << row.start->Position.y);
        router.Profile() = RangeProfile(row.type, row.kind);
        router.CompileProfile();
        Outline outline;
        router.RangeOutline(outline, row.start->Position, row.limit);
        std::vector<Point> farNodes;
        ExpectOutlineMatchesCosts(outline, row.start, row.limit, router.Compiled(), row.leastOutside, &farNodes);
        const int startSide = banks.Side(row.start->Position);
        EXPECT_GE(size_t(std::count_if(farNodes.begin(), farNodes.end(),
                                       [&](const Point& node) { return banks.Side(node) != startSide; })),
                  row.leastAcrossTheRiver);
    }
}

// A router kind with stored profiles only (a fastest and a shortest car
// profile) and no graph of its own, so that reachable areas come from the
// base's range router.
class TStoredProfileRangeRouter final : public Router::CRouter {
public:
    explicit TStoredProfileRangeRouter(std::shared_ptr<CMap> map) : CRouter(map, map->MapDataBaseArray()) {
        m_stored[1].Shortest = true;
    }
    RouterType Type() const override { return RouterType::StandardContractionHierarchy; }
    void CreateRoute(const RoutePoint&, const RoutePoint&, Router::LegAttachment, uint64_t*,
                     RouteStatistics*) override {
        throw Result(Result::Unimplemented);
    }
    void MakeRoute(Route&) override {}
    void MatchTrafficRoute(MWritableContour&, std::vector<Router::TArcKey>*,
                           const Router::TrafficRouteCheck*) override {
        throw Result(Result::Unimplemented);
    }
    void ResetSearch() override {}
    bool AcceptsAnyProfile() const override { return false; }
    bool HasArcRegionTest() const override { return false; }
    bool UsesCrossTrafficTurnTime() const override { return true; }
    size_t BuiltInProfileCount() const override { return m_stored.size(); }
    const RouteProfile* BuiltInProfile(size_t index) const override {
        return index < m_stored.size() ? &m_stored[index] : nullptr;
    }
    void SetBuiltInProfile(int32_t index) override {
        if (index < 0 || size_t(index) >= m_stored.size())
            throw Result(Result::NotFound);
        m_index = index;
        Profile() = m_stored[size_t(index)];
        CompileProfile();
    }
    int32_t BuiltInProfileIndex() const override { return m_index; }

    // The range router and the area it was made for.
    const Router::CRouter* RangeRouterInUse() { return RangeRouter().get(); }
    Rect RangeAreaInUse() const { return RangeArea(); }

private:
    std::vector<RouteProfile> m_stored{RouteProfile(RouteProfileType::Car), RouteProfile(RouteProfileType::Car)};
    int32_t m_index = 0;
};

// The stored shortest profile must not turn a time into metres, nor the
// stored fastest one a distance into cost units: the range router reads the
// limit under the stored profile in use with the range rules applied.
TEST_F(RangeGoteborg, StoredProfileRouterCoversWhatTheAStarRouterReaches) {
    TStoredProfileRangeRouter* made = nullptr;
    CRouteManager manager(Testing::MapOverDataBases(*s_mapData), RouterType::Default,
                          [&](const RouteDataSelection&, const std::shared_ptr<ZandrivelCore::CMap>& data) {
                              auto router = std::make_unique<TStoredProfileRangeRouter>(data);
                              made = router.get();
                              return std::unique_ptr<Router::CRouter>(std::move(router));
                          });
    struct TCase {
        const char* name;
        int32_t storedIndex;
        RangeLimit kind;
        double limit;
        uint32_t costLimit;
    };
    const TCase cases[] = {
        {"600 s on the stored shortest profile", 1, RangeLimit::Time, 600, 600 * KCostUnitsPerSecond},
        {"1000 m on the stored fastest profile", 0, RangeLimit::Distance, 1000, 1000},
    };
    AStar::CRouter& reference = **s_router;
    const AStar::CNode* start = Starts(1).front();
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        Outline outline;
        manager.RangeOutline(outline, RouteProfile(RouteProfileType::Walk), row.storedIndex, start->Position, row.limit,
                             row.kind);
        ASSERT_NE(made, nullptr);
        // Built from roads, within the square around the start.
        const auto* rangeRouter = dynamic_cast<const AStar::CRouter*>(made->RangeRouterInUse());
        ASSERT_NE(rangeRouter, nullptr);
        const Rect square = made->RangeAreaInUse();
        const Rect extent = rangeRouter->GraphExtent();
        EXPECT_NE(extent, Rect(0, 0, 0, 0));
        // The stored profile in use, under the range rules: costs in time for
        // a time, in metres for a distance, whatever the stored flag says.
        EXPECT_EQ(rangeRouter->Compiled().Mode,
                  row.kind == RangeLimit::Time ? RouteCostMode::Fastest : RouteCostMode::Shortest);
        EXPECT_TRUE(extent.minX >= square.minX && extent.minY >= square.minY && extent.maxX <= square.maxX &&
                    extent.maxY <= square.maxY);
        reference.Profile() = RangeProfile(RouteProfileType::Car, row.kind);
        reference.CompileProfile();
        ExpectOutlineMatchesCosts(outline, start, row.costLimit, reference.Compiled(),
                                  row.kind == RangeLimit::Distance ? 50 : 0);
    }
}

// The contraction-hierarchy router of the Göteborg hierarchy map, made by the
// factory, gives reachable areas under each of its stored profiles (a fastest
// and a shortest car profile) through the base operation, over the same roads
// as the sample map.
void ExpectHierarchyMapRanges(RangeGoteborg::TRangeCheck check, RangeLimit kind, double limit, uint32_t costLimit,
                              std::initializer_list<int32_t> storedIndexes) {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(std::make_shared<CType1MapDataBase>(
        InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(ZC_HIERARCHY_MAP), nullptr)));
    CRouteManager manager(Testing::MapOverDataBases(mapData), RouterType::StandardContractionHierarchy, MakeRouter);
    for (int32_t storedIndex : storedIndexes) {
        SCOPED_TRACE(testing::Message() << "stored profile " << storedIndex);
        Outline outline;
        manager.RangeOutline(outline, RouteProfile(RouteProfileType::Walk), storedIndex, check.start->Position, limit,
                             kind);
        EXPECT_EQ(manager.ActualType(), RouterType::StandardContractionHierarchy);
        check.expect(outline, costLimit, kind);
    }
}

// A whole-map outline takes seconds, so each stored profile has a test of its own.
TEST_F(RangeGoteborg, HierarchyMapFastestProfileCoversWhatThePlainSearchReachesIn600Seconds) {
    ExpectHierarchyMapRanges(Check(), RangeLimit::Time, 600, 600 * KCostUnitsPerSecond, {0});
}

TEST_F(RangeGoteborg, HierarchyMapShortestProfileCoversWhatThePlainSearchReachesIn600Seconds) {
    ExpectHierarchyMapRanges(Check(), RangeLimit::Time, 600, 600 * KCostUnitsPerSecond, {1});
}

TEST_F(RangeGoteborg, HierarchyMapRouterCoversWhatThePlainSearchReachesIn1000Metres) {
    ExpectHierarchyMapRanges(Check(), RangeLimit::Distance, 1000, 1000, {0, 1});
}

// The range router is kept while a request's square fits in its area.
TEST_F(RangeGoteborg, RangeRouterIsReusedWhileTheSquareFits) {
    TStoredProfileRangeRouter router(Testing::MapOverDataBases(*s_mapData));
    int builds = 0;
    router.SetRangeRouterMaker(
        [&](const std::shared_ptr<CMap>& map, const std::shared_ptr<const CMapDataBaseArray>& data, const Rect& area) {
            ++builds;
            return MakeRangeRouter(map, data, area);
        });
    RouteProfile profile(RouteProfileType::Car);
    profile.Bonus.fill(0);
    profile.GradientBonus.fill(0);
    router.SetRangeProfile(profile);
    const Point start = Starts(1).front()->Position;
    struct TCase {
        const char* name;
        Point start;
        uint32_t limit;
        int builds;
    };
    const uint32_t limit = 60 * KCostUnitsPerSecond;
    const TCase cases[] = {
        {"first request", start, limit, 1},
        {"10 m away, same limit", Point{start.x + 320, start.y}, limit, 1},
        {"twice the limit", start, 2 * limit, 2},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        Outline outline;
        router.RangeOutline(outline, row.start, row.limit);
        EXPECT_GE(outline.ContourCount(), 1u);
        EXPECT_EQ(builds, row.builds);
    }
}

} // namespace
} // namespace ZandrivelCore
