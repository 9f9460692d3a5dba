#pragma once

#include "support/zrm1/Zrm1Bytes.h"
#include "support/zrm1/Zrm1Writer.h"

#include <cstdint>
#include <functional>

namespace ZandrivelCore {
namespace AStar {
class CGraph;
}

namespace Testing {

// How the road graph's router tables are laid out.
struct Zrm1RoadGraphOptions {
    // The file's version, which decides how road types are stored; 8.0 and later.
    uint16_t major = 8;
    uint16_t minor = 3;
    // Point format 2: node coordinates in whole projected units (map units / 32).
    bool wholeUnits = false;
    // False ends table 12 after its signal list, leaving readers to derive
    // road types from the road objects.
    bool withRoadTypes = true;
    // The file position of the road object of an id; the id itself when empty.
    std::function<uint64_t(uint64_t)> objectPosition;
};

// Tables 10 (nodes, restriction lists, arcs under both their nodes) and 12
// (arc count, signals, road types and each arc's type) of a graph.
struct Zrm1RoadGraphTables {
    Bytes nodesAndArcs;
    Bytes routerData;
};

Zrm1RoadGraphTables EncodeZrm1RoadGraph(const AStar::CGraph& graph, const Zrm1RoadGraphOptions& options);

// The map of the spec with tables 10 and 12 of the graph built at run time
// from the roads the spec's layers hold, its restrictions not yet processed, whose object ids are thus the file
// positions of their records. The spec's version and point format are used.
Zrm1File WriteZrm1WithRoadGraph(Zrm1Spec spec, bool withRoadTypes = true);

} // namespace Testing
} // namespace ZandrivelCore
