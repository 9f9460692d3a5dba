#pragma once

#include "geometry/shapes/Outline.h"
#include "routers/astar/RoadGraph.h"
#include "routers/astar/SearchQuery.h"
#include "routing/junctions/JunctionArc.h"
#include "routing/router/Router.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ZandrivelCore {

class Route;

namespace AStar {

// The arcs of a junction as the turn analysis sees them: eight in place, the
// rest on the heap, since the search describes a junction at every node it
// expands and almost none join more than eight road pieces.
class TJunctionArcs {
public:
    // Empties the list, keeping any heap storage.
    void Clear() noexcept;
    // Appends the arc; the ninth moves all to the heap.
    void Append(const JunctionArc& arc);
    // The arcs in order.
    std::span<const JunctionArc> View() const noexcept;

private:
    std::array<JunctionArc, 8> m_inPlace{};
    size_t m_count = 0;
    std::vector<JunctionArc> m_heap;
};

// The router over a road graph built (or read from router tables) when it is
// made, searching with A* under the compiled profile and the junction
// analysis's turn costs.
class CRouter final : public Router::CRouter {
public:
    // Builds the graph for the data bases of the map (the first the main one); with the
    // stored graph allowed, a main data base with table 10 gives it, and the
    // clip rectangle, when given, bounds a graph built from roads.
    // Result::InvalidArgument without data bases, Result::General for a null
    // main data base.
    CRouter(std::shared_ptr<CMap> map, std::shared_ptr<const CMapDataBaseArray> mapData, StoredGraph stored,
            const std::optional<Rect>& clip);
    // A router over a graph that another router built, for another thread:
    // the map data are the thread's own copies of the graph's data bases, in
    // the same order. Each router searches with a query of its own, so the
    // routers of one graph may run at once. Result::InvalidArgument for a
    // list that does not match the graph's, Result::General for a null main
    // data base.
    CRouter(std::shared_ptr<const CGraph> graph, std::shared_ptr<CMap> map,
            std::shared_ptr<const CMapDataBaseArray> mapData);
    ~CRouter() override;

    // StandardAStar.
    RouterType Type() const override;
    // Searches the cheapest path; Result::NoRoadNearStart, Result::NoRoadNearEnd
    // or Result::NotConnected when there is none.
    void CreateRoute(const RoutePoint& start, const RoutePoint& end, Router::LegAttachment attachment, uint64_t* cost,
                     RouteStatistics* statistics) override;
    // Appends the last path's arcs as segments, with the roads leading to the
    // start and on from the end.
    void MakeRoute(Route& route) override;
    // The last path's points and arcs; Result::TrafficRouteNotMatched when a
    // road is of too low a class or the length is off by more than a tenth
    // (at least 50 m).
    void MatchTrafficRoute(MWritableContour& contour, std::vector<Router::TArcKey>* arcs,
                           const Router::TrafficRouteCheck* check) override;
    // Forgets the last search and removes its temporary arcs.
    void ResetSearch() override;
    // True.
    bool AcceptsAnyProfile() const override;
    // True.
    bool HasArcRegionTest() const override;
    // The route-data flag of the main data base when the router was made.
    bool UsesCrossTrafficTurnTime() const override;
    // The nearest usable arc, forward and then backward.
    std::vector<Router::TArcKey> NearestArcs(const Point& point) override;
    // The graph's road types.
    std::shared_ptr<const std::vector<Router::TExtendedRoadType>> RoadTypes() const override;
    // True when the arc (an AStar::CArc) touches the restriction's region.
    bool ArcInRegion(const void* arc, const Router::SpeedRestriction& restriction) const override;
    // The outline of the roads reachable from the start within the limit in
    // cost units, without turn costs; Result::NoRoadNearStart when no road
    // the profile may use lies near the start.
    void RangeOutline(Outline& outline, const Point& start, uint32_t limit) override;
    // Seconds and metres from every from-position to every to-position, -1
    // where there is no road or no path.
    std::vector<Router::RouteCostCell> RouteCostTable(const std::vector<Point>& from, const std::vector<Point>& to,
                                                      const LocationMatchParam& toMatch) override;
    // The graph's extent.
    Rect GraphExtent() const override;

    // The graph searched; tests read its arcs.
    const CGraph& Graph() const noexcept { return *m_graph; }
    // The graph, to share with routers for other threads.
    const std::shared_ptr<const CGraph>& SharedGraph() const noexcept { return m_graph; }
    // The search state of this router's searches; tests read the last one's.
    const CSearchQuery& Query() const noexcept { return *m_query; }
    // The nodes of the last path, start first.
    const std::vector<const CNode*>& Path() const noexcept { return m_path; }
    // The arcs of the last path, the one into its second node first.
    const std::vector<const CArc*>& PathArcs() const noexcept { return m_pathArcs; }

private:
    using TNodeState = CSearchQuery::TNodeState;

    // What a router needs once it has its graph, however it got it: the query
    // over the graph and the profile compiled for the main map.
    void PrepareSearches(const std::shared_ptr<const CMapDataBaseArray>& mapData);

    bool OfThisSearch(const CNode& node) const noexcept { return m_query->OfThisSearch(node); }
    bool Settled(const CNode& node) const noexcept;
    bool InRestrictedArea(const CNode& node) const noexcept;
    bool RestrictedFrom(const CArc& arc, const CNode& node) const;
    // True when the vehicle may use the arc unrestricted in either direction.
    bool OpenToTheVehicle(const CArc& arc) const;
    void MarkRestrictedArea(const CNode& node);
    // The cost of reaching the far node of the node's arc at the index.
    uint32_t StepCost(uint32_t index, const TArcSpan& arcs, size_t arcIndex, RestrictedRoads restricted);
    // Describes the junction at the node for the turn analysis, once for all
    // the arcs that leave it.
    void DescribeJunction(const CNode& node, const TArcSpan& arcs);
    // The turn cost of passing the node from its parent arc onto the arc at
    // the index, kept for later searches where the node's arcs are the graph's.
    uint32_t TurnCost(uint32_t index, const TArcSpan& arcs, size_t outIndex);
    // Where the kept turn costs from the node's parent arc begin, allocating
    // the node's table on first use; KNoTurnCosts where none may be kept.
    uint32_t TurnCostRow(uint32_t index, const TArcSpan& arcs);
    // Forgets the kept turn costs when the profile or the restriction lists
    // have changed.
    void PrepareTurnCosts();
    // The lower bound of the cost from the position to the end node.
    uint32_t Heuristic(float longitude, float latitude) const noexcept;
    // Nodes by index; the end node's heuristic is 0.
    void Push(uint32_t node, const CArc* parent, uint32_t cost, uint32_t heuristic);
    void DecreaseKey(uint32_t node, const CArc* parent, uint32_t cost);
    void PushEntry(uint32_t node, uint32_t key);
    // The next node to expand, null (KNoNode) when the heap runs out.
    const CNode* PopValid();
    uint32_t PopValidIndex();
    bool Step();
    void StorePath(const CNode& end);

    void PlainSearch(size_t targets);
    // The plain cost search of a reachable area from the start node: the
    // nodes settled below the limit, in the order settled.
    std::vector<uint32_t> RangeSearch(uint32_t limit);
    // The roads of the reached nodes: each one's parent arc whole, and its
    // other arcs as far as the limit reaches along them.
    Outline ReachedRoads(const std::vector<uint32_t>& reached, uint32_t limit);
    // Brings the signed copy of the graph's restriction lists up to date.
    void RefreshSignedRestrictionLists();
    const Router::TExtendedRoadType& OrientedType(const CArc& arc, const CNode& from) const;
    // Notes for every speed restriction which arcs of the graph lie in its
    // region, so that the costs of a search read no road to find out.
    void MarkRestrictionRegions();
    // True when the arc touches the restriction's region, found from its points.
    bool ArcMeetsRegion(const CArc& arc, const Router::SpeedRestriction& restriction) const;

    std::shared_ptr<const CGraph> m_graph;
    std::unique_ptr<CSearchQuery> m_query;
    Point m_endPosition;
    double m_endLongitude = 0;
    double m_endLatitude = 0;
    double m_longitudeFactor = 1;
    const CNode* m_startNode = nullptr;
    bool m_approachMade = false;
    const CNode* m_endNode = nullptr;
    std::vector<const CNode*> m_path;
    std::vector<const CArc*> m_pathArcs;
    bool m_done = false;
    uint32_t m_bestCost = 0;
    bool m_crossTrafficTurnTimes = false;
    TJunctionArcs m_junctionArcs;
    // The node m_junctionArcs describe and the index of its parent arc there.
    const CNode* m_describedNode = nullptr;
    size_t m_describedInIndex = 0;
    // The graph's lists in the turn analysis's signed form, rebuilt before a
    // search when the graph's have changed.
    TRestrictionLists m_signedLists;
    size_t m_signedListsSource = SIZE_MAX;
    // Turn costs kept across searches, per graph node the first of its
    // arcs × arcs entries (in-arc major), for the profile and lists they were
    // analysed under. A junction's costs depend only on the graph and the
    // profile, and analysing them again took a tenth of a fastest search.
    std::vector<uint32_t> m_turnCostStart;
    std::vector<uint32_t> m_turnCosts;
    int32_t m_turnCostProfile = 0;
    size_t m_turnCostLists = SIZE_MAX;
    // Which graph arcs lie in each speed restriction's region, for the
    // restrictions as they were when the last search began.
    struct TRegionMarks {
        const Router::SpeedRestriction* Restriction = nullptr;
        Rect Bounds;
        size_t Contours = 0;
        std::vector<bool> InRegion;
    };
    std::vector<TRegionMarks> m_regionMarks;
    // The node being expanded and where its kept turn costs begin.
    const CNode* m_turnRowNode = nullptr;
    uint32_t m_turnRow = 0;
};

} // namespace AStar
} // namespace ZandrivelCore
