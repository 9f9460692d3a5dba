#include "support/zrm1/Zrm1Contractor.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <tuple>
#include <utility>

#include <queue>

namespace ZandrivelCore::Testing {

namespace {

constexpr uint32_t KChClosed = 0xFFFFFFFF;
constexpr uint32_t KChOneWay = 1u << 11;
constexpr uint32_t KChOneWayBackward = 1u << 26;
constexpr uint64_t KChUnreached = UINT64_MAX;
// Witness searches settle at most this many nodes. A search cut short keeps
// a shortcut that a longer one might have found unneeded, never drops a
// needed one, so the limits trade table size for build time only. Pricing a
// node looks less far than contracting it: it runs for every neighbour of
// every contracted node.
constexpr uint32_t KChPricingSettleLimit = 20;
constexpr uint32_t KChContractingSettleLimit = 50;

// An arc of the graph still to contract, seen from one of its ends.
struct TChEdge {
    uint32_t to = 0;
    uint32_t cost = 0;
    uint32_t arc = 0;
    // The arc carries restriction codes: witness searches do not pass it and
    // the turns into and out of it are tested.
    bool restricted = false;
};

// A shortcut that contracting a node needs: from, to, cost and the two arcs.
struct TChShortcut {
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t cost = 0;
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t hops = 0;
};

// Cheapest costs from a source over the nodes still to contract, with one
// node left out; only what a search touched is reset before the next one.
class TChWitnessSearch {
public:
    explicit TChWitnessSearch(size_t nodes) : m_cost(nodes, KChUnreached), m_target(nodes, 0) {}

    // Stops past the cost limit, after the settle limit, or once every marked
    // target is settled.
    void Run(const std::vector<std::vector<TChEdge>>& out, uint32_t source, uint32_t skipped, uint64_t limit,
             uint32_t settleLimit) {
        Reset();
        m_cost[source] = 0;
        m_touched.push_back(source);
        m_heap.push_back({0, source});
        uint32_t settled = 0;
        while (!m_heap.empty() && settled < settleLimit && m_targets > 0) {
            std::pop_heap(m_heap.begin(), m_heap.end(), std::greater<>());
            const auto [cost, at] = m_heap.back();
            m_heap.pop_back();
            if (cost != m_cost[at])
                continue;
            if (cost > limit)
                break;
            ++settled;
            if (m_target[at]) {
                m_target[at] = 0;
                --m_targets;
            }
            for (const TChEdge& edge : out[at]) {
                if (edge.to == skipped || edge.restricted)
                    continue;
                const uint64_t reached = cost + edge.cost;
                if (reached >= m_cost[edge.to])
                    continue;
                if (m_cost[edge.to] == KChUnreached)
                    m_touched.push_back(edge.to);
                m_cost[edge.to] = reached;
                m_heap.push_back({reached, edge.to});
                std::push_heap(m_heap.begin(), m_heap.end(), std::greater<>());
            }
        }
        ClearTargets();
    }

    // Marks a node whose cost the next run must settle.
    void AddTarget(uint32_t node) {
        if (!m_target[node]) {
            m_target[node] = 1;
            m_markedTargets.push_back(node);
            ++m_targets;
        }
    }

    // The cheapest cost found to the node: a path of that cost exists.
    uint64_t Cost(uint32_t node) const { return m_cost[node]; }

private:
    void Reset() {
        for (uint32_t node : m_touched)
            m_cost[node] = KChUnreached;
        m_touched.clear();
        m_heap.clear();
    }
    void ClearTargets() {
        for (uint32_t node : m_markedTargets)
            m_target[node] = 0;
        m_markedTargets.clear();
        m_targets = 0;
    }

    std::vector<uint64_t> m_cost;
    std::vector<uint8_t> m_target;
    std::vector<uint32_t> m_markedTargets;
    size_t m_targets = 0;
    std::vector<uint32_t> m_touched;
    std::vector<std::pair<uint64_t, uint32_t>> m_heap;
};

class TChContraction {
public:
    TChContraction(const Zrm1ChGraph& graph, const Zrm1ChCost& cost, const std::vector<bool>& apart)
        : m_apart(apart), m_witness(graph.nodes.size()) {
        const size_t n = graph.nodes.size();
        m_out.resize(n);
        m_in.resize(n);
        m_contracted.assign(n, 0);
        m_level.assign(n, 0);
        m_result.nodes = graph.nodes;
        m_result.nodeArcs.resize(n);
        m_result.rank.assign(n, 0);
        m_result.arcs.reserve(graph.roads.size() * 2);
        for (size_t i = 0; i < graph.roads.size(); ++i) {
            const Zrm1ChRoad& road = graph.roads[i];
            Zrm1ChArc arc;
            arc.nodeA = road.nodeA;
            arc.nodeB = road.nodeB;
            arc.length = road.length;
            arc.featureInfo = road.featureInfo;
            arc.restrictions = road.restrictions;
            arc.cost = cost(road.featureInfo, road.length);
            m_result.arcs.push_back(arc);
            m_hops.push_back(1);
            // A loop is never part of a cheapest path between two other nodes.
            if (arc.cost == KChClosed || road.nodeA == road.nodeB)
                continue;
            const bool route = (road.featureInfo & 3) != 0;
            const bool oneWay = route && (road.featureInfo & KChOneWay);
            const bool backward = oneWay && (road.featureInfo & KChOneWayBackward);
            const TChEdge edge{0, arc.cost, uint32_t(i), !road.restrictions.empty()};
            if (!oneWay || !backward)
                AddEdge(uint32_t(road.nodeA), uint32_t(road.nodeB), edge);
            if (!oneWay || backward)
                AddEdge(uint32_t(road.nodeB), uint32_t(road.nodeA), edge);
        }
    }

    bool IsApart(size_t node) const { return node < m_apart.size() && m_apart[node]; }

    // Orders nodes by how much contracting them costs the hierarchy: the
    // arcs (and the original arcs they stand for) it adds against those it
    // removes, and the level, one above the highest contracted neighbour,
    // which spreads contraction evenly over the graph and keeps the searches'
    // upward spaces shallow. Neighbours are priced again after each step.
    // Integer arithmetic, so every build gives the same order.
    int64_t Priority(uint32_t node) {
        Shortcuts(node, KChPricingSettleLimit, m_priced);
        uint64_t removed = 0, removedHops = 0;
        for (const auto* edges : {&m_out[node], &m_in[node]})
            for (const TChEdge& edge : *edges) {
                ++removed;
                removedHops += m_hops[edge.arc];
            }
        uint64_t addedHops = 0;
        for (const TChShortcut& shortcut : m_priced)
            addedHops += shortcut.hops;
        const int64_t added = int64_t(m_priced.size());
        const int64_t quotients = removed == 0 ? 0
                                               : 1000 * added / int64_t(removed) +
                                                     int64_t(1000 * addedHops / std::max<uint64_t>(removedHops, 1));
        return 1000 * int64_t(m_level[node]) + quotients;
    }

    // The neighbours whose price changes when the node is contracted.
    std::vector<uint32_t> Neighbours(uint32_t node) const {
        std::vector<uint32_t> neighbours;
        for (const auto* edges : {&m_out[node], &m_in[node]})
            for (const TChEdge& edge : *edges)
                neighbours.push_back(edge.to);
        std::sort(neighbours.begin(), neighbours.end());
        neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
        return neighbours;
    }

    void Contract(uint32_t node, size_t rank) {
        if (!IsApart(node)) {
            Shortcuts(node, KChContractingSettleLimit, m_found);
            for (const TChShortcut& shortcut : m_found)
                AddShortcut(shortcut);
        }
        for (const TChEdge& edge : m_out[node]) {
            RemoveEdges(m_in[edge.to], node);
            m_level[edge.to] = std::max(m_level[edge.to], m_level[node] + 1);
        }
        for (const TChEdge& edge : m_in[node]) {
            RemoveEdges(m_out[edge.to], node);
            m_level[edge.to] = std::max(m_level[edge.to], m_level[node] + 1);
        }
        std::vector<TChEdge>().swap(m_out[node]);
        std::vector<TChEdge>().swap(m_in[node]);
        m_contracted[node] = 1;
        m_result.rank[node] = rank;
    }

    Zrm1ChHierarchy Finish() {
        // Each arc is listed at the end contracted first.
        for (size_t i = 0; i < m_result.arcs.size(); ++i) {
            const Zrm1ChArc& arc = m_result.arcs[i];
            const size_t lower = m_result.rank[arc.nodeA] <= m_result.rank[arc.nodeB] ? arc.nodeA : arc.nodeB;
            m_result.nodeArcs[lower].push_back(i);
        }
        return std::move(m_result);
    }

private:
    void AddEdge(uint32_t from, uint32_t to, TChEdge edge) {
        edge.to = to;
        m_out[from].push_back(edge);
        edge.to = from;
        m_in[to].push_back(edge);
    }

    static void RemoveEdges(std::vector<TChEdge>& edges, uint32_t to) {
        edges.erase(std::remove_if(edges.begin(), edges.end(), [to](const TChEdge& edge) { return edge.to == to; }),
                    edges.end());
    }

    // The shortcuts contracting the node needs: for each arc in and each arc
    // out, unless a witness path around the node costs no more, the turn
    // between them is banned, or the pair cannot be travelled.
    void Shortcuts(uint32_t node, uint32_t settleLimit, std::vector<TChShortcut>& shortcuts) {
        shortcuts.clear();
        for (const TChEdge& in : m_in[node]) {
            // The most any target needs, which bounds the witness search.
            uint64_t limit = 0;
            bool targets = false;
            for (const TChEdge& out : m_out[node])
                if (out.to != in.to) {
                    limit = std::max<uint64_t>(limit, uint64_t(in.cost) + out.cost);
                    m_witness.AddTarget(out.to);
                    targets = true;
                }
            if (!targets)
                continue;
            m_witness.Run(m_out, in.to, node, limit, settleLimit);
            for (const TChEdge& out : m_out[node]) {
                if (out.to == in.to)
                    continue;
                const uint64_t via = uint64_t(in.cost) + out.cost;
                if (via >= KChClosed || m_witness.Cost(out.to) <= via)
                    continue;
                if ((in.restricted || out.restricted) && TurnForbidden(in.arc, out.arc))
                    continue;
                shortcuts.push_back({in.to, out.to, uint32_t(via), in.arc, out.arc, m_hops[in.arc] + m_hops[out.arc]});
            }
        }
    }

    bool TurnForbidden(size_t before, size_t after) const {
        for (int32_t g : m_result.arcs[before].restrictions) {
            if ((g & 4) || (g & 3) == 2)
                continue;
            for (int32_t h : m_result.arcs[after].restrictions)
                if ((h & 3) != 0 && (h >> 3) == (g >> 3))
                    return true;
        }
        return false;
    }

    Zrm1ChArc ShortcutArc(const TChShortcut& shortcut) const {
        const Zrm1ChArc& first = m_result.arcs[shortcut.first];
        const Zrm1ChArc& second = m_result.arcs[shortcut.second];
        Zrm1ChArc arc;
        arc.nodeA = shortcut.from;
        arc.nodeB = shortcut.to;
        arc.length = first.length + second.length;
        arc.featureInfo = 1 | KChOneWay;
        arc.shortcut = true;
        arc.first = shortcut.first;
        arc.second = shortcut.second;
        arc.cost = shortcut.cost;
        // So that turns into and out of the shortcut are tested as for the
        // arcs it stands for.
        for (int32_t code : first.restrictions)
            if ((code & 3) == 2)
                arc.restrictions.push_back(code);
        for (int32_t code : second.restrictions)
            if ((code & 3) == 0)
                arc.restrictions.push_back(code);
        return arc;
    }

    // A shortcut without restriction codes replaces a dearer parallel arc
    // without them: a shortcut in place (nothing refers to one while both its
    // ends are still to contract), a plain arc by leaving the graph still to
    // contract (its road stays in the hierarchy). Parallel arcs keep the
    // searches wide and the next shortcuts many.
    void AddShortcut(const TChShortcut& shortcut) {
        Zrm1ChArc arc = ShortcutArc(shortcut);
        const bool restricted = !arc.restrictions.empty();
        if (!restricted) {
            std::vector<TChEdge>& out = m_out[shortcut.from];
            for (TChEdge& edge : out) {
                if (edge.to != shortcut.to || edge.restricted || edge.cost <= shortcut.cost)
                    continue;
                if (m_result.arcs[edge.arc].shortcut) {
                    m_result.arcs[edge.arc] = std::move(arc);
                    m_hops[edge.arc] = shortcut.hops;
                    SetInCost(shortcut.from, shortcut.to, edge.arc, shortcut.cost);
                    edge.cost = shortcut.cost;
                    return;
                }
                const uint32_t plain = edge.arc;
                out.erase(std::remove_if(out.begin(), out.end(),
                                         [&](const TChEdge& e) { return e.to == shortcut.to && e.arc == plain; }),
                          out.end());
                std::vector<TChEdge>& in = m_in[shortcut.to];
                in.erase(std::remove_if(in.begin(), in.end(),
                                        [&](const TChEdge& e) { return e.to == shortcut.from && e.arc == plain; }),
                         in.end());
                break;
            }
        }
        m_result.arcs.push_back(std::move(arc));
        m_hops.push_back(shortcut.hops);
        AddEdge(shortcut.from, shortcut.to, {0, shortcut.cost, uint32_t(m_result.arcs.size() - 1), restricted});
    }

    void SetInCost(uint32_t from, uint32_t to, uint32_t arc, uint32_t cost) {
        for (TChEdge& edge : m_in[to])
            if (edge.to == from && edge.arc == arc)
                edge.cost = cost;
    }

    const std::vector<bool>& m_apart;
    TChWitnessSearch m_witness;
    std::vector<std::vector<TChEdge>> m_out;
    std::vector<std::vector<TChEdge>> m_in;
    std::vector<uint8_t> m_contracted;
    std::vector<uint32_t> m_level;
    std::vector<uint32_t> m_hops;
    std::vector<TChShortcut> m_priced;
    std::vector<TChShortcut> m_found;
    Zrm1ChHierarchy m_result;
};

} // namespace

Zrm1ChHierarchy ContractZrm1Graph(const Zrm1ChGraph& graph, const Zrm1ChCost& cost, const Zrm1ChOrder& order,
                                  const std::vector<bool>& apart) {
    TChContraction contraction(graph, cost, apart);
    const uint32_t n = uint32_t(graph.nodes.size());
    // Nodes set apart go first, so that no witness search or shortcut
    // passes them.
    size_t rank = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (contraction.IsApart(i))
            contraction.Contract(i, rank++);
    if (order.randomSeed) {
        std::vector<uint32_t> nodes;
        for (uint32_t i = 0; i < n; ++i)
            if (!contraction.IsApart(i))
                nodes.push_back(i);
        std::mt19937 random(*order.randomSeed);
        std::shuffle(nodes.begin(), nodes.end(), random);
        for (uint32_t node : nodes)
            contraction.Contract(node, rank++);
    } else {
        // A node's entry is current while its version is; a new price pushes
        // a new entry, so stale ones are skipped when they come up.
        std::vector<uint32_t> version(n, 0);
        using TEntry = std::tuple<int64_t, uint32_t, uint32_t>;
        std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> queue;
        std::vector<uint8_t> done(n, 0);
        for (uint32_t i = 0; i < n; ++i)
            if (!contraction.IsApart(i))
                queue.push({contraction.Priority(i), i, 0});
        while (!queue.empty()) {
            const auto [priority, node, entryVersion] = queue.top();
            queue.pop();
            if (done[node] || entryVersion != version[node])
                continue;
            const std::vector<uint32_t> neighbours = contraction.Neighbours(node);
            contraction.Contract(node, rank++);
            done[node] = 1;
            for (uint32_t neighbour : neighbours)
                if (!done[neighbour])
                    queue.push({contraction.Priority(neighbour), neighbour, ++version[neighbour]});
        }
    }
    return contraction.Finish();
}

} // namespace ZandrivelCore::Testing
