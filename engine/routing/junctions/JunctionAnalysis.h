#pragma once

#include "routing/junctions/JunctionArc.h"
#include "routing/junctions/JunctionInfo.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace ZandrivelCore {

class CompiledRouteProfile;

// Whether a traffic signal stands at a junction node.
enum class TrafficSignal : uint8_t {
    None = 0,
    Present = 1,
};

// Describes the passage through a node from the in-arc (the road the route
// arrives by, its angle pointing away from the node) to the out-arc: usable
// other roads and their sides, priority traffic, near-parallel roads, the
// turn angle, whether a turn restriction forbids it (the lists are read only
// for cycles, motor and emergency vehicles) and the turn's cost and time.
// Runs at every node the A* router expands: it allocates nothing and scans
// the arcs once. The indexes must lie within the arcs.
void AnalyseJunction(JunctionInfo& out, const CompiledRouteProfile& profile, const TRestrictionLists* restrictionLists,
                     std::span<const JunctionArc> arcs, size_t inArc, size_t outArc, TrafficSignal signal) noexcept;

} // namespace ZandrivelCore
