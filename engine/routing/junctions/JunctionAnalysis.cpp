/*
 * Rates one passage through a junction node. It turns the arrival arc's angle round to the
 * direction of travel, then one pass over the arcs counts the usable alternatives, the side each
 * lies on and the roads whose traffic has priority. Turn-restriction lists are matched after that
 * pass, and the turn cost is set last, once the other fields hold their values. Nothing is kept
 * between calls.
 */
#include "routing/junctions/JunctionAnalysis.h"

#include "foundation/core/Angles.h"
#include "mapdata/objects/FeatureInfo.h"
#include "routing/internal/RoadWord.h"
#include "routing/profiles/CompiledRouteProfile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ZandrivelCore {

namespace {

// Into [-pi, pi] by one step of 2 pi.
double Wrapped(double angle) noexcept {
    // One step is enough: both angles subtracted lie in [-pi, pi], so their difference lies in [-2
    // pi, 2 pi].
    if (angle > KPi)
        return angle - 2 * KPi;
    if (angle < -KPi)
        return angle + 2 * KPi;
    return angle;
}

double NonNegative(double angle) noexcept { return angle < 0 ? angle + 2 * KPi : angle; }

// List numbers count from 1, so list 1 is lists[0]. Zero, a negative number or one past the end
// gives null, which IsRestricted takes as no restriction.
const std::vector<int32_t>* ListOf(const TRestrictionLists& lists, int32_t number) noexcept {
    if (number <= 0 || size_t(number) > lists.size())
        return nullptr;
    return &lists[size_t(number) - 1];
}

// Role codes and flag as the road-graph builder writes them; only this test reads them here.
constexpr uint32_t Role(int32_t entry) noexcept { return uint32_t(entry) & 3; }
constexpr bool Flagged(int32_t entry) noexcept { return (uint32_t(entry) & 4) != 0; }
// Entry 41, for example, is 5 * 8 + 1: role 1, flag clear, identifier 5.
constexpr uint32_t Identifier(int32_t entry) noexcept { return uint32_t(entry) >> 3; }

bool IsRestricted(const TRestrictionLists& lists, const JunctionArc& in, const JunctionArc& out) noexcept {
    const std::vector<int32_t>* inList = ListOf(lists, in.RestrictionList);
    const std::vector<int32_t>* outList = ListOf(lists, out.RestrictionList);
    if (!inList || !outList)
        return false;
    // The turn is restricted when an unflagged in-entry whose role is not 2 shares its identifier
    // with an out-entry whose role is not 0.
    for (const int32_t inEntry : *inList) {
        if (Flagged(inEntry) || Role(inEntry) == 2)
            continue;
        for (const int32_t outEntry : *outList)
            if (Role(outEntry) != 0 && Identifier(outEntry) == Identifier(inEntry))
                return true;
    }
    return false;
}

// The side priority traffic comes from, known from the first arc that is not a one-way route.
struct TTrafficSide {
    bool known = false;
    bool drivesLeft = false;
};

TTrafficSide TrafficSideOf(std::span<const JunctionArc> arcs) noexcept {
    for (const JunctionArc& arc : arcs) {
        const uint32_t word = arc.RoadType.FeatureInfo;
        if (!RoadWord::IsOneWay(word))
            return {true, RoadWord::IsRoute(word) && (word & FeatureInfo::KDriveOnLeft) != 0};
    }
    // With one-way routes alone the side stays unknown, and AnalyseJunction then counts no
    // priority roads.
    return {};
}

} // namespace

void AnalyseJunction(JunctionInfo& out, const CompiledRouteProfile& profile, const TRestrictionLists* restrictionLists,
                     std::span<const JunctionArc> arcs, size_t inArc, size_t outArc, TrafficSignal signal) noexcept {
    out = JunctionInfo();
    const uint32_t vehicleFlags = profile.Vehicle.AccessFlags;
    if ((vehicleFlags & FeatureInfo::KTurnRestrictedVehicles) == 0)
        restrictionLists = nullptr;
    const JunctionArc& in = arcs[inArc];
    const JunctionArc& exit = arcs[outArc];
    const double inAngle = in.Angle >= 0 ? in.Angle - KPi : in.Angle + KPi;
    const uint32_t inWord = in.RoadType.FeatureInfo;
    // The arc's bit speaks of leaving the node, but the route arrives along this arc, so a one-way
    // road has it flipped.
    out.InFeatureInfo = RoadWord::IsOneWay(inWord) ? inWord ^ FeatureInfo::KOneWayBackward : inWord;
    const double outAngle = exit.Angle;
    out.OutFeatureInfo = exit.RoadType.FeatureInfo;
    const uint16_t outType = RoadWord::Type(out.OutFeatureInfo);

    const TTrafficSide side = TrafficSideOf(arcs);
    out.Choices = 1;
    out.TurnAngle = std::fabs(Wrapped(outAngle - inAngle));
    // The counter-clockwise sweep from the out-arc to the in-arc; arcs within it lie to the left.
    // Leaving north (pi/2) after arriving from the south (-pi/2) the sweep is pi: a road west (pi)
    // measures pi/2, so left, and one east (0) measures 3 pi/2, so right.
    const double inSide = NonNegative(in.Angle - outAngle);
    for (size_t i = 0; i < arcs.size(); ++i) {
        if (i == inArc || i == outArc)
            continue;
        const JunctionArc& arc = arcs[i];
        const uint32_t word = arc.RoadType.FeatureInfo;
        const uint16_t type = RoadWord::Type(word);
        const CostEntry& entry = profile.CostTable[arc.RoadType.RoadTypeIndex()];
        const bool wrongWay =
            RoadWord::IsRoute(word) && (word & entry.RestrictionMask & vehicleFlags & FeatureInfo::KOneWayBackward);
        if (entry.TimeCost != KForbiddenCost && !wrongWay) {
            ++out.Choices;
            if (!RoadWord::IsOneWay(word))
                out.TwoWayAlternative = 1;
        }
        const bool onLeft = inSide >= NonNegative(arc.Angle - outAngle);
        if (onLeft)
            ++out.LeftAlternatives;
        else
            ++out.RightAlternatives;
        // A one-way road that leads away from the node sends no traffic into it.
        const bool bringsTrafficIn =
            !RoadWord::IsRoute(word) || (word & FeatureInfo::KOneWayDirectionBits) != FeatureInfo::KOneWay;
        if (side.known && type < outType && onLeft == side.drivesLeft && bringsTrafficIn)
            ++out.PriorityRoads;
        out.MinOtherType = std::min(out.MinOtherType, type);
        if (std::fabs(Wrapped(outAngle - arc.Angle)) < KPi / 8)
            out.NearParallelRoad = 1;
    }
    out.TrafficLight = signal == TrafficSignal::Present ? 1 : 0;
    out.IntoLowerRankRoad = RoadWord::Type(inWord) < outType ? 1 : 0;
    if (restrictionLists && IsRestricted(*restrictionLists, in, exit))
        out.Restricted = 1;
    out.SetTurnCost(profile);
}

} // namespace ZandrivelCore
