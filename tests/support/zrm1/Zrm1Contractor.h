#pragma once

#include "support/zrm1/Zrm1ObjectWriter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ZandrivelCore::Testing {

// A road graph to contract: nodes at positions, plain arcs between them.
struct Zrm1ChRoad {
    size_t nodeA = 0;
    size_t nodeB = 0;
    // Metres.
    uint32_t length = 0;
    uint32_t featureInfo = 0;
    // Restriction codes: number << 3 | role (0 from, 1 via, 2 to, 3 both) | 4 when mandatory.
    std::vector<int32_t> restrictions;
    // The arc's points in the order stored; may run from B to A.
    std::vector<Zrm1Point> points;
    // Table 11: the road object's id and the run of its points.
    uint64_t objectId = 0;
    uint32_t firstPoint = 0;
    uint32_t pointCount = 0;
};

struct Zrm1ChGraph {
    std::vector<Zrm1Point> nodes;
    std::vector<Zrm1ChRoad> roads;
};

// An arc of a contracted graph: a plain arc (the road of the same index) or a
// one-way shortcut from node A to node B standing for two arcs.
struct Zrm1ChArc {
    size_t nodeA = 0;
    size_t nodeB = 0;
    uint32_t length = 0;
    uint32_t featureInfo = 0;
    std::vector<int32_t> restrictions;
    bool shortcut = false;
    // A shortcut's arcs, in travel order, and its cost.
    size_t first = 0;
    size_t second = 0;
    uint32_t cost = 0;
};

// A contracted graph: the plain arcs first, in road order, then the
// shortcuts; each node lists the arcs to nodes contracted after it.
struct Zrm1ChHierarchy {
    std::vector<Zrm1Point> nodes;
    std::vector<std::vector<size_t>> nodeArcs;
    std::vector<Zrm1ChArc> arcs;
    // The contraction rank of each node.
    std::vector<size_t> rank;
};

// The cost of travelling a plain arc with the word and length in its permitted
// direction; 0xFFFFFFFF when it cannot be travelled at all.
using Zrm1ChCost = std::function<uint32_t(uint32_t featureInfo, uint32_t length)>;

// How nodes are ordered: by their price to the hierarchy (arcs added against
// arcs removed, and their level above contracted neighbours), priced again as
// neighbours go, with bounded witness searches; or at random from a seed.
struct Zrm1ChOrder {
    std::optional<uint32_t> randomSeed;
};

// Contracts the graph. Witness searches never pass an arc with restriction
// codes, and a shortcut keeps the to-codes of its first arc and the
// from-codes of its second, so that turns into and out of it are tested as
// for the arcs it stands for. A shortcut replaces a dearer parallel arc of
// the graph still to contract when neither carries codes.
// Nodes marked apart are ranked below all others, in index order, and leave
// the graph first without shortcuts: no witness search or shortcut passes
// them, and searches cross them on their own arcs.
Zrm1ChHierarchy ContractZrm1Graph(const Zrm1ChGraph& graph, const Zrm1ChCost& cost, const Zrm1ChOrder& order,
                                  const std::vector<bool>& apart = {});

} // namespace ZandrivelCore::Testing
