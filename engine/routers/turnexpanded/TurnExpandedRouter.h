#pragma once

#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Point.h"
#include "mapdata/db/MapDataBaseArray.h"
#include "routing/junctions/JunctionArc.h"
#include "routing/router/Router.h"
#include "routing/router/SplitPoint.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ZandrivelCore {

class CMapDataBase;
class Outline;
struct LocationMatchParam;
class CompiledRouteProfile;
class InputStream;
class MapObject;
class Route;

namespace AStar {
class CGraph;
class CNode;
class CArc;
} // namespace AStar

namespace TurnExpanded {

// Whether the router may read the graph stored in map table 13.
enum class StoredTable {
    Ignore,
    Use,
};

// The router's log: a level, a message code, a printf format and its arguments.
using TRouterLog = std::function<void(int32_t level, int32_t code, const char* format, std::va_list arguments)>;

// The turn indices of a node: four in place, since almost every road piece
// leads into at most four others, and the rest on the heap.
class TTurnList {
public:
    size_t Size() const noexcept { return m_count; }
    uint32_t operator[](size_t index) const noexcept {
        return m_count <= m_inPlace.size() ? m_inPlace[index] : m_heap[index];
    }
    // Appends the turn index; the fifth moves all to the heap.
    void Append(uint32_t turn);
    void Clear() noexcept;

private:
    std::array<uint32_t, 4> m_inPlace{};
    size_t m_count = 0;
    std::vector<uint32_t> m_heap;
};

// One direction of travel along a piece of road: from its start, over its
// length, to where the turns leaving it begin.
class CRoadNode {
public:
    // Sets the cost (KNoPassage when the node may not be used at all), the
    // restricted flag and the whole-second time under the profile.
    void SetCost(const CompiledRouteProfile& profile, const std::vector<Router::TExtendedRoadType>& roadTypes);

    TTurnList Turns;
    // Node index + 1 for nodes of the graph; 0 for a route-point node. A piece
    // split off keeps the id of its node.
    uint32_t Id = 0;
    // Map units.
    Point Start;
    float StartLongitude = 0;
    float StartLatitude = 0;
    // Metres.
    uint32_t Length = 0;
    // Index into the router's road types: the type of this direction of travel.
    uint32_t RoadType = 0;
    CMapDataBase* DataBase = nullptr;
    uint64_t ObjectId = 0;
    // Fractional point indices into the road's contour; First <= Last in both directions.
    float FirstPoint = 0;
    float LastPoint = 0;
    uint32_t Cost = 0;
    int32_t Time = 0;
    // Usable only near the ends of a route.
    uint8_t Restricted = 0;
};

// A turn from the end of one node into the start of another.
struct TTurnArc {
    // Set on a restricted turn.
    static constexpr uint32_t KRestrictedTurn = 0x20000000;
    // The turn runs against a one-way road's direction.
    static constexpr uint32_t KAgainstOneWay = 0x4000000;

    uint32_t Flags = 0;
    uint32_t From = 0;
    uint32_t To = 0;
    uint8_t TurnClass = 0;
    // KForbiddenTurn when forbidden.
    uint32_t TurnCost = 0;
    int32_t TurnTime = 0;
};

// The search state of one node.
struct CRoadNodeLabel {
    static constexpr uint8_t KSettled = 1;
    // A target of a cost-table row.
    static constexpr uint8_t KTarget = 2;
    static constexpr uint8_t KReached = 4;

    int32_t Generation = 0;
    // The turn that reached the node; UINT32_MAX for a start.
    uint32_t Predecessor = UINT32_MAX;
    uint32_t Cost = 0;
    uint32_t Key = 0;
    uint32_t Component = 0;
    uint8_t Flags = 0;
    // 0 in the restricted area around the start, 1 on the open network, 2 in
    // the restricted area around the end.
    uint8_t AreaState = 0;
};

// Called with the fraction of a cost table done and the estimated seconds left.
using TCostTableProgress = std::function<void(double fraction, double secondsLeft)>;

// How a cost table is computed.
struct TCostTableOptions {
    // Reported on a thread of its own at most once a second; none when empty.
    TCostTableProgress progress;
    // The hardware threads to plan for; 0 asks the machine.
    unsigned hardwareThreads = 0;
};

// The rows [first, end) of a cost table that one thread computes.
struct TCostTableRows {
    size_t first = 0;
    size_t end = 0;
    bool operator==(const TCostTableRows&) const = default;
};

// The router over a turn-expanded graph: every direction of every road piece
// is a node and every allowed turn a link carrying its own cost, so that a
// turn is priced by the pair of roads it joins and banned turns and one-way
// rules are missing or forbidden links. The graph is read from map table 13
// or built from the road graph. Not thread-safe; copies share the nodes.
class CTurnExpandedRouter final : public Router::CRouter {
public:
    // The log level and message code of progress messages.
    static constexpr int32_t KLogLevel = 6;
    // How many arcs the build handles between two progress messages.
    static constexpr uint32_t KArcsPerLogMessage = 10000;
    // Room kept at the end of the node and label vectors for route points.
    static constexpr size_t KSpareNodes = 10000;

    // Reads the main data base's table 13 when allowed and present, else
    // builds the graph from the roads of the map's data bases that the filter (when
    // given) may use. Result::General without a main data base,
    // Result::UnsupportedVersion for a table of another version,
    // Result::Corrupt for a table that does not hold together.
    CTurnExpandedRouter(std::shared_ptr<CMap> map, std::shared_ptr<const CMapDataBaseArray> mapData,
                        const CompiledRouteProfile* filter, StoredTable stored, TRouterLog log);
    // A router sharing the other's nodes and road types, with copies of its
    // turns and settings and no search, for a thread of its own.
    CTurnExpandedRouter(const CTurnExpandedRouter& other);
    CTurnExpandedRouter& operator=(const CTurnExpandedRouter&) = delete;
    ~CTurnExpandedRouter() override;

    // TurnExpandedAStar.
    RouterType Type() const override;
    // Searches the cheapest path between the points; Result::NoRoadNearStart,
    // Result::NoRoadNearEnd or Result::NotConnected when there is none.
    void CreateRoute(const RoutePoint& start, const RoutePoint& end, Router::LegAttachment attachment, uint64_t* cost,
                     RouteStatistics* statistics) override;
    // Appends the last path's nodes as segments; short route-point legs are left out.
    void MakeRoute(Route& route) override;
    // The last path's points and node ids; Result::TrafficRouteNotMatched when
    // a road is of too low a class or the length is off by more than a tenth
    // (at least 50 m).
    void MatchTrafficRoute(MWritableContour& contour, std::vector<Router::TArcKey>* arcs,
                           const Router::TrafficRouteCheck* check) override;
    // Forgets the last search and removes its route-point nodes and turns.
    void ResetSearch() override;
    // True.
    bool AcceptsAnyProfile() const override;
    // True.
    bool HasArcRegionTest() const override;
    // The main data base's route-data flag, asked each time.
    bool UsesCrossTrafficTurnTime() const override;
    // The ids of the two directions of the road piece nearest the point.
    std::vector<Router::TArcKey> NearestArcs(const Point& point) override;
    // The road types the nodes refer to.
    std::shared_ptr<const std::vector<Router::TExtendedRoadType>> RoadTypes() const override;
    // True when the node whose id the arc holds touches the restriction's region.
    bool ArcInRegion(const void* arc, const Router::SpeedRestriction& restriction) const override;

    // The nodes: the graph's, then the current route points'.
    const std::vector<CRoadNode>& Nodes() const noexcept { return *m_nodes; }
    // The node vector, shared with copies.
    const std::shared_ptr<std::vector<CRoadNode>>& SharedNodes() const noexcept { return m_nodes; }
    const std::vector<TTurnArc>& Turns() const noexcept { return m_turns; }
    const std::vector<CRoadNodeLabel>& Labels() const noexcept { return m_labels; }
    // The node indices of the last path, start first.
    const std::vector<uint32_t>& RouteNodes() const noexcept { return m_routeNodes; }
    // The compiled profile the costs were last computed for; 0 before.
    int32_t CostProfileId() const noexcept { return m_costProfileId; }
    // The path of the node in increasing point order; for a route-point node
    // its start and the start of the node its first turn enters.
    // Result::Corrupt for a route-point node without turns or a point range
    // outside the road.
    Contour NodeContour(const CRoadNode& node, const MapObject* road = nullptr) const;
    // Recomputes the node and turn costs when the profile changed since they
    // were last computed.
    void RefreshCosts();

    // Travel times (whole seconds) and distances (metres) from each start to
    // each end, 2 values per cell, row by row: -1 for no route, 0 where both
    // points match one node. Points that match no road leave their row or
    // column at -1. Rows are shared among threads, each with a copy of the
    // router, at least 1250 cells a thread.
    std::vector<int32_t> CostTable(const std::vector<Point>& starts, const std::vector<Point>& ends,
                                   const LocationMatchParam& match, const TCostTableOptions& options = {});
    // The rows of each thread of a table of the size.
    static std::vector<TCostTableRows> CostTableThreads(size_t starts, size_t ends, unsigned hardwareThreads);
    // The cost table as cells.
    std::vector<Router::RouteCostCell> RouteCostTable(const std::vector<Point>& from, const std::vector<Point>& to,
                                                      const LocationMatchParam& toMatch) override;
    // The area reachable within the limit, from the graph's own nodes.
    void RangeOutline(Outline& outline, const Point& start, uint32_t limit) override;
    // True when every point's road lies in the one connected part of the
    // graph; the groups receive each point's component number (0 where a
    // point has no road).
    bool RoutePointsConnected(const std::vector<RoutePoint>& points, std::vector<int32_t>* groups) override;
    // Numbers the connected parts of the graph by size, largest 1, unless
    // done for the current profile.
    void LabelComponents();

private:
    // The nodes of a matched road: the two directions of the piece holding
    // the matched position, its path and distance and the nearest segment.
    struct TNodeMatch {
        uint32_t A = UINT32_MAX;
        uint32_t B = UINT32_MAX;
        Contour Path;
        double DistanceMetres = 0;
        int64_t Segment = 0;
        double Position = 0;
    };

    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ReadOrBuild(const CompiledRouteProfile* filter, StoredTable stored);
    bool ReadTable();
    void BuildFromGraph(const AStar::CGraph& graph);
    void AddTurnsAtNode(const AStar::CGraph& graph, const TRestrictionLists& lists, uint32_t nodeIndex,
                        const AStar::CNode& junction, const AStar::CArc& arc);
    void PrepareSearch(const RoutePoint& start, const RoutePoint& end, Router::LegAttachment attachment);
    // All costs for the profile, and those of the route points' nodes and turns.
    void BringCostsUpToDate();
    // The one-to-many search: a start, the valid top of the heap (KNoNode
    // for none), and the expansion of a popped node.
    void RangeStart(uint32_t node);
    uint32_t RangeTop();
    void RangeExpand(uint32_t node);
    void RangeSettle(uint32_t node);
    void CostTableRows(std::vector<int32_t>& values, const std::vector<uint32_t>& starts,
                       const std::vector<uint32_t>& ends, size_t firstRow, size_t endRow, std::atomic<int32_t>& done);
    uint32_t AddRoutePointNode(const RoutePoint& point, Router::LegAttachment attachment, bool isStart,
                               bool matchStreet);
    TNodeMatch FindRoadNodes(const RoutePoint& point, bool isStart, bool matchStreet) const;
    uint32_t SplitNode(uint32_t node, const Point& at);
    uint32_t AddTemporaryTurn(const TTurnArc& turn);
    void SetTurnClassFromGeometry(TTurnArc& turn) const;
    void Open(uint32_t node, uint32_t predecessor, uint32_t cost, uint8_t fromState);
    bool SearchStep();
    uint8_t NextAreaState(uint32_t node, uint32_t predecessor, uint8_t fromState) const;
    bool NodeInRegion(const CRoadNode& node, const Router::SpeedRestriction& restriction) const;
    // The route nodes with the short route-point legs left out.
    std::vector<uint32_t> UsedRouteNodes() const;
    // The node's path, turned where it runs against the node's direction of travel.
    Contour TravelPath(const CRoadNode& node, const MapObject* road) const;

    std::vector<CMapDataBase*> m_dataBases;
    std::shared_ptr<std::vector<CRoadNode>> m_nodes;
    std::vector<CRoadNodeLabel> m_labels;
    size_t m_temporaryNodes = 0;
    std::vector<TTurnArc> m_turns;
    size_t m_temporaryTurns = 0;
    std::shared_ptr<const std::vector<Router::TExtendedRoadType>> m_roadTypes;
    std::vector<std::pair<uint32_t, CRoadNode>> m_savedNodes;
    TSplitPointList m_splitPoints;
    double m_lookBackSquared = 102400.0;
    double m_targetLongitude = 0;
    double m_targetLatitude = 0;
    double m_cosineFactor = 1;
    uint32_t m_startNode = UINT32_MAX;
    uint32_t m_endNode = UINT32_MAX;
    // Label index and key, a min-heap on the key.
    std::vector<std::pair<uint32_t, uint32_t>> m_heap;
    std::vector<uint32_t> m_routeNodes;
    bool m_found = false;
    int32_t m_settledCount = 0;
    int32_t m_generation = 0;
    int32_t m_costProfileId = 0;
    int32_t m_componentProfileId = 0;
    TRouterLog m_log;
};

} // namespace TurnExpanded
} // namespace ZandrivelCore
