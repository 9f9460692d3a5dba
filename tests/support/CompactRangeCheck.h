#pragma once

// A compact turn-expanded router's reachable area against the edge-based
// reference's costs, with the checks and tolerances of the road-graph
// routers' areas.

#include "geometry/shapes/Outline.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/MapObject.h"
#include "routers/turnexpanded/CompactTurnExpandedRouter.h"
#include "support/CompactTurnExpandedReference.h"
#include "support/RangeOutlineArea.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore::Testing {

// Every node reached below 0.9 of the limit ends inside the outline or within
// the tolerance of its edge; every node costing more than 1.5 times the limit
// and far from every road reached within it ends outside. The counts of nodes
// checked each way.
struct TCompactRangeCounts {
    size_t inside = 0;
    size_t outside = 0;
};

inline TCompactRangeCounts ExpectCompactOutlineHolds(const TurnExpanded::CTurnExpandedCompactRouter& router,
                                                     CMapDataBase& map, const Outline& outline,
                                                     const TurnExpanded::TPieceMatch& start, uint32_t limit) {
    TCompactReference reference(router);
    const std::vector<uint64_t> cost = reference.CostsFrom(start);
    const TurnExpanded::TCompactGraph& graph = router.Graph();
    const TRangeArea area(outline);
    TCompactRangeCounts counts;
    EXPECT_FALSE(area.Empty());
    if (area.Empty())
        return counts;
    const double cell = area.cellSize;
    // The cells of every road travelled within the limit, and of the roads
    // its nodes turn into, whole.
    std::vector<bool> touched(graph.NodeCount() / 2, false);
    touched[start.Node / 2] = true;
    for (uint32_t node = 0; node < graph.NodeCount(); ++node) {
        if (cost[node] >= limit)
            continue;
        touched[node / 2] = true;
        for (uint32_t t = graph.TurnsBegin(node); t < graph.TurnsEnd(node); ++t)
            touched[graph.Turns[t].To / 2] = true;
    }
    TReachedCells reached(cell);
    for (size_t piece = 0; piece < touched.size(); ++piece) {
        if (!touched[piece])
            continue;
        const MapObjectPointer road = map.LoadObjectById(graph.Pieces[piece].ObjectId);
        if (!road || road->ContourCount() == 0)
            continue;
        const ContourView path = road->Contour(0);
        for (size_t i = 0; i < path.PointCount(); ++i)
            reached.Mark(path.At(i).x, path.At(i).y);
    }
    for (uint32_t node = 0; node < graph.NodeCount(); ++node) {
        const Point position(graph.Nodes[node].x, graph.Nodes[node].y);
        switch (ExpectRangeNodeHolds(area, reached, node, position, cost[node], KReferenceNoRoute, limit)) {
            case TRangeNodeCheck::Inside:
                ++counts.inside;
                break;
            case TRangeNodeCheck::Outside:
                ++counts.outside;
                break;
            case TRangeNodeCheck::Unchecked:
                break;
        }
    }
    return counts;
}

} // namespace ZandrivelCore::Testing
