#pragma once

#include "mapdata/instructions/NavigationState.h"
#include "mapdata/routes/NavigatorTurn.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ZandrivelCore {

class Route;

// Where the traveller was matched on the route.
struct TRouteMatch {
    // The matched segment; below the route's segment count.
    size_t SegmentIndex = 0;
    // Metres already travelled within that segment.
    double SegmentDistance = 0;
    // The section of the previous match; -1 when nothing was matched since
    // the route was set.
    int32_t PreviousSection = -1;
};

// The turns ahead of a route match.
struct TTurnLookAhead {
    // The next turn worth an instruction, or the arrival.
    NavigatorTurn First;
    // A turn following the first within 100 m of road.
    std::optional<NavigatorTurn> Second;
    // The nearest junction ahead, when it is nearer than the first turn.
    std::optional<NavigatorTurn> Continuation;
    // Turn, Arrival or Departure.
    NavigationState Kind = NavigationState::Turn;
    // The section of the matched segment.
    int32_t Section = 0;
};

// The turns ahead of the match within its section, junctions of one
// manoeuvre joined: short wiggles, roundabout passages (for vehicles obeying
// one-way rules) and forks followed by a turn. vehicleFlags are the access
// flags of the route's vehicle. Result::InvalidArgument for a segment index
// beyond the route.
TTurnLookAhead LookAheadTurns(const Route& route, const TRouteMatch& match, uint32_t vehicleFlags);

} // namespace ZandrivelCore
