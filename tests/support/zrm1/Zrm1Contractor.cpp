#include "support/zrm1/Zrm1Contractor.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>

#include <queue>

namespace ZandrivelCore::Testing {

namespace {

constexpr uint32_t KChClosed = 0xFFFFFFFF;
constexpr uint32_t KChOneWay = 1u << 11;
constexpr uint32_t KChOneWayBackward = 1u << 26;
// Settled nodes after which a witness search gives up (and the shortcut stays).
constexpr size_t KChWitnessLimit = 200;

struct TChEdge {
    size_t to = 0;
    uint32_t cost = 0;
    size_t arc = 0;
};

class TChContraction {
public:
    TChContraction(const Zrm1ChGraph& graph, const Zrm1ChCost& cost, const std::vector<bool>& last) : m_last(last) {
        const size_t n = graph.nodes.size();
        m_out.resize(n);
        m_in.resize(n);
        m_contracted.assign(n, false);
        m_witness.assign(n, UINT64_MAX);
        m_settled.assign(n, false);
        m_result.nodes = graph.nodes;
        m_result.nodeArcs.resize(n);
        m_result.rank.assign(n, 0);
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
            if (arc.cost == KChClosed)
                continue;
            const bool route = (road.featureInfo & 3) != 0;
            const bool oneWay = route && (road.featureInfo & KChOneWay);
            const bool backward = oneWay && (road.featureInfo & KChOneWayBackward);
            if (!oneWay || !backward)
                AddEdge(road.nodeA, road.nodeB, arc.cost, i);
            if (road.nodeA != road.nodeB && (!oneWay || backward))
                AddEdge(road.nodeB, road.nodeA, arc.cost, i);
        }
    }

    // The shortcuts contracting the node would add: from, to, cost and the two arcs.
    struct TShortcut {
        size_t from, to;
        uint32_t cost;
        size_t first, second;
    };
    std::vector<TShortcut> Shortcuts(size_t node) {
        std::vector<TShortcut> shortcuts;
        for (const TChEdge& in : m_in[node]) {
            if (m_contracted[in.to] || in.to == node)
                continue;
            // The most any target needs, which bounds the witness search.
            uint64_t limit = 0;
            for (const TChEdge& out : m_out[node])
                if (!m_contracted[out.to] && out.to != in.to && out.to != node)
                    limit = std::max<uint64_t>(limit, uint64_t(in.cost) + out.cost);
            if (limit == 0)
                continue;
            Witness(in.to, node, limit);
            for (const TChEdge& out : m_out[node]) {
                if (m_contracted[out.to] || out.to == in.to || out.to == node)
                    continue;
                const uint64_t via = uint64_t(in.cost) + out.cost;
                if (via >= KChClosed || TurnForbidden(in.arc, out.arc))
                    continue;
                if (m_witness[out.to] <= via)
                    continue;
                shortcuts.push_back({in.to, out.to, uint32_t(via), in.arc, out.arc});
            }
        }
        return shortcuts;
    }

    void Contract(size_t node, size_t rank) {
        for (const TShortcut& shortcut : Shortcuts(node)) {
            Zrm1ChArc arc;
            arc.nodeA = shortcut.from;
            arc.nodeB = shortcut.to;
            arc.length = m_result.arcs[shortcut.first].length + m_result.arcs[shortcut.second].length;
            arc.featureInfo = 1 | KChOneWay;
            arc.shortcut = true;
            arc.first = shortcut.first;
            arc.second = shortcut.second;
            arc.cost = shortcut.cost;
            for (int32_t code : m_result.arcs[shortcut.first].restrictions)
                if ((code & 3) == 2)
                    arc.restrictions.push_back(code);
            for (int32_t code : m_result.arcs[shortcut.second].restrictions)
                if ((code & 3) == 0)
                    arc.restrictions.push_back(code);
            m_result.arcs.push_back(arc);
            AddEdge(shortcut.from, shortcut.to, shortcut.cost, m_result.arcs.size() - 1);
        }
        m_contracted[node] = true;
        m_result.rank[node] = rank;
    }

    size_t Degree(size_t node) const {
        size_t degree = 0;
        for (const TChEdge& edge : m_in[node])
            degree += !m_contracted[edge.to];
        for (const TChEdge& edge : m_out[node])
            degree += !m_contracted[edge.to];
        return degree;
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
    void AddEdge(size_t from, size_t to, uint32_t cost, size_t arc) {
        m_out[from].push_back({to, cost, arc});
        m_in[to].push_back({from, cost, arc});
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

    // Costs from the source over uncontracted nodes other than the one left
    // out, up to the limit, on arcs without restriction codes; kept in
    // m_witness until the next search, which resets only what this one touched.
    void Witness(size_t source, size_t skipped, uint64_t limit) {
        for (size_t node : m_touched) {
            m_witness[node] = UINT64_MAX;
            m_settled[node] = false;
        }
        m_touched.clear();
        m_witness[source] = 0;
        m_touched.push_back(source);
        size_t settled = 0;
        using TEntry = std::pair<uint64_t, size_t>;
        std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> queue;
        queue.push({0, source});
        while (!queue.empty() && settled < KChWitnessLimit) {
            const auto [d, at] = queue.top();
            queue.pop();
            if (d > limit)
                break;
            if (m_settled[at])
                continue;
            m_settled[at] = true;
            ++settled;
            // A path may end at a node contracted last but not pass it.
            if (at != source && at < m_last.size() && m_last[at])
                continue;
            for (const TChEdge& edge : m_out[at]) {
                if (m_contracted[edge.to] || edge.to == skipped || !m_result.arcs[edge.arc].restrictions.empty())
                    continue;
                const uint64_t reached = d + edge.cost;
                if (reached < m_witness[edge.to]) {
                    if (m_witness[edge.to] == UINT64_MAX)
                        m_touched.push_back(edge.to);
                    m_witness[edge.to] = reached;
                    queue.push({reached, edge.to});
                }
            }
        }
    }

    const std::vector<bool>& m_last;
    std::vector<uint64_t> m_witness;
    std::vector<bool> m_settled;
    std::vector<size_t> m_touched;
    std::vector<std::vector<TChEdge>> m_out;
    std::vector<std::vector<TChEdge>> m_in;
    std::vector<bool> m_contracted;
    Zrm1ChHierarchy m_result;
};

} // namespace

Zrm1ChHierarchy ContractZrm1Graph(const Zrm1ChGraph& graph, const Zrm1ChCost& cost, const Zrm1ChOrder& order,
                                  const std::vector<bool>& last) {
    TChContraction contraction(graph, cost, last);
    const size_t n = graph.nodes.size();
    if (order.randomSeed) {
        std::vector<size_t> nodes(n);
        for (size_t i = 0; i < n; ++i)
            nodes[i] = i;
        std::mt19937 random(*order.randomSeed);
        std::shuffle(nodes.begin(), nodes.end(), random);
        std::stable_partition(nodes.begin(), nodes.end(),
                              [&](size_t node) { return node >= last.size() || !last[node]; });
        for (size_t i = 0; i < n; ++i)
            contraction.Contract(nodes[i], i);
        return contraction.Finish();
    }
    // Edge difference with lazy updates: a node taken from the queue is
    // priced again and goes back when it is no longer the cheapest.
    constexpr int64_t KChLastPriority = int64_t(1) << 40;
    const auto priority = [&](size_t node) {
        const int64_t later = node < last.size() && last[node] ? KChLastPriority : 0;
        return later + int64_t(contraction.Shortcuts(node).size()) - int64_t(contraction.Degree(node));
    };
    using TEntry = std::pair<int64_t, size_t>;
    std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> queue;
    for (size_t i = 0; i < n; ++i)
        queue.push({priority(i), i});
    size_t rank = 0;
    while (!queue.empty()) {
        const size_t node = queue.top().second;
        queue.pop();
        const int64_t now = priority(node);
        if (!queue.empty() && now > queue.top().first) {
            queue.push({now, node});
            continue;
        }
        contraction.Contract(node, rank++);
    }
    return contraction.Finish();
}

} // namespace ZandrivelCore::Testing
