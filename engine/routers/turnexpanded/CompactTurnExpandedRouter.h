#pragma once

#include "geometry/shapes/Point.h"
#include "routers/turnexpanded/CompactGraph.h"
#include "routing/router/Router.h"
#include "routing/router/SplitPoint.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class Contour;
class Outline;
class CMapDataBase;
struct JunctionInfo;

namespace TurnExpanded {

// Where a route point meets a road piece.
struct TPieceMatch {
    // The forward node 2k of the piece.
    uint32_t Node = 0;
    // Map units.
    double NearestX = 0;
    double NearestY = 0;
    // Metres from the point to the nearest position.
    double Distance = 0;
    // Degrees between the point's heading and the road: 90 from 10 m away, -1 without a heading.
    double Angle = -1;
    // Degrees: from the point to the road (10 m or more away), or of the heading.
    double Bearing = 0;
    // Degrees: the road's direction at the nearest position.
    double RoadBearing = 0;
    // How far along the piece's length the nearest position lies, 0 to 1.
    double Fraction = 0;
    // The nearest position as a fractional index into the piece's points.
    double PointIndex = 0;
    // The point lies left of the road in its stored direction.
    uint8_t Side = 0;
};

// Which end of a route a connector joins.
enum class ConnectorEnd {
    Start,
    End,
};

// The router over the compact turn-expanded graph of map table 18: its nodes
// are the two directions of whole "_route" objects and never change, route
// points join through a start and an end connector and fractional costs on
// their pieces, so that every search keeps all its state in a context of its
// own. Not thread-safe.
class CTurnExpandedCompactRouter final : public Router::CRouter {
public:
    // Reads table 18 of the main data base. Result::Unimplemented without it
    // or for a map of the legacy point format; the table's own errors as
    // ReadCompactGraph gives them.
    CTurnExpandedCompactRouter(std::shared_ptr<CMap> map, std::shared_ptr<const CMapDataBaseArray> mapData);
    ~CTurnExpandedCompactRouter() override;

    // TurnExpandedAStar.
    RouterType Type() const override;
    // Searches the cheapest path between the points with a new context;
    // Result::NoRoadNearStart, Result::NoRoadNearEnd or Result::NotConnected
    // when there is none.
    void CreateRoute(const RoutePoint& start, const RoutePoint& end, Router::LegAttachment attachment, uint64_t* cost,
                     RouteStatistics* statistics) override;
    // Appends the last path's nodes as segments; Result::NoRoute without a search.
    void MakeRoute(Route& route) override;
    // The last path's points and node indices; Result::NoRoute without a
    // search, Result::TrafficRouteNotMatched as the check finds.
    void MatchTrafficRoute(MWritableContour& contour, std::vector<Router::TArcKey>* arcs,
                           const Router::TrafficRouteCheck* check) override;
    // Forgets the last search.
    void ResetSearch() override;
    // True.
    bool AcceptsAnyProfile() const override;
    // True.
    bool HasArcRegionTest() const override;
    // The main data base's route-data flag as read at construction.
    bool UsesCrossTrafficTurnTime() const override;
    // The two nodes of the piece nearest the point, forward first.
    std::vector<Router::TArcKey> NearestArcs(const Point& point) override;
    // The road types of the table.
    std::shared_ptr<const std::vector<Router::TExtendedRoadType>> RoadTypes() const override;
    // True when the piece of the node (the arc is a node index) touches the
    // restriction's region.
    bool ArcInRegion(const void* arc, const Router::SpeedRestriction& restriction) const override;
    // The area reachable from the start within the limit, searched over the
    // compact graph with a context of its own.
    void RangeOutline(Outline& outline, const Point& start, uint32_t limit) override;

    const TCompactGraph& Graph() const noexcept { return m_graph; }
    // The graph nodes of the last path, connectors included, start first;
    // empty without a search.
    std::vector<uint32_t> RouteNodes() const;
    // The match of a point to its nearest usable piece; Result::NoRoadNearStart
    // or Result::NoRoadNearEnd as the end says, Result::Corrupt for a found
    // object without a piece.
    TPieceMatch MatchRoutePoint(const RoutePoint& point, ConnectorEnd end) const;
    // The junction of a connector with the matched piece travelled in the
    // direction, its turn cost set under the profile: a plain road meeting the
    // piece at the point's angle, or at a right angle from 10 m away.
    JunctionInfo ConnectorJunction(const TPieceMatch& match, ConnectorEnd end, Router::TravelDirection direction) const;

private:
    struct TSearchContext;

    void PrepareSearch(TSearchContext& context, const RoutePoint& start, const RoutePoint& end,
                       Router::LegAttachment attachment) const;
    bool SearchStep(TSearchContext& context) const;
    void Relax(TSearchContext& context, uint32_t from, uint32_t base, const TCompactTurn& turn) const;
    void Push(TSearchContext& context, uint32_t node, uint32_t predecessor, uint32_t cost) const;
    void MarkRestrictedArea(TSearchContext& context, uint32_t node) const;
    bool NodeRestricted(uint32_t node) const;
    uint32_t NodeLength(const TSearchContext& context, uint32_t node) const;
    uint32_t NodeCost(const TSearchContext& context, uint32_t node) const;
    void StartFromConnector(TSearchContext& context) const;
    Contour NodePath(const TSearchContext& context, uint32_t node, TSplitPointList* splits) const;
    void CollectRange(TSearchContext& context, uint32_t node, uint32_t startCost, uint32_t nodeCost) const;
    const Router::TExtendedRoadType& ConnectorRoadType() const noexcept { return m_connectorType; }

    CMapDataBase* m_main = nullptr;
    TCompactGraph m_graph;
    Router::TExtendedRoadType m_connectorType;
    std::unique_ptr<TSearchContext> m_context;
    bool m_crossTraffic = false;
};

} // namespace TurnExpanded
} // namespace ZandrivelCore
