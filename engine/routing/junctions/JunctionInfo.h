#pragma once

#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"

#include <cstdint>

namespace ZandrivelCore {

class CompiledRouteProfile;

// The bits of a turn class, the byte turn-expanded routers keep per turn.
struct TurnClassBit {
    enum : uint8_t {
        // Turn angle below 67.5 degrees.
        Straight = 0x01,
        // Turn angle of 168.75 degrees or more.
        UTurn = 0x02,
        // Priority traffic has to be crossed.
        CrossingTraffic = 0x04,
        TrafficLight = 0x08,
        // Another usable road could have been taken.
        SeveralChoices = 0x10,
        // A turn restriction forbids the passage.
        Restricted = 0x20,
        // Turning back from one motorway carriageway onto the other where a
        // two-way road would serve.
        ForbiddenUTurn = 0x40,
        GiveWay = 0x80,
    };
};

// The cost in cost units of a turn that may not be made.
inline constexpr uint32_t KForbiddenTurn = 0xFFFFFFFF;
// The cost that keeps a route from turning back between motorway carriageways.
inline constexpr uint32_t KForbiddenUTurnCost = 1024000;

// A turn's cost in cost units and its time in whole seconds.
struct TTurnCostAndTime {
    uint32_t cost = 0;
    uint32_t seconds = 0;

    bool operator==(const TTurnCostAndTime&) const = default;
};

// What a passage through a junction node is like.
struct JunctionInfo {
    // The incoming road's word; for a one-way route bit 26 is toggled, so
    // that it tells whether travelling towards the node runs against the
    // one-way direction.
    uint32_t InFeatureInfo = FeatureInfo::KDefaultWord;
    uint32_t OutFeatureInfo = FeatureInfo::KDefaultWord;
    // The lowest (most important) type number among the other arcs.
    uint16_t MinOtherType = FeatureType::UnknownRoute;
    // 1 plus the other usable arcs.
    int32_t Choices = 0;
    // Other arcs to the left and the right of the path through the node.
    int32_t LeftAlternatives = 0;
    int32_t RightAlternatives = 0;
    // Other arcs, more important than the way out, that bring traffic in from
    // the side priority traffic comes from.
    int32_t PriorityRoads = 0;
    // Another arc leaves within 22.5 degrees of the way out.
    uint8_t NearParallelRoad = 0;
    // The way in is more important than the way out.
    uint8_t IntoLowerRankRoad = 0;
    uint8_t TrafficLight = 0;
    // One of the usable other arcs is not a one-way route.
    uint8_t TwoWayAlternative = 0;
    // A turn restriction forbids this way in with this way out.
    uint8_t Restricted = 0;
    // Radians, 0 to pi: how much the direction changes.
    double TurnAngle = 0;
    // Cost units; KForbiddenTurn when the turn may not be made.
    uint32_t Cost = 0;
    // Whole seconds.
    uint32_t TurnTime = 0;

    // The turn class of the stored fields.
    uint8_t TurnClass() const noexcept;
    // Sets Cost and TurnTime from the turn class under the profile.
    void SetTurnCost(const CompiledRouteProfile& profile) noexcept;
};

// The cost and time of a turn class under the profile: nothing at a node
// without another road or signal, the profile's turn, u-turn, cross-traffic
// and traffic-light times by the class bits, costs only in the time-based
// modes, except the forbidden turns.
TTurnCostAndTime TurnCostAndTime(uint8_t turnClass, const CompiledRouteProfile& profile) noexcept;

// The cost of a turn class as the compact turn-expanded router searches with
// it: unlike TurnCostAndTime it charges the turn time at a bend with no other
// road and in the shortest-distance mode too.
uint32_t TurnCost(uint8_t turnClass, const CompiledRouteProfile& profile) noexcept;

} // namespace ZandrivelCore
