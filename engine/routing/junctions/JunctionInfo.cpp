/*
 * Condenses what is known of a passage through a junction into a one-byte class, then prices that
 * class under a route profile. The pricing functions see only the byte and the profile, so one
 * stored class can be priced for different vehicles and modes. Charges combine by maximum and are
 * not added up.
 */
#include "routing/junctions/JunctionInfo.h"

#include "foundation/core/Angles.h"
#include "routing/internal/RoadWord.h"
#include "routing/profiles/CompiledRouteProfile.h"

#include <algorithm>
#include <numbers>

namespace ZandrivelCore {

namespace {

// A vehicle with none of the masked access bits pays for a Restricted turn as if the bit were
// clear.
bool BindsRestrictions(const CompiledRouteProfile& profile) noexcept {
    return (profile.Vehicle.AccessFlags & FeatureInfo::KTurnRestrictedVehicles) != 0;
}

// CompileRouteProfile keeps these costs within 0 to INT32_MAX, so the cast changes no value and
// none can equal KForbiddenTurn.
uint32_t UnsignedCost(int32_t cost) noexcept { return uint32_t(cost); }

} // namespace

uint8_t JunctionInfo::TurnClass() const noexcept {
    const uint16_t inType = RoadWord::Type(InFeatureInfo);
    const uint16_t outType = RoadWord::Type(OutFeatureInfo);
    const uint16_t lesserType = std::min(inType, outType);
    uint8_t turnClass = 0;
    if (TurnAngle < 3 * KPi / 8)
        turnClass |= TurnClassBit::Straight;
    if (TurnAngle >= 15 * KPi / 16)
        turnClass |= TurnClassBit::UTurn;
    // Crossing traffic matters only where a road above the residential ones is involved.
    if (PriorityRoads > 0 && !(lesserType > FeatureType::TertiaryRoad && MinOtherType > FeatureType::TertiaryRoad))
        turnClass |= TurnClassBit::CrossingTraffic;
    if (TrafficLight)
        turnClass |= TurnClassBit::TrafficLight;
    if (Choices > 1)
        turnClass |= TurnClassBit::SeveralChoices;
    if (Restricted)
        turnClass |= TurnClassBit::Restricted;
    // The angle limit here is 135 degrees, below that of UTurn: turning back at 150 degrees can
    // set this bit while UTurn and Straight both stay clear.
    if (inType <= FeatureType::MotorwayLink && outType <= FeatureType::MotorwayLink &&
        RoadWord::IsOneWay(InFeatureInfo) && RoadWord::IsOneWay(OutFeatureInfo) && TwoWayAlternative &&
        TurnAngle > 3 * KPi / 4)
        turnClass |= TurnClassBit::ForbiddenUTurn;
    const bool minorRoadInvolved =
        lesserType <= FeatureType::ResidentialRoad || MinOtherType <= FeatureType::ResidentialRoad;
    const bool belowTrunk = inType > FeatureType::TrunkRoadLink || outType > FeatureType::TrunkRoadLink;
    // Lower type numbers rank higher, so a way in that outranks all the other arcs does not give
    // way; one of equal rank can.
    if (minorRoadInvolved && belowTrunk && inType >= MinOtherType)
        turnClass |= TurnClassBit::GiveWay;
    return turnClass;
}

// TurnClass reads the other fields, so fill them first and call this again after changing them.
void JunctionInfo::SetTurnCost(const CompiledRouteProfile& profile) noexcept {
    const TTurnCostAndTime result = TurnCostAndTime(TurnClass(), profile);
    Cost = result.cost;
    TurnTime = result.seconds;
}

TTurnCostAndTime TurnCostAndTime(uint8_t turnClass, const CompiledRouteProfile& profile) noexcept {
    if ((turnClass & TurnClassBit::Restricted) && BindsRestrictions(profile))
        return {KForbiddenTurn, 0};
    uint32_t cost = (turnClass & TurnClassBit::ForbiddenUTurn) ? KForbiddenUTurnCost : 0;
    // The forbidden U-turn charge survives this exit, and the shortest mode below, although no
    // time is counted for it.
    if (!(turnClass & (TurnClassBit::TrafficLight | TurnClassBit::SeveralChoices)))
        return {cost, 0};
    uint32_t time = 0;
    if ((turnClass & TurnClassBit::GiveWay) || !(turnClass & TurnClassBit::Straight))
        time = UnsignedCost(profile.TurnCost);
    // A signal replaces the cross-traffic and U-turn charges. With 5 s for a turn, 60 s for a
    // U-turn and 15 s for a light, a signalled U-turn takes 15 s; without the signal, but with
    // several choices, it takes 60 s.
    if (turnClass & TurnClassBit::TrafficLight) {
        time = std::max(time, UnsignedCost(profile.TrafficLightCost));
    } else {
        if (turnClass & TurnClassBit::CrossingTraffic)
            time = std::max(time, UnsignedCost(profile.CrossTrafficTurnCost));
        if (turnClass & TurnClassBit::UTurn)
            time = std::max(time, UnsignedCost(profile.UTurnCost));
    }
    if (profile.Mode != RouteCostMode::Shortest)
        cost = std::max(cost, time);
    return {cost, time / uint32_t(KCostUnitsPerSecond)};
}

uint32_t TurnCost(uint8_t turnClass, const CompiledRouteProfile& profile) noexcept {
    if ((turnClass & TurnClassBit::Restricted) && BindsRestrictions(profile))
        return KForbiddenTurn;
    uint32_t cost = (turnClass & TurnClassBit::ForbiddenUTurn) ? KForbiddenUTurnCost : 0;
    if ((turnClass & TurnClassBit::GiveWay) || !(turnClass & TurnClassBit::Straight))
        cost = std::max(cost, UnsignedCost(profile.TurnCost));
    // Leaves before the cross-traffic and U-turn charges, but keeps a forbidden U-turn charge
    // already in cost.
    if (turnClass & TurnClassBit::TrafficLight)
        return std::max(cost, UnsignedCost(profile.TrafficLightCost));
    if (turnClass & TurnClassBit::CrossingTraffic)
        cost = std::max(cost, UnsignedCost(profile.CrossTrafficTurnCost));
    if (turnClass & TurnClassBit::UTurn)
        cost = std::max(cost, UnsignedCost(profile.UTurnCost));
    return cost;
}

} // namespace ZandrivelCore
