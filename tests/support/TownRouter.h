#pragma once

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RouteProfile.h"
#include "mapdata/routes/Turn.h"
#include "routing/junctions/JunctionDiscovery.h"
#include "routing/junctions/JunctionInfo.h"
#include "routing/route/RouteAssembly.h"
#include "routing/router/Router.h"
#include "support/RoutingMapSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace ZandrivelCore::Testing {

// A data base in front of another that counts the calls of its road loader.
class TCountingDataBase final : public CMapDataBase {
public:
    explicit TCountingDataBase(std::shared_ptr<CMapDataBase> inner) : m_inner(std::move(inner)) { CopyFrom(*m_inner); }

    void LoadRoads(MapObjectCallback callback, const Rect& mapRect, std::shared_ptr<StackAllocatorBase> queryData,
                   uint32_t routeTypes) override {
        ++roadLoads;
        m_inner->LoadRoads(std::move(callback), mapRect, std::move(queryData), routeTypes);
    }
    std::unique_ptr<CMapDataContext> CreateContext() override { return m_inner->CreateContext(); }
    MapObjectPointer LoadObjectById(uint64_t identifier) override { return m_inner->LoadObjectById(identifier); }

    int roadLoads = 0;

private:
    std::shared_ptr<CMapDataBase> m_inner;
};

// The stretch of a road of the data base between two of its points, in
// travel order, with the road; the road whose two points lie closest
// together along it wins. Result::NotFound when no road has both.
struct TRoadPiece {
    OnCurveContour path;
    MapObjectPointer road;
    bool againstStoredDirection = false;
};

inline TRoadPiece RoadPiece(CMapDataBase& dataBase, const Point& from, const Point& to) {
    TRoadPiece best;
    size_t bestSpan = SIZE_MAX;
    dataBase.LoadRoads(
        [&](MapObjectPointer road) {
            const ContourView contour = road->Contour(0);
            const size_t count = contour.PointCount();
            for (size_t i = 0; i < count; ++i) {
                for (size_t j = 0; j < count; ++j) {
                    const OutlinePoint a = contour.Point(i);
                    const OutlinePoint b = contour.Point(j);
                    if (i == j || a.x != from.x || a.y != from.y || b.x != to.x || b.y != to.y)
                        continue;
                    const size_t span = i < j ? j - i : i - j;
                    if (span >= bestSpan)
                        continue;
                    bestSpan = span;
                    best.path = OnCurveContour();
                    for (size_t k = i;; k = i < j ? k + 1 : k - 1) {
                        best.path.Points().push_back(Point(contour.Point(k)));
                        if (k == j)
                            break;
                    }
                    best.againstStoredDirection = j < i;
                    uint32_t error = 0;
                    best.road = road->CopyToBasicObject(error);
                }
            }
            return true;
        },
        Rect(Rect::Lowest, Rect::Lowest, Rect::Highest, Rect::Highest), nullptr, KAllRouteTypes);
    if (!best.road)
        throw Result(Result::NotFound);
    return best;
}

// A router over the synthetic town that walks a given node sequence as a
// router's MakeRoute does: junction discovery at each node, then the arc
// appended to the route. Searching is not its business.
class TTownRouter final : public Router::CRouter {
public:
    explicit TTownRouter(std::shared_ptr<const CMapDataBaseArray> mapData,
                         RouteProfileType profile = RouteProfileType::Car)
        : CRouter(Testing::MapOverDataBases(mapData), mapData) {
        Profile() = RouteProfile(profile);
        CompileProfile();
    }

    // The nodes MakeRoute walks, map units.
    std::vector<Point> nodes;
    // The leg number of the arcs.
    int32_t section = 0;
    // Cut points given to junction discovery.
    TSplitPointList splitPoints;
    // The junction record of each node between two arcs, in order.
    std::vector<JunctionInfo> junctions;

    RouterType Type() const override { return RouterType::StandardAStar; }
    void CreateRoute(const RoutePoint&, const RoutePoint&, Router::LegAttachment, uint64_t*,
                     RouteStatistics*) override {
        throw Result(Result::Unimplemented);
    }
    void MakeRoute(Route& route) override {
        junctions.clear();
        std::vector<TRoadPiece> pieces;
        for (size_t i = 0; i + 1 < nodes.size(); ++i)
            pieces.push_back(RoadPiece(*MainDataBase(), nodes[i], nodes[i + 1]));
        for (size_t i = 0; i < pieces.size(); ++i) {
            Turn turn;
            JunctionInfo info;
            TJunctionTurnOptions options;
            options.splitPoints = splitPoints.empty() ? nullptr : &splitPoints;
            AnalyseJunctionTurn(*this, turn, info, nodes[i], i > 0 ? &pieces[i - 1].path : nullptr, pieces[i].path,
                                options);
            if (i > 0)
                junctions.push_back(info);
            AddSegmentToRoute(route, info, ArcOf(pieces[i], turn));
        }
    }
    void MatchTrafficRoute(MWritableContour&, std::vector<Router::TArcKey>*,
                           const Router::TrafficRouteCheck*) override {
        throw Result(Result::Unimplemented);
    }
    void ResetSearch() override {}
    bool AcceptsAnyProfile() const override { return true; }
    bool HasArcRegionTest() const override { return false; }
    bool UsesCrossTrafficTurnTime() const override { return true; }

private:
    TArcSegment ArcOf(const TRoadPiece& piece, const Turn& turn) const {
        TArcSegment arc;
        arc.JunctionName = turn.JunctionName;
        arc.JunctionRef = turn.JunctionRef;
        arc.Path = &piece.path;
        arc.Name = String(piece.road->Label());
        arc.Ref = String(piece.road->StringAttribute(String("ref")));
        arc.Destination = String(piece.road->StringAttribute(String("_d")));
        arc.FeatureInfo = piece.road->GetFeatureInfo()
                              .Reversed(piece.againstStoredDirection ? Reversal::Flip : Reversal::Keep)
                              .Word();
        // Map units are 1/32 m at the town's place; 36 km/h is 10 m/s.
        arc.Distance = piece.path.Length() / 32;
        arc.TravelTime = arc.Distance / 10;
        arc.Section = section;
        return arc;
    }
};

} // namespace ZandrivelCore::Testing
