#pragma once

// A plain edge-based Dijkstra over the compact turn-expanded router's graph,
// the router's costs are checked against: nodes priced by their road type and
// their part of the piece, turns by TurnCost of their class, the route points
// joined through the router's connectors, label-setting without a heuristic.
// Where the end lies behind the start on the start's own node, a route coming
// back round enters a second copy of that node, which ends at the end.

#include "foundation/core/Result.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/turnexpanded/CompactTurnExpandedRouter.h"
#include "routing/junctions/JunctionInfo.h"
#include "routing/profiles/CompiledRouteProfile.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <queue>

#include <gtest/gtest.h>

namespace ZandrivelCore::Testing {

inline constexpr uint64_t KReferenceNoRoute = UINT64_MAX;

// Costs are those at the end of each node.
class TCompactReference {
public:
    explicit TCompactReference(const TurnExpanded::CTurnExpandedCompactRouter& router)
        : m_router(router), m_graph(router.Graph()), m_profile(router.Compiled()) {
        m_connector.FeatureInfo = FeatureInfo(22).Word();
    }

    // The cost from the start's connector to the end's; KReferenceNoRoute when none.
    uint64_t Cost(const TurnExpanded::TPieceMatch& start, const TurnExpanded::TPieceMatch& end) {
        return Search(start, end)[m_graph.NodeCount() + 2];
    }

    // The cost at the end of every graph node reached from the start, with no
    // end to stop at; KReferenceNoRoute for the nodes not reached.
    std::vector<uint64_t> CostsFrom(const TurnExpanded::TPieceMatch& start) {
        TurnExpanded::TPieceMatch nowhere;
        nowhere.Node = UINT32_MAX;
        std::vector<uint64_t> best = Search(start, nowhere);
        best.resize(m_graph.NodeCount());
        return best;
    }

private:
    // Every node's cost up to the end connector's, which ends the search; an
    // end whose node is odd and past the graph is never reached.
    std::vector<uint64_t> Search(const TurnExpanded::TPieceMatch& start, const TurnExpanded::TPieceMatch& end) {
        const uint32_t count = m_graph.NodeCount();
        m_restrictedArea.assign(size_t(count) + 3, false);
        MarkRestricted(start.Node);
        if (end.Node < count)
            MarkRestricted(end.Node);
        const uint32_t target = count + 2;
        const uint32_t copy = count + 3;
        uint32_t behind = UINT32_MAX;
        if (start.Node == end.Node && start.Fraction != end.Fraction)
            behind = start.Node + (start.Fraction > end.Fraction ? 0 : 1);
        std::vector<uint64_t> best(size_t(count) + 4, KReferenceNoRoute);
        using TEntry = std::pair<uint64_t, uint32_t>;
        std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> queue;
        const auto reach = [&](uint32_t node, uint64_t cost) {
            if (cost < KNoPassage && cost < best[node]) {
                best[node] = cost;
                queue.push({cost, node});
            }
        };
        const uint64_t leg = ConnectorCost(start.Distance);
        for (uint32_t side = 0; side < 2; ++side) {
            const auto direction = side == 0 ? Router::TravelDirection::Forward : Router::TravelDirection::Backward;
            const uint32_t turn = m_router.ConnectorJunction(start, TurnExpanded::ConnectorEnd::Start, direction).Cost;
            reach(start.Node + side,
                  leg + turn + TurnCost(0, m_profile) + NodeCost(start.Node + side, start, end, TPieceEntry::Route));
        }
        std::vector<bool> done(best.size(), false);
        while (!queue.empty()) {
            const auto [cost, node] = queue.top();
            queue.pop();
            if (done[node] || cost != best[node])
                continue;
            done[node] = true;
            if (node == target)
                return best;
            const uint32_t graphNode = node == copy ? behind : node;
            const bool forward = graphNode % 2 == 0;
            if ((graphNode & ~1u) == end.Node && node != behind) {
                const uint8_t turnClass = m_router
                                              .ConnectorJunction(end, TurnExpanded::ConnectorEnd::End,
                                                                 forward ? Router::TravelDirection::Forward
                                                                         : Router::TravelDirection::Backward)
                                              .TurnClass();
                reach(target, cost + TurnCost(turnClass, m_profile) + ConnectorCost(end.Distance));
                continue;
            }
            for (uint32_t t = m_graph.TurnsBegin(node); t < m_graph.TurnsEnd(node); ++t) {
                const TurnExpanded::TCompactTurn& turn = m_graph.Turns[t];
                const uint32_t turnCost = TurnCost(turn.TurnClass, m_profile);
                const uint32_t mask = m_profile.Vehicle.AccessFlags;
                if (turnCost == KForbiddenTurn || ((mask & FeatureInfo::KOneWayBackward) && (mask & turn.Flags)))
                    continue;
                const bool back = turn.To == behind;
                const uint64_t nodeCost =
                    NodeCost(turn.To, start, end, back ? TPieceEntry::BackToEnd : TPieceEntry::Route);
                if (nodeCost == KNoPassage)
                    continue;
                reach(back ? copy : turn.To, cost + turnCost + nodeCost);
            }
        }
        return best;
    }

    // How a node is entered: along the route, or back round into the start's
    // own node to end there.
    enum class TPieceEntry {
        Route,
        BackToEnd
    };

    // The restricted roads joined to a route point's piece may be used.
    void MarkRestricted(uint32_t first) {
        std::vector<uint32_t> stack{first};
        while (!stack.empty()) {
            const uint32_t node = stack.back();
            stack.pop_back();
            const uint32_t type = m_graph.NodeRoadType(node);
            if (m_restrictedArea[node] || !m_profile.RoadTypeCosts.at(type).Restricted)
                continue;
            m_restrictedArea[node] = true;
            for (uint32_t t = m_graph.TurnsBegin(node); t < m_graph.TurnsEnd(node); ++t) {
                stack.push_back(m_graph.Turns[t].To);
                stack.push_back(m_graph.Turns[t].To ^ 1);
            }
        }
    }

    uint64_t ConnectorCost(double metres) const {
        return m_profile.ArcCost(nullptr, m_connector, uint32_t(metres), RestrictedRoads::Allow,
                                 Router::TravelDirection::Forward);
    }

    // The part of the piece travelled: from the start onwards on the start's
    // piece, up to the end on the end's, all the way where the end lies behind.
    uint64_t NodeCost(uint32_t node, const TurnExpanded::TPieceMatch& start, const TurnExpanded::TPieceMatch& end,
                      TPieceEntry entry) const {
        const bool forward = node % 2 == 0;
        double from = 0;
        double to = 1;
        if ((node & ~1u) == start.Node && entry == TPieceEntry::Route)
            from = forward ? start.Fraction : 1 - start.Fraction;
        if ((node & ~1u) == end.Node)
            to = forward ? end.Fraction : 1 - end.Fraction;
        if (from > to)
            to = 1;
        const auto length = uint32_t(double(m_graph.Pieces[node / 2].Length) * (to - from));
        const uint32_t type = m_graph.NodeRoadType(node);
        return m_profile.ArcCost(node != 0 ? reinterpret_cast<const void*>(uintptr_t(node)) : nullptr,
                                 (*m_graph.RoadTypes)[type], length,
                                 m_restrictedArea[node] ? RestrictedRoads::Allow : RestrictedRoads::Reject,
                                 Router::TravelDirection::Forward);
    }

    const TurnExpanded::CTurnExpandedCompactRouter& m_router;
    const TurnExpanded::TCompactGraph& m_graph;
    const CompiledRouteProfile& m_profile;
    Router::TExtendedRoadType m_connector;
    std::vector<bool> m_restrictedArea;
};

// Routes between the points and expects the reference's cost between their
// matches, or Result::NotConnected where the reference finds no route. True
// when a route was made and its cost compared.
inline bool ExpectCompactRouteCostsAsReference(TurnExpanded::CTurnExpandedCompactRouter& router,
                                               TCompactReference& reference, const RoutePoint& from,
                                               const RoutePoint& to) {
    const TurnExpanded::TPieceMatch start = router.MatchRoutePoint(from, TurnExpanded::ConnectorEnd::Start);
    const TurnExpanded::TPieceMatch end = router.MatchRoutePoint(to, TurnExpanded::ConnectorEnd::End);
    const uint64_t expected = reference.Cost(start, end);
    uint64_t cost = 0;
    uint32_t code = Result::Success;
    try {
        router.CreateRoute(from, to, Router::LegAttachment::NearestPoint, &cost, nullptr);
    } catch (const Result& result) {
        code = result.Code();
    }
    if (expected == KReferenceNoRoute) {
        EXPECT_EQ(code, Result::NotConnected);
        return false;
    }
    EXPECT_EQ(code, Result::Success);
    if (code != Result::Success)
        return false;
    EXPECT_EQ(cost, expected);
    return true;
}

} // namespace ZandrivelCore::Testing
