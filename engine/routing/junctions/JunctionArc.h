#pragma once

#include "routing/profiles/ExtendedRoadType.h"

#include <cstdint>
#include <vector>

namespace ZandrivelCore {

// One direction in which a road leaves a junction node.
struct JunctionArc {
    // Radians, counter-clockwise from +x with y north, -pi to pi: the direction
    // in which the road leaves the node.
    double Angle = 0;
    // Bit 26 of the word is rewritten by whoever builds the arc: with the
    // one-way bit it says that leaving the node along this arc runs against
    // the one-way direction.
    Router::TExtendedRoadType RoadType;
    // The number, counting from 1, of the arc's list in the road graph's
    // turn-restriction lists; 0 for none.
    int32_t RestrictionList = 0;
};

// The road graph's turn-restriction lists. An entry holds a role code in bits
// 0-1, a flag in bit 2 and the restriction's identifier in bits 3-31; the
// road-graph builder fixes what roles and flag mean.
using TRestrictionLists = std::vector<std::vector<int32_t>>;

} // namespace ZandrivelCore
