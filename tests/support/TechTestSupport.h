#pragma once

// Turn graphs laid out as turn-expanded contraction-hierarchy tables for the
// TECH router's tests, and the edge-based Dijkstra the router is compared
// with, run over the writer's uncontracted graph.

#include "mapdata/db/MapDataBaseArray.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/tech/TechRouter.h"
#include "support/HierarchyTestSupport.h"
#include "support/zrm1/Zrm1TechWriter.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

#include <queue>

namespace ZandrivelCore::Testing {

inline constexpr uint32_t KTechClosed = 0xFFFFFFFF;
inline constexpr uint64_t KTechNoRoute = UINT64_MAX;

// A columns x rows grid of 200 m roads, each with its two directions: random
// costs, about one road in six one-way, one direction in fifteen restricted,
// turns between every two directions meeting end to start, u-turns dear and
// one turn in ten banned.
inline Zrm1TechGraph TechGrid(size_t columns, size_t rows, uint32_t seed) {
    std::mt19937 random(seed);
    Zrm1TechGraph graph;
    const auto at = [&](size_t c, size_t r) { return Zrm1Point{int32_t(c) * KChGridUnits, int32_t(r) * KChGridUnits}; };
    std::vector<std::pair<size_t, size_t>> ends;
    const auto junction = [&](size_t c, size_t r) { return r * columns + c; };
    const auto addRoad = [&](size_t c1, size_t r1, size_t c2, size_t r2) {
        Zrm1TechRoad road;
        road.points = {at(c1, r1), at(c2, r2)};
        road.featureInfo = FeatureInfo(10).Word();
        const size_t index = graph.roads.size();
        graph.roads.push_back(road);
        const bool oneWay = random() % 6 == 0;
        const size_t closed = random() % 2;
        for (size_t side = 0; side < 2; ++side) {
            Zrm1TechNode node;
            node.road = index;
            node.reversed = side == 1;
            node.cost = oneWay && side == closed ? KTechClosed : uint32_t(500 + random() % 2500);
            node.restricted = random() % 15 == 0;
            node.seconds = node.cost == KTechClosed ? 0 : node.cost / 569;
            node.metres = KChGridStep;
            graph.nodes.push_back(node);
            const size_t a = junction(c1, r1), b = junction(c2, r2);
            ends.push_back(side == 0 ? std::make_pair(a, b) : std::make_pair(b, a));
        }
    };
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < columns; ++c) {
            if (c + 1 < columns)
                addRoad(c, r, c + 1, r);
            if (r + 1 < rows)
                addRoad(c, r, c, r + 1);
        }
    for (size_t from = 0; from < graph.nodes.size(); ++from)
        for (size_t to = 0; to < graph.nodes.size(); ++to) {
            if (ends[from].second != ends[to].first)
                continue;
            const bool uTurn = graph.nodes[from].road == graph.nodes[to].road;
            if (random() % 10 == 0)
                continue;
            const uint32_t cost = uTurn ? 6000 : uint32_t(random() % 900);
            graph.turns.push_back({from, to, cost, cost / 569});
        }
    return graph;
}

// A map of no roads of its own holding the table.
inline std::shared_ptr<ChOpenMap> TechOpen(const Zrm1TechTableSpec& spec, uint16_t major = 8) {
    return ChOpen(ChEmptyMapSpec(uint8_t(spec.width), major), spec.table, EncodeZrm1TechTable(spec).bytes);
}

inline Zrm1TechTableSpec TechTableSpec(const Zrm1TechGraph& graph, uint16_t table = KZrm1TechTable, size_t width = 4,
                                       const Zrm1ChOrder& order = {}) {
    Zrm1TechTableSpec spec;
    spec.table = table;
    spec.width = width;
    spec.extent = ChEmptyMapSpec(uint8_t(width)).extent;
    spec.searchSpaces = true;
    spec.profiles.push_back({Zrm1ChProfileXml(RouteProfile(RouteProfileType::Car)), graph, order});
    return spec;
}

// A route point at the fraction of a road's first line.
inline RoutePoint TechPointOnRoad(const Zrm1TechGraph& graph, size_t road, double fraction) {
    const Zrm1Point a = graph.roads[road].points.front(), b = graph.roads[road].points.back();
    RoutePoint point;
    point.Position =
        Point(int32_t(std::lround(a.x + (b.x - a.x) * fraction)), int32_t(std::lround(a.y + (b.y - a.y) * fraction)));
    return point;
}

// The cheapest whole cost from the start's candidates (each with its partial
// cost) to the end's: each road between counted whole, the partial costs at
// the ends, the turns; restricted roads only where released. The path along
// one road is the caller's.
class TTechReference {
public:
    explicit TTechReference(const Zrm1TechGraph& graph) : m_graph(graph), m_out(graph.nodes.size()) {
        for (const Zrm1TechTurn& turn : graph.turns)
            m_out[turn.from].push_back(&turn);
    }

    uint64_t Cost(const std::vector<std::pair<size_t, uint64_t>>& starts,
                  const std::vector<std::pair<size_t, uint64_t>>& ends, const std::vector<bool>& released) const {
        std::vector<bool> usable(m_graph.nodes.size());
        for (size_t i = 0; i < usable.size(); ++i)
            usable[i] = m_graph.nodes[i].cost != KTechClosed && (!m_graph.nodes[i].restricted || released[i]);
        const size_t n = m_graph.nodes.size();
        std::vector<uint64_t> label(n, KTechNoRoute);
        std::vector<uint64_t> endCost(n, KTechNoRoute);
        for (const auto& [node, partial] : ends)
            endCost[node] = std::min(endCost[node], partial);
        using TEntry = std::pair<uint64_t, size_t>;
        std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> open;
        for (const auto& [node, partial] : starts)
            if (partial < KTechClosed && usable[node] && partial < label[node]) {
                label[node] = partial;
                open.push({partial, node});
            }
        uint64_t best = KTechNoRoute;
        while (!open.empty()) {
            const auto [cost, u] = open.top();
            open.pop();
            if (cost != label[u])
                continue;
            for (const Zrm1TechTurn* turn : m_out[u]) {
                const size_t v = turn->to;
                if (!usable[v])
                    continue;
                const uint64_t enter = cost + turn->cost;
                if (endCost[v] < KTechClosed)
                    best = std::min(best, enter + endCost[v]);
                const uint64_t through = enter + m_graph.nodes[v].cost;
                if (through < KTechClosed && through < label[v]) {
                    label[v] = through;
                    open.push({through, v});
                }
            }
        }
        return best;
    }

private:
    const Zrm1TechGraph& m_graph;
    std::vector<std::vector<const Zrm1TechTurn*>> m_out;
};

// Which of the nodes the router's last query released.
inline std::vector<bool> TechReleased(const Router::CTECHRouterForProfile& router, const Zrm1TechGraph& graph,
                                      const std::vector<uint64_t>& nodeIds) {
    std::vector<bool> released(graph.nodes.size());
    for (size_t i = 0; i < nodeIds.size(); ++i)
        released[i] = router.IsReleased(nodeIds[i]);
    return released;
}

// The router's last query's candidates as graph node indices with their
// partial costs; ids the table does not hold are left out.
inline std::vector<std::pair<size_t, uint64_t>> TechCandidates(const Router::CTECHRouterForProfile::TEndPoint& end,
                                                               const std::vector<uint64_t>& nodeIds) {
    std::unordered_map<uint64_t, size_t> index;
    for (size_t i = 0; i < nodeIds.size(); ++i)
        index[nodeIds[i]] = i;
    std::vector<std::pair<size_t, uint64_t>> out;
    for (const auto& [id, cost] :
         {std::make_pair(end.First, end.FirstCost), std::make_pair(end.Second, end.SecondCost)})
        if (const auto found = index.find(id); id != 0 && found != index.end())
            out.emplace_back(found->second, cost);
    return out;
}

} // namespace ZandrivelCore::Testing
