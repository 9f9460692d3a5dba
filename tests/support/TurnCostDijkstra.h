#pragma once

// The fastest-route reference of the routers: a Dijkstra search whose labels
// are arcs rather than nodes. A label is the arrival at a node by one arc, so
// the turn cost of leaving a junction, which depends on the way in, is
// settled for every way in of its own; the search finds the cheapest path
// under the junction costs even where it passes a node twice or reaches it
// by a dearer arc first. Its costs are the router's: each arc's cost under
// the compiled profile (AddArcCost) and, at a node of more than two arcs, the
// junction analysis's turn cost of the passage (AnalyseJunction), a ban
// making the passage unusable; in shortest mode a junction adds only its bans.
// No path turns straight back along the arc it arrived by.

#include "routers/astar/RoadGraph.h"
#include "routing/junctions/JunctionAnalysis.h"
#include "routing/junctions/JunctionInfo.h"
#include "routing/profiles/CompiledRouteProfile.h"
#include "support/RoadGraphSearch.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ZandrivelCore::Testing {

// The search over a graph's own nodes and arcs (not the temporary arcs of
// route points) under a profile, restricted roads closed.
class TTurnCostDijkstra {
public:
    TTurnCostDijkstra(const AStar::CGraph& graph, const CompiledRouteProfile& profile)
        : m_graph(graph), m_profile(profile) {
        for (const std::vector<uint32_t>& list : graph.RestrictionLists)
            m_lists.emplace_back(list.begin(), list.end());
    }

    // The cheapest cost from the start node to the end node; KNoPassage when
    // there is no path.
    uint32_t Cost(const AStar::CNode* start, const AStar::CNode* end) {
        const auto startLabel = uint32_t(2 * m_graph.Arcs.size());
        const uint32_t endLabel = startLabel + 1;
        m_path.clear();
        const uint32_t cost =
            m_search.Search(endLabel + 1, startLabel, endLabel, [&](uint32_t label, uint32_t, auto&& relax) {
                const AStar::CArc* in = label == startLabel ? nullptr : &m_graph.Arcs[label / 2];
                const AStar::CNode* at = in ? NodeOf(label) : start;
                if (at == end)
                    relax(endLabel, KNoArc, 0);
                const AStar::TArcSpan arcs = m_graph.ArcsOf(*at);
                for (size_t i = 0; i < arcs.Size(); ++i) {
                    const AStar::CArc* out = arcs[i];
                    if (out == in)
                        continue;
                    const auto index = uint32_t(out - m_graph.Arcs.data());
                    relax(2 * index + (out->Start == at ? 0u : 1u), index, StepCost(*at, in, *out));
                }
            });
        for (uint32_t label : m_search.PathNodes())
            if (label < startLabel)
                m_path.push_back(&m_graph.Arcs[label / 2]);
        return cost;
    }

    // The arcs of the last path found, first arc first.
    const std::vector<const AStar::CArc*>& PathArcs() const noexcept { return m_path; }

    // The cost of the path from the start node along the arcs, each leaving
    // the node the one before reached; KNoPassage when a step is unusable.
    uint32_t PathCost(const AStar::CNode* start, const std::vector<const AStar::CArc*>& arcs) {
        uint64_t cost = 0;
        const AStar::CNode* at = start;
        const AStar::CArc* in = nullptr;
        for (const AStar::CArc* out : arcs) {
            const uint32_t step = StepCost(*at, in, *out);
            if (step == KNoPassage)
                return KNoPassage;
            cost += step;
            if (cost >= KNoPassage)
                return KNoPassage;
            at = FarNode(*out, at);
            in = out;
        }
        return uint32_t(cost);
    }

    // The cost of leaving the node along the arc, having arrived by the arc
    // in (null at the start of a path): the arc's cost and the turn's.
    uint32_t StepCost(const AStar::CNode& at, const AStar::CArc* in, const AStar::CArc& out) {
        uint32_t cost = 0;
        m_graph.AddArcCost(cost, m_profile, out, &at, RestrictedRoads::Reject);
        if (cost == KNoPassage || !in || m_graph.ArcsOf(at).Size() <= 2)
            return cost;
        const uint32_t turn = TurnCost(at, *in, out);
        if (turn == KForbiddenTurn)
            return KNoPassage;
        if (m_profile.Mode == RouteCostMode::Shortest)
            return cost;
        return uint32_t(std::min<uint64_t>(uint64_t(cost) + turn, KNoPassage));
    }

    // The junction analysis's turn cost of passing the node from the arc in
    // onto the arc out.
    uint32_t TurnCost(const AStar::CNode& at, const AStar::CArc& in, const AStar::CArc& out) {
        constexpr double KPi = 3.1415927;
        m_arcs.clear();
        size_t inIndex = 0;
        size_t outIndex = 0;
        const std::vector<Router::TExtendedRoadType>& types = *m_graph.RoadTypes;
        const AStar::TArcSpan arcs = m_graph.ArcsOf(at);
        for (size_t i = 0; i < arcs.Size(); ++i) {
            const AStar::CArc& each = *arcs[i];
            JunctionArc described;
            const bool leavesByStart = each.Start == &at;
            // The direction in which the arc leaves the node: its end bearing
            // turned round when it arrives here.
            const double end = each.EndBearing;
            described.Angle = leavesByStart ? double(each.StartBearing) : end < 0 ? end + KPi : end - KPi;
            described.RoadType = types[leavesByStart ? each.RoadType : types[each.RoadType].ExtraValue];
            described.RestrictionList = int32_t(each.RestrictionList);
            if (&each == &in)
                inIndex = i;
            if (&each == &out)
                outIndex = i;
            m_arcs.push_back(described);
        }
        JunctionInfo info;
        AnalyseJunction(info, m_profile, &m_lists, m_arcs, inIndex, outIndex,
                        (at.Flags & AStar::CNode::KTrafficSignals) ? TrafficSignal::Present : TrafficSignal::None);
        return info.Cost;
    }

private:
    static constexpr uint32_t KNoArc = TPlainDijkstra<uint32_t>::KNoArc;

    // The node that the arrival of the label reaches.
    const AStar::CNode* NodeOf(uint32_t label) const {
        const AStar::CArc& arc = m_graph.Arcs[label / 2];
        return label % 2 == 0 ? arc.End : arc.Start;
    }

    const AStar::CGraph& m_graph;
    const CompiledRouteProfile& m_profile;
    TRestrictionLists m_lists;
    std::vector<JunctionArc> m_arcs;
    TPlainDijkstra<uint32_t> m_search;
    std::vector<const AStar::CArc*> m_path;
};

} // namespace ZandrivelCore::Testing
