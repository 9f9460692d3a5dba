#pragma once

#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Point.h"
#include "mapdata/db/MapDataBaseArray.h"
#include "mapdata/objects/MapObjectPointer.h"
#include "routers/astar/RoadGraph.h"
#include "routing/router/SplitPoint.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ZandrivelCore {

struct RoutePoint;
class CompiledRouteProfile;

namespace AStar {

// What one search over a shared road graph writes: each node's search state,
// the heap, and the temporary nodes and arcs that connect the route points.
// The graph stays as it was built, so searches on several threads share it,
// each with a query of its own; a query is used by one thread at a time.
class CSearchQuery {
public:
    // Search flag bits of a node's state. KListChanged outlives a search: it
    // marks a graph node whose arcs the temporary arcs changed, until
    // RemoveSplits.
    static constexpr uint8_t KSettled = 1;
    static constexpr uint8_t KListChanged = 2;
    static constexpr uint8_t KRestrictedArea = 4;
    static constexpr uint8_t KTarget = 8;
    static constexpr uint8_t KTargetReached = 16;

    // A node's state. It belongs to the current search only while its
    // generation is the query's; otherwise its cost counts as 0 and its
    // flags, but for KListChanged, as clear.
    struct TNodeState {
        uint32_t Generation = 0;
        uint32_t G = 0;
        uint32_t Key = 0;
        uint8_t Flags = 0;
        const CArc* ParentArc = nullptr;
    };

    struct THeapEntry {
        uint32_t Node = 0;
        uint32_t Key = 0;
    };

    // A query of the graph reading roads from the data bases given: copies
    // of the graph's, in the same order, for a thread of their own. Without
    // data bases it reads the graph's own.
    CSearchQuery(std::shared_ptr<const CGraph> graph, std::shared_ptr<const CMapDataBaseArray> mapData);
    ~CSearchQuery();
    CSearchQuery(const CSearchQuery&) = delete;
    CSearchQuery& operator=(const CSearchQuery&) = delete;

    const CGraph& Graph() const noexcept { return *m_graph; }
    const std::shared_ptr<const CGraph>& SharedGraph() const noexcept { return m_graph; }
    // The query's copy of one of the graph's data bases; null for null.
    CMapDataBase* DataBaseOf(const CMapDataBase* graphDataBase) const noexcept;
    // The arc's points, read through the query's data bases (CArc::Geometry).
    Contour Geometry(const CArc& arc) const { return arc.Geometry(DataBaseOf(arc.DataBase)); }
    // The arc's road, read through the query's data bases.
    MapObjectPointer LoadMapObject(const CArc& arc) const { return arc.LoadMapObject(DataBaseOf(arc.DataBase)); }

    // -- Nodes and their state --

    // The graph's node or the query's own node of the index.
    const CNode& NodeAt(uint32_t index) const noexcept {
        return index < m_graphNodes ? m_graph->Nodes[index] : *m_ownNodes[index - m_graphNodes];
    }
    // The arcs of a node as this query sees them, its temporary arcs included.
    TArcSpan ArcsOf(const CNode& node) const noexcept { return ArcsOf(node.Index); }
    // ArcsOf the node of the index, without reading the node.
    TArcSpan ArcsOf(uint32_t index) const noexcept {
        if (index >= m_graphNodes)
            return TArcSpan(m_ownLists[index - m_graphNodes]);
        if (m_states[index].Flags & KListChanged)
            return ChangedList(index);
        return m_graph->ArcsOf(index);
    }
    // Start loading what expanding or reaching the node of the index reads,
    // so that several cache misses overlap.
    void PrefetchState(uint32_t index) const noexcept { __builtin_prefetch(m_states.data() + index); }
    void Prefetch(uint32_t index) const noexcept {
        PrefetchState(index);
        if (index < m_graphNodes)
            m_graph->PrefetchArcs(index);
    }
    TNodeState& State(const CNode& node) noexcept { return m_states[node.Index]; }
    const TNodeState& State(const CNode& node) const noexcept { return m_states[node.Index]; }
    TNodeState& State(uint32_t index) noexcept { return m_states[index]; }
    const TNodeState& State(uint32_t index) const noexcept { return m_states[index]; }

    // The current search: bumped by NextGeneration, which makes every state stale.
    uint32_t Generation() const noexcept { return m_generation; }
    void NextGeneration() noexcept { ++m_generation; }
    bool OfThisSearch(const CNode& node) const noexcept { return m_states[node.Index].Generation == m_generation; }
    // The search's heap of node indices by key, smallest first, with stale entries.
    std::vector<THeapEntry>& Heap() noexcept { return m_heap; }

    // -- Matching route points --

    // The arc nearest the route point that the profile may use; Result::NoRoadNearStart
    // for the start, Result::NoRoadNearEnd for any other point.
    NearestArcResult FindNearestArc(const RoutePoint& point, const CompiledRouteProfile& profile, PointRole role,
                                    bool useAddress) const;
    // A node for the route point: an end of its nearest arc, a split node, or
    // the far node of a connector. Sets approachMade when a heading approach
    // arc was added.
    const CNode* AttachRoutePoint(const RoutePoint& point, const CompiledRouteProfile& profile, AttachMode mode,
                                  PointRole role, bool* approachMade);
    // AttachRoutePoint once the nearest arc is known.
    const CNode* AttachToArc(const RoutePoint& point, const NearestArcResult& nearest,
                             const CompiledRouteProfile& profile, AttachMode mode, PointRole role, bool* approachMade);
    // Splits the arc at the point into two halves, which take its place in
    // this query; Result::InvalidArgument for an arc of fewer than two points.
    const CNode* SplitArc(const CArc& arc, const Point& splitPoint, const CompiledRouteProfile& profile);
    // Undoes every split and connector.
    void RemoveSplits(const CompiledRouteProfile& profile);
    // The temporary changes for the route points, in the order made.
    const std::vector<std::unique_ptr<CArcSplit>>& Splits() const noexcept { return m_splits; }
    // The three points around each split.
    const TSplitPointList& SplitPoints() const noexcept { return m_splitPoints; }

private:
    TArcSpan ChangedList(uint32_t index) const noexcept;
    // The node's list, copied from the graph on its first change.
    std::vector<TAdjacent>& EditableList(const CNode& node);
    // Lists the arc under its start node and, for another end node, its end node.
    void Attach(const CArc& arc);
    void Detach(const CArc& arc);
    std::unique_ptr<CNode> NewNode(const Point& position);
    const CNode* AddConnector(const RoutePoint& point, const NearestArcResult& nearest, const CNode* node,
                              const Point& roadPoint, PointRole role, bool approach);

    std::shared_ptr<const CGraph> m_graph;
    std::shared_ptr<const CMapDataBaseArray> m_mapData;
    // The query's data bases, one for each of the graph's.
    std::vector<CMapDataBase*> m_dataBases;
    uint32_t m_graphNodes = 0;
    uint32_t m_generation = 0;
    // One for each graph node and then each own node.
    std::vector<TNodeState> m_states;
    std::vector<THeapEntry> m_heap;
    std::vector<std::unique_ptr<CArcSplit>> m_splits;
    TSplitPointList m_splitPoints;
    // The split and connector nodes and their lists, numbered on from the graph's nodes.
    std::vector<const CNode*> m_ownNodes;
    std::vector<std::vector<TAdjacent>> m_ownLists;
    // The lists of the graph nodes marked KListChanged.
    std::vector<std::pair<uint32_t, std::vector<TAdjacent>>> m_changedLists;
};

} // namespace AStar
} // namespace ZandrivelCore
