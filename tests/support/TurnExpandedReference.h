#pragma once

// The turn-expanded routers' reference: an edge-based Dijkstra built from the
// road graph apart from the routers' own vectors. Its nodes are the
// directions of the graph's arcs with their costs, its links the turns the
// junction analysis allows, priced by the turn class.

#include "routers/astar/ArcBearings.h"
#include "routers/astar/RoadGraph.h"
#include "routing/junctions/JunctionAnalysis.h"
#include "routing/junctions/JunctionInfo.h"
#include "routing/profiles/CompiledRouteProfile.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <queue>

namespace ZandrivelCore::Testing {

// The cheapest costs over arc directions (2k forward, 2k + 1 backward) of the
// road graph, each direction's own cost counted on entering it, with links
// for the turns the junction analysis allows, priced by their class.
class TEdgeBasedSearch {
public:
    TEdgeBasedSearch(const AStar::CGraph& graph, const CompiledRouteProfile& profile) : m_graph(graph) {
        for (const std::vector<uint32_t>& list : graph.RestrictionLists)
            m_lists.emplace_back(list.begin(), list.end());
        m_nodeCost.resize(2 * graph.Arcs.size());
        m_links.resize(m_nodeCost.size());
        for (size_t k = 0; k < graph.Arcs.size(); ++k)
            for (uint32_t side = 0; side < 2; ++side) {
                uint32_t cost = 0;
                graph.AddArcCost(cost, profile, graph.Arcs[k], side == 0, RestrictedRoads::Reject);
                m_nodeCost[2 * k + side] = cost;
                Link(profile, uint32_t(2 * k + side), side == 0 ? *graph.Arcs[k].End : *graph.Arcs[k].Start);
            }
    }

    uint32_t NodeCost(uint32_t direction) const { return m_nodeCost[direction]; }

    // The costs from the sources, each (direction, cost on reaching its end).
    std::vector<uint64_t> Costs(const std::vector<std::pair<uint32_t, uint64_t>>& sources) const {
        std::vector<uint64_t> best(m_nodeCost.size(), UINT64_MAX);
        using TEntry = std::pair<uint64_t, uint32_t>;
        std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> open;
        for (const auto& [direction, cost] : sources)
            if (cost < best[direction]) {
                best[direction] = cost;
                open.emplace(cost, direction);
            }
        while (!open.empty()) {
            const auto [cost, node] = open.top();
            open.pop();
            if (cost != best[node])
                continue;
            for (const auto& [next, turnCost] : m_links[node]) {
                if (m_nodeCost[next] == KNoPassage)
                    continue;
                const uint64_t reached = cost + turnCost + m_nodeCost[next];
                if (reached < best[next]) {
                    best[next] = reached;
                    open.emplace(reached, next);
                }
            }
        }
        return best;
    }

    // The cheapest cost from one direction to another, both directions' own
    // costs included; KNoPassage without a path.
    uint32_t Cost(uint32_t from, uint32_t to) const {
        if (m_nodeCost[from] == KNoPassage)
            return KNoPassage;
        const uint64_t cost = Costs({{from, m_nodeCost[from]}})[to];
        return cost < KNoPassage ? uint32_t(cost) : KNoPassage;
    }

private:
    void Link(const CompiledRouteProfile& profile, uint32_t from, const AStar::CNode& at) {
        const std::vector<Router::TExtendedRoadType>& types = *m_graph.RoadTypes;
        const AStar::TArcSpan arcs = m_graph.ArcsOf(at);
        std::vector<JunctionArc> described;
        std::vector<uint32_t> leaving;
        size_t in = 0;
        for (size_t i = 0; i < arcs.Size(); ++i) {
            const AStar::CArc& arc = *arcs[i];
            const auto k = uint32_t(&arc - m_graph.Arcs.data());
            const bool startsHere = arc.Start == &at;
            JunctionArc entry;
            entry.Angle = startsHere ? double(arc.StartBearing) : double(AStar::TurnedBearing(arc.EndBearing));
            entry.RoadType = types[startsHere ? arc.RoadType : types[arc.RoadType].ExtraValue];
            entry.RestrictionList = int32_t(arc.RestrictionList);
            described.push_back(entry);
            leaving.push_back(startsHere ? 2 * k : 2 * k + 1);
            if (k == from / 2)
                in = i;
        }
        for (size_t out = 0; out < described.size(); ++out) {
            if (out == in)
                continue;
            JunctionInfo info;
            AnalyseJunction(info, profile, &m_lists, described, in, out,
                            (at.Flags & AStar::CNode::KTrafficSignals) ? TrafficSignal::Present : TrafficSignal::None);
            const uint32_t turnCost = TurnCostAndTime(info.TurnClass(), profile).cost;
            if (turnCost != KForbiddenTurn)
                m_links[from].emplace_back(leaving[out], turnCost);
        }
    }

    const AStar::CGraph& m_graph;
    TRestrictionLists m_lists;
    std::vector<uint32_t> m_nodeCost;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> m_links;
};

} // namespace ZandrivelCore::Testing
