#pragma once

// The plain searches the A* router is checked and timed against: the largest
// strongly connected part of a directed graph and a label-setting Dijkstra
// search without a heuristic, both over a graph given by callbacks, so that
// the router's own graph and a graph read from the source data share them;
// and the two applied to the router's graph under a profile.

#include "routers/astar/RoadGraph.h"
#include "routing/profiles/CompiledRouteProfile.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include <queue>

namespace ZandrivelCore::Testing {

// For each node, the nodes its arcs lead to.
using TLinks = std::vector<std::vector<uint32_t>>;

// Whether each node lies in the largest strongly connected part: Kosaraju's
// two passes, without recursion, since a city has long chains of nodes.
inline std::vector<bool> LargestStronglyConnectedPart(const TLinks& forward) {
    const size_t count = forward.size();
    TLinks backward(count);
    for (size_t a = 0; a < count; ++a)
        for (uint32_t b : forward[a])
            backward[b].push_back(uint32_t(a));
    std::vector<uint32_t> order;
    std::vector<bool> seen(count, false);
    for (size_t root = 0; root < count; ++root) {
        if (seen[root])
            continue;
        std::vector<std::pair<uint32_t, size_t>> stack{{uint32_t(root), 0}};
        seen[root] = true;
        while (!stack.empty()) {
            auto& [at, next] = stack.back();
            if (next < forward[at].size()) {
                const uint32_t to = forward[at][next++];
                if (!seen[to]) {
                    seen[to] = true;
                    stack.push_back({to, 0});
                }
            } else {
                order.push_back(at);
                stack.pop_back();
            }
        }
    }
    std::vector<int32_t> part(count, -1);
    std::vector<size_t> sizes;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (part[*it] >= 0)
            continue;
        const auto id = int32_t(sizes.size());
        sizes.push_back(0);
        std::vector<uint32_t> stack{*it};
        part[*it] = id;
        while (!stack.empty()) {
            const uint32_t at = stack.back();
            stack.pop_back();
            ++sizes.back();
            for (uint32_t from : backward[at])
                if (part[from] < 0) {
                    part[from] = id;
                    stack.push_back(from);
                }
        }
    }
    std::vector<bool> in(count, false);
    if (sizes.empty())
        return in;
    const auto largest = int32_t(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    for (size_t i = 0; i < count; ++i)
        in[i] = part[i] == largest;
    return in;
}

// A label-setting Dijkstra search with a binary heap and lazy deletion. Each
// node keeps one label and the arc it was reached by, so a turn ban is tested
// node by node, as the router tests it. The object keeps its arrays from one
// search to the next.
template <typename TCost>
class TPlainDijkstra {
public:
    static constexpr TCost KUnreached = std::numeric_limits<TCost>::has_infinity
                                            ? std::numeric_limits<TCost>::infinity()
                                            : std::numeric_limits<TCost>::max();
    static constexpr uint32_t KNoArc = 0xFFFFFFFF;

    // The cost from the start to the end, KUnreached when there is no path.
    // arcsFrom(at, arrivedBy, relax) calls relax(to, arc, step) for each arc
    // that may be taken from the node, having arrived by the arc (KNoArc at
    // the start); a step of KUnreached is no passage.
    template <typename TArcsFrom>
    TCost Search(size_t nodeCount, uint32_t start, uint32_t end, TArcsFrom&& arcsFrom) {
        m_cost.assign(nodeCount, KUnreached);
        m_parentNode.assign(nodeCount, KNoArc);
        m_parentArc.assign(nodeCount, KNoArc);
        m_settled.assign(nodeCount, false);
        m_start = start;
        m_end = end;
        using TEntry = std::pair<TCost, uint32_t>;
        std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> queue;
        m_cost[start] = 0;
        queue.push({0, start});
        while (!queue.empty()) {
            const auto [g, at] = queue.top();
            queue.pop();
            if (m_settled[at] || g != m_cost[at])
                continue;
            m_settled[at] = true;
            if (at == end)
                break;
            arcsFrom(at, m_parentArc[at], [&, g = g, at = at](uint32_t to, uint32_t arc, TCost step) {
                if (m_settled[to] || step == KUnreached || KUnreached - step <= g)
                    return;
                const TCost reached = g + step;
                if (reached >= m_cost[to])
                    return;
                m_cost[to] = reached;
                m_parentNode[to] = at;
                m_parentArc[to] = arc;
                queue.push({reached, to});
            });
        }
        return m_cost[end];
    }

    // The nodes of the last search's path, start first; empty without one.
    std::vector<uint32_t> PathNodes() const {
        std::vector<uint32_t> path;
        if (m_cost[m_end] == KUnreached)
            return path;
        for (uint32_t at = m_end; at != KNoArc; at = m_parentNode[at])
            path.push_back(at);
        std::reverse(path.begin(), path.end());
        return path;
    }

    // The arcs of the last search's path, first arc first.
    std::vector<uint32_t> PathArcs() const {
        std::vector<uint32_t> arcs;
        if (m_cost[m_end] == KUnreached)
            return arcs;
        for (uint32_t at = m_end; at != m_start; at = m_parentNode[at])
            arcs.push_back(m_parentArc[at]);
        std::reverse(arcs.begin(), arcs.end());
        return arcs;
    }

private:
    std::vector<TCost> m_cost;
    std::vector<uint32_t> m_parentNode;
    std::vector<uint32_t> m_parentArc;
    std::vector<bool> m_settled;
    uint32_t m_start = 0;
    uint32_t m_end = 0;
};

// The router's graph under a profile.

inline size_t NodeIndex(const AStar::CGraph& graph, const AStar::CNode* node) {
    return size_t(node - graph.Nodes.data());
}

inline const AStar::CNode* FarNode(const AStar::CArc& arc, const AStar::CNode* from) {
    return arc.Start == from ? arc.End : arc.Start;
}

// The cost of the arc from the node under the profile, unrestricted.
inline uint32_t CostFrom(const AStar::CGraph& graph, const CompiledRouteProfile& profile, const AStar::CArc& arc,
                         const AStar::CNode* from) {
    uint32_t cost = 0;
    graph.AddArcCost(cost, profile, arc, from, RestrictedRoads::Reject);
    return cost;
}

// True when a restriction list pair forbids going from the way in to the way
// out: an entry of the way in that is not a to-entry and not positive, whose
// identifier the way out carries in any role but from.
inline bool TurnForbidden(const AStar::CGraph& graph, const AStar::CArc& in, const AStar::CArc& out) {
    if (!in.RestrictionList || !out.RestrictionList)
        return false;
    for (uint32_t inEntry : graph.RestrictionLists[in.RestrictionList - 1]) {
        if ((inEntry & AStar::RestrictionRole::Positive) || (inEntry & 3) == AStar::RestrictionRole::To)
            continue;
        for (uint32_t outEntry : graph.RestrictionLists[out.RestrictionList - 1])
            if ((outEntry & 3) != 0 && (outEntry >> 3) == (inEntry >> 3))
                return true;
    }
    return false;
}

// The nodes of the largest strongly connected part of the graph under the
// profile, over the arcs it may use unrestricted.
inline std::vector<const AStar::CNode*> LargestStronglyConnectedPart(const AStar::CGraph& graph,
                                                                     const CompiledRouteProfile& profile) {
    TLinks forward(graph.Nodes.size());
    for (const AStar::CArc& arc : graph.Arcs) {
        const size_t a = NodeIndex(graph, arc.Start);
        const size_t b = NodeIndex(graph, arc.End);
        if (a == b)
            continue;
        if (CostFrom(graph, profile, arc, arc.Start) != KNoPassage)
            forward[a].push_back(uint32_t(b));
        if (CostFrom(graph, profile, arc, arc.End) != KNoPassage)
            forward[b].push_back(uint32_t(a));
    }
    const std::vector<bool> in = LargestStronglyConnectedPart(forward);
    std::vector<const AStar::CNode*> nodes;
    for (size_t i = 0; i < in.size(); ++i)
        if (in[i])
            nodes.push_back(&graph.Nodes[i]);
    return nodes;
}

// The plain search over the router's arcs and arc costs (AddArcCost): a turn
// the restriction lists forbid is skipped at a junction of three or more
// arcs, as the router skips it.
class TGraphDijkstra {
public:
    TGraphDijkstra(const AStar::CGraph& graph, const CompiledRouteProfile& profile)
        : m_graph(graph), m_profile(profile) {}

    // The cost from node to node, KNoPassage when unreached.
    uint32_t Cost(const AStar::CNode* start, const AStar::CNode* end) {
        const uint32_t cost = m_search.Search(
            m_graph.Nodes.size(), uint32_t(NodeIndex(m_graph, start)), uint32_t(NodeIndex(m_graph, end)),
            [&](uint32_t at, uint32_t arrivedBy, auto&& relax) {
                const AStar::CNode& node = m_graph.Nodes[at];
                const AStar::CArc* in = arrivedBy == KNoArc ? nullptr : &m_graph.Arcs[arrivedBy];
                const AStar::TArcSpan arcs = m_graph.ArcsOf(node);
                for (size_t i = 0; i < arcs.Size(); ++i) {
                    const AStar::CArc& arc = *arcs[i];
                    if (in && arcs.Size() > 2 && TurnForbidden(m_graph, *in, arc))
                        continue;
                    relax(uint32_t(NodeIndex(m_graph, FarNode(arc, &node))), uint32_t(&arc - m_graph.Arcs.data()),
                          CostFrom(m_graph, m_profile, arc, &node));
                }
            });
        return cost;
    }

    // The number of arcs of the last path found.
    size_t PathArcCount() const { return m_search.PathArcs().size(); }

private:
    static constexpr uint32_t KNoArc = TPlainDijkstra<uint32_t>::KNoArc;
    const AStar::CGraph& m_graph;
    const CompiledRouteProfile& m_profile;
    TPlainDijkstra<uint32_t> m_search;
};

// The costs of a reachable area: from the start to every node (KNoPassage
// where unreached), without turn costs, over the arcs the profile may use
// unrestricted; nodes at or beyond the limit are not searched on. Returns how
// many nodes were settled below the limit.
inline size_t RangeCosts(const AStar::CGraph& graph, const CompiledRouteProfile& profile, const AStar::CNode* start,
                         uint32_t limit, std::vector<uint32_t>& cost) {
    cost.assign(graph.Nodes.size(), KNoPassage);
    using TEntry = std::pair<uint32_t, size_t>;
    std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> queue;
    const size_t first = NodeIndex(graph, start);
    cost[first] = 0;
    queue.push({0, first});
    size_t settled = 0;
    while (!queue.empty()) {
        const auto [g, at] = queue.top();
        queue.pop();
        if (g != cost[at] || g >= limit)
            continue;
        ++settled;
        const AStar::CNode& node = graph.Nodes[at];
        const AStar::TArcSpan arcs = graph.ArcsOf(node);
        for (size_t i = 0; i < arcs.Size(); ++i) {
            uint32_t reached = g;
            graph.AddArcCost(reached, profile, *arcs[i], &node, RestrictedRoads::Reject);
            const size_t to = NodeIndex(graph, FarNode(*arcs[i], &node));
            if (reached < cost[to]) {
                cost[to] = reached;
                queue.push({reached, to});
            }
        }
    }
    return settled;
}

} // namespace ZandrivelCore::Testing
