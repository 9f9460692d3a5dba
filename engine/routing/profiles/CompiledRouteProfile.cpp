#include "routing/profiles/CompiledRouteProfile.h"

#include "geometry/shapes/Point.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/RouteProfile.h"
#include "routing/internal/RoadWord.h"
#include "routing/profiles/DynamicRoutingInfo.h"
#include "routing/profiles/ExtendedRoadType.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace ZandrivelCore {

namespace {

constexpr uint32_t KRestrictionBits = 0xFC000000;
// The access bits of the vehicle types (bits 26 to 30), without the one-way bit.
constexpr uint32_t KAccessBits = 0x7C000000;
constexpr size_t KTollOffset = 512;

std::atomic<uint32_t> g_lastId{0};

// A new process-unique identifier; 0 is skipped when the counter wraps.
int32_t NextId() noexcept {
    uint32_t id = ++g_lastId;
    if (id == 0)
        id = ++g_lastId;
    return int32_t(id);
}

// Within 1 to 2048 before rounding, so that a cost is never below 1; a NaN
// (from infinite speeds and bonuses in a profile file) counts as the smallest.
double ClampCost(double cost) noexcept {
    if (cost > KMaxCostPerMetre)
        return KMaxCostPerMetre;
    return cost >= 1 ? cost : 1;
}

int32_t CostPerMetre(double kmh) noexcept { return RoundHalfAway(ClampCost(KMaxCostPerMetre / kmh)); }

struct TCompileState {
    const RouteProfile& profile;
    CompiledRouteProfile& compiled;
    // 1 - toll penalty in the fastest mode, within 0 to 1; 1 otherwise.
    double tollFactor;
};

void FillEntry(const TCompileState& state, size_t roadType, size_t gradient, bool toll) {
    const RouteProfile& profile = state.profile;
    double speed = profile.Speed[roadType];
    double bonus = profile.Bonus[roadType];
    const bool avoid = speed > 0 && speed + bonus == 0;
    if (speed <= 0 || speed + bonus < 0) {
        speed = 0;
        bonus = 0;
    }
    const bool gradients = (profile.GradientsApplyTo >> roadType) & 1;
    if (gradients && speed > 0)
        speed += profile.GradientSpeed[gradient];
    CostEntry& entry = state.compiled.CostTable[roadType + 64 * gradient + (toll ? KTollOffset : 0)];
    entry.Speed = speed;
    if (speed > 0) {
        if (toll)
            speed *= state.tollFactor;
        if (gradients)
            bonus += profile.GradientBonus[gradient];
    }
    // An avoided road can be travelled, slowly, but is never chosen. A toll
    // penalty of 1 forbids toll roads, the avoided ones too: applied after the
    // toll factor had stopped them, the avoidance made them travellable again.
    if (avoid && !(toll && state.tollFactor <= 0)) {
        speed = 1;
        bonus = -1;
    }
    entry.TimeCost = speed <= 0 ? KForbiddenCost : CostPerMetre(speed);
    entry.SpeedFactor = speed <= 0 ? 0 : RoundHalfAway(256 * (speed + bonus) / speed);
    // The toll factor enters the weighting twice: once through the speed and once here.
    const double weighting = toll ? (speed + bonus) * state.tollFactor : speed + bonus;
    entry.Cost = weighting <= 0 ? KForbiddenCost : CostPerMetre(weighting);
    if (entry.Cost != KForbiddenCost) {
        if (state.compiled.Mode == RouteCostMode::ShortestByTime)
            entry.Cost = entry.TimeCost;
        else if (state.compiled.Mode == RouteCostMode::Shortest)
            entry.Cost = 1;
    }
    // Compared unsigned, so a forbidden cost never lowers the bound.
    if (uint32_t(entry.Cost) < uint32_t(state.compiled.MinCost))
        state.compiled.MinCost = entry.Cost;
    entry.RestrictionMask = ~uint32_t(profile.RestrictionOverride[roadType]) & KRestrictionBits;
}

// True when a limit of the road is below the vehicle's dimension, or the road
// bans hazardous materials the vehicle carries.
bool ExceedsLimits(const Router::TExtendedRoadType& road, const VehicleType& vehicle) noexcept {
    const std::pair<float, double> limits[] = {
        {road.MaxWeight, vehicle.Weight},
        {road.MaxAxleLoad, vehicle.AxleLoad},
        {road.MaxDoubleAxleLoad, vehicle.DoubleAxleLoad},
        {road.MaxTripleAxleLoad, vehicle.TripleAxleLoad},
        {road.MaxHeight, vehicle.Height},
        {road.MaxWidth, vehicle.Width},
        {road.MaxLength, vehicle.Length},
    };
    for (const auto& [limit, dimension] : limits)
        if (limit > 0 && dimension > double(limit))
            return true;
    return road.NoHazMat && vehicle.HazMat;
}

// The cost a metre on a road with a speed limit: never cheaper than driving at
// the limit, scaled by the entry's weighting and any toll factor.
int32_t SpeedLimitCost(const CompiledRouteProfile& compiled, const CostEntry& entry, uint32_t featureInfo,
                       int32_t cost) noexcept {
    const uint64_t limit = ZandrivelCore::FeatureInfo::FromWord(featureInfo).SpeedLimit();
    if (limit == 0)
        return cost;
    // The scaled limit is kept whole: in 8 bits a limit of 200 km/h scaled by
    // the car's motorway factor 333 would give 260, wrap to 4 and price the
    // road as if it were driven at 4 km/h. The product of a limit (8 bits) and
    // a factor (31 bits) fits 64 bits, and shifted back it fits 32.
    uint64_t scaled = (limit * uint32_t(entry.SpeedFactor)) >> 8;
    if (featureInfo & ZandrivelCore::FeatureInfo::KToll)
        scaled = (scaled * uint32_t(compiled.TollFactor)) >> 8;
    if (scaled == 0)
        scaled = 1;
    const int32_t limitCost = int32_t(uint64_t(KMaxCostPerMetre) / scaled);
    return limitCost > cost ? limitCost : cost;
}

RoadTypeCost CostOfRoadType(const CompiledRouteProfile& compiled, const Router::TExtendedRoadType& road) {
    const bool route = RoadWord::IsRoute(road.FeatureInfo);
    const CostEntry& entry = compiled.CostTable[road.RoadTypeIndex()];
    const VehicleType& vehicle = compiled.Vehicle;
    const uint32_t word = road.FeatureInfo;
    RoadTypeCost result;
    if (route && (word & VehicleType::KOther) && (vehicle.AccessFlags & VehicleType::KOther) &&
        ExceedsLimits(road, vehicle)) {
        result.Cost = KForbiddenCost;
        return result;
    }
    // Travel against a one-way road, for a vehicle obeying one-way rules on a
    // road type that does not override them.
    if (route && (word & vehicle.AccessFlags & entry.RestrictionMask & VehicleType::KObeysOneWay)) {
        result.Cost = KForbiddenCost;
        return result;
    }
    if (entry.TimeCost == KForbiddenCost) {
        result.Cost = KForbiddenCost;
        return result;
    }
    if (entry.Cost == KForbiddenCost) {
        result.Cost = entry.TimeCost;
        result.Restricted = true;
        return result;
    }
    result.Restricted = route && (word & vehicle.AccessFlags & entry.RestrictionMask & KAccessBits) != 0;
    if (compiled.Mode == RouteCostMode::Shortest)
        result.Cost = 1;
    else
        result.Cost = route ? SpeedLimitCost(compiled, entry, word, entry.Cost) : entry.Cost;
    return result;
}

} // namespace

CompiledRouteProfile::CompiledRouteProfile() : CostTable(KCostTableSize) {}

CompiledRouteProfile CompileRouteProfile(const RouteProfile& profile,
                                         std::shared_ptr<Router::CDynamicRoutingInfo> dynamicData,
                                         std::shared_ptr<const std::vector<Router::TExtendedRoadType>> roadTypes) {
    CompiledRouteProfile compiled;
    compiled.Vehicle = profile.Vehicle;
    // Saturated: a profile file may give any whole number of seconds.
    auto turnCost = [](int32_t seconds) {
        const int64_t cost = seconds > 0 ? int64_t(seconds) * KCostUnitsPerSecond : 0;
        return cost < INT32_MAX ? int32_t(cost) : INT32_MAX;
    };
    compiled.TurnCost = turnCost(profile.TurnTime);
    compiled.UTurnCost = turnCost(profile.UTurnTime);
    compiled.CrossTrafficTurnCost = turnCost(profile.CrossTrafficTurnTime);
    compiled.TrafficLightCost = turnCost(profile.TrafficLightTime);
    if (dynamicData && !dynamicData->Empty())
        compiled.DynamicData = std::move(dynamicData);
    compiled.ExtendedRoadTypes = std::move(roadTypes);
    compiled.Id = NextId();
    if (profile.Shortest)
        compiled.Mode = profile.ShortestByTime ? RouteCostMode::ShortestByTime : RouteCostMode::Shortest;
    compiled.Vehicle.Normalize();
    compiled.MinCost = profile.Shortest ? 1 : 16;

    double tollFactor = 1;
    if (compiled.Mode == RouteCostMode::Fastest) {
        tollFactor = 1 - profile.TollPenalty;
        if (tollFactor < 0)
            tollFactor = 0;
        else if (tollFactor > 1)
            tollFactor = 1;
    }
    compiled.TollFactor = RoundHalfAway(tollFactor * 256);

    const TCompileState state{profile, compiled, tollFactor};
    for (size_t roadType = 0; roadType < RouteProfile::KRoadTypeCount; ++roadType)
        for (size_t gradient = 0; gradient < RouteProfile::KGradientCount; ++gradient) {
            FillEntry(state, roadType, gradient, false);
            FillEntry(state, roadType, gradient, true);
        }

    if (compiled.ExtendedRoadTypes) {
        compiled.RoadTypeCosts.reserve(compiled.ExtendedRoadTypes->size());
        for (const Router::TExtendedRoadType& road : *compiled.ExtendedRoadTypes)
            compiled.RoadTypeCosts.push_back(CostOfRoadType(compiled, road));
    }
    return compiled;
}

uint32_t CompiledRouteProfile::FilterRouteTypes(const CompiledRouteProfile* profile) noexcept {
    if (!profile)
        return KAllRouteTypes;
    // The low six bits of a road type index are the route type, or the
    // custom type from KFirstCustomType on.
    constexpr size_t KTypeBits = 63;
    uint32_t types = 0;
    for (size_t index = 0; index < profile->CostTable.size(); ++index) {
        if (profile->CostTable[index].TimeCost == KForbiddenCost)
            continue;
        const size_t type = index & KTypeBits;
        if (type >= Router::TExtendedRoadType::KFirstCustomType)
            return KAllRouteTypes;
        types |= uint32_t(1) << type;
    }
    return types;
}

bool CompiledRouteProfile::RoadFilter(const CompiledRouteProfile* profile, const MapObject& road,
                                      RoadFilterOptions options) {
    if (profile) {
        const Router::TExtendedRoadType type = Router::TExtendedRoadType::FromMapObject(road);
        const CostEntry& entry = profile->CostTable[type.RoadTypeIndex()];
        if (entry.TimeCost == KForbiddenCost)
            return false;
        // Bit 26 of a road says which way it may be driven, and the vehicle's
        // bit 26 that it keeps to one-way rules: both hold for every car on a
        // one-way road stored against its direction, which is no reason to
        // keep the car off the road. The router enforces the direction.
        if (options.restrictedRoads == RestrictedRoads::Reject && RoadWord::IsRoute(type.FeatureInfo) &&
            (type.FeatureInfo & profile->Vehicle.AccessFlags & entry.RestrictionMask & KRestrictionBits &
             ~ZandrivelCore::FeatureInfo::KOneWayBackward) != 0)
            return false;
    }
    if (options.ferries == Ferries::Keep)
        return true;
    const ZandrivelCore::FeatureInfo info = road.GetFeatureInfo();
    const bool ferry = info.IsRoute() && (info.GetFeatureType() == FeatureType::VehicularFerry ||
                                          info.GetFeatureType() == FeatureType::PassengerFerry);
    return !ferry;
}

} // namespace ZandrivelCore

namespace ZandrivelCore {

namespace {

// The dynamic check of an arc: false when it closes the arc, with a lowered
// limit in the word.
bool PassesDynamicData(const CompiledRouteProfile& profile, const void* arc, Router::TravelDirection direction,
                       uint32_t& featureInfo) {
    if (!arc || !profile.DynamicData)
        return true;
    return !profile.DynamicData->Apply(Router::TArcKey{arc, direction}, profile.Vehicle.AccessFlags, featureInfo);
}

} // namespace

RoadAccess CompiledRouteProfile::Access(const Router::TExtendedRoadType& roadType,
                                        Router::TravelDirection direction) const noexcept {
    const uint32_t word = roadType.FeatureInfo;
    const CostEntry& entry = CostTable[roadType.RoadTypeIndex()];
    if (entry.TimeCost == KForbiddenCost)
        return RoadAccess::Closed;
    const bool route = RoadWord::IsRoute(word);
    // Only a vehicle that obeys one-way rules on a road type that keeps them
    // is held to the road's direction; the obey bit is no access restriction.
    if (route && (word & ZandrivelCore::FeatureInfo::KOneWay) &&
        (entry.RestrictionMask & Vehicle.AccessFlags & VehicleType::KObeysOneWay)) {
        const bool onlyBackward = (word & ZandrivelCore::FeatureInfo::KOneWayBackward) != 0;
        if ((direction == Router::TravelDirection::Forward) == onlyBackward)
            return RoadAccess::Closed;
    }
    const uint32_t rules = route ? entry.RestrictionMask & Vehicle.AccessFlags & word & KRestrictionBits : 0;
    const bool accessRestricted = (rules & ~VehicleType::KObeysOneWay) != 0;
    return accessRestricted || entry.Cost == KForbiddenCost ? RoadAccess::Restricted : RoadAccess::Open;
}

uint32_t CompiledRouteProfile::ArcCost(const void* arc, const Router::TExtendedRoadType& roadType,
                                       uint32_t lengthMetres, RestrictedRoads restricted,
                                       Router::TravelDirection direction) const {
    uint32_t word = roadType.FeatureInfo;
    if (!PassesDynamicData(*this, arc, direction, word))
        return KNoPassage;
    if (word != roadType.FeatureInfo) {
        Router::TExtendedRoadType slowed = roadType;
        slowed.FeatureInfo = word;
        return ArcCost(nullptr, slowed, lengthMetres, restricted, direction);
    }
    const RoadAccess access = Access(roadType, direction);
    if (access == RoadAccess::Closed)
        return KNoPassage;
    const CostEntry& entry = CostTable[roadType.RoadTypeIndex()];
    bool usesRestrictedCost = false;
    uint32_t costPerMetre = uint32_t(entry.Cost);
    if (access == RoadAccess::Restricted) {
        if (restricted == RestrictedRoads::Reject)
            return KNoPassage;
        costPerMetre = uint32_t(entry.TimeCost);
        usesRestrictedCost = true;
    }
    if (Mode == RouteCostMode::Shortest)
        return lengthMetres;
    const uint32_t limit = RoadWord::IsRoute(word) ? (word >> 15) & 0xFF : 0;
    if (limit != 0) {
        uint64_t scaled = limit;
        if (!usesRestrictedCost)
            scaled = scaled * uint32_t(entry.SpeedFactor) / 256;
        if (word & ZandrivelCore::FeatureInfo::KToll)
            scaled = scaled * uint32_t(TollFactor) / 256;
        if (scaled == 0)
            scaled = 1;
        const uint64_t limitCost = uint64_t(KMaxCostPerMetre) / scaled;
        if (limitCost > costPerMetre)
            costPerMetre = uint32_t(limitCost);
    }
    return costPerMetre * lengthMetres;
}

double CompiledRouteProfile::ArcTime(const void* arc, const Router::TExtendedRoadType& roadType, double lengthMetres,
                                     Router::TravelDirection direction) const {
    if (!(lengthMetres > 0))
        return 0;
    uint32_t word = roadType.FeatureInfo;
    if (!PassesDynamicData(*this, arc, direction, word))
        return KNoPassageTime;
    double speed = CostTable[roadType.RoadTypeIndex()].Speed;
    if (!(speed > 0))
        return KNoPassageTime;
    const uint32_t limit = RoadWord::IsRoute(word) ? (word >> 15) & 0xFF : 0;
    if (limit != 0 && limit < speed)
        speed = limit;
    return lengthMetres / (speed * 0.2777777777777778);
}

void CompiledRouteProfile::ApplyDynamicData(const Router::TArcKey& source, const Router::TArcKey& target) const {
    if (DynamicData)
        DynamicData->CopyArcEntries(source, target);
}

void EraseObjectEntries(const CompiledRouteProfile& profile, const Router::TArcKey& key) {
    if (profile.DynamicData)
        profile.DynamicData->EraseArcEntries(key);
}

} // namespace ZandrivelCore
