#pragma once

#include "mapdata/routes/VehicleType.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class MapObject;
class RouteProfile;

namespace Router {
class CDynamicRoutingInfo;
struct TArcKey;
struct TExtendedRoadType;
enum class TravelDirection : uint8_t;
} // namespace Router

// An arc's cost that cannot be travelled; sums saturate at it.
inline constexpr uint32_t KNoPassage = 0xFFFFFFFF;
// The travel time in seconds of an arc that cannot be travelled.
inline constexpr double KNoPassageTime = 2147483647.0;

// Costs are times in units of 1/569 second: a metre at v km/h costs
// KMaxCostPerMetre / v, as 2048 / 3.6 is 568.9.
inline constexpr int32_t KCostUnitsPerSecond = 569;
inline constexpr int32_t KMaxCostPerMetre = 2048;
// A cost of a road type that may not be used.
inline constexpr int32_t KForbiddenCost = -1;

// What a route's cost measures.
enum class RouteCostMode : int32_t {
    Fastest = 0,
    // Every usable road costs 1 a metre.
    Shortest = 1,
    // Every usable road costs its travel time.
    ShortestByTime = 2,
};

// The costs of one combination of road type, gradient class and toll.
struct CostEntry {
    // Cost a metre at the entry's speed (1 to 2048), KForbiddenCost when the
    // road type cannot be travelled.
    int32_t TimeCost = 0;
    // Cost a metre that chooses the route (1 to 2048), KForbiddenCost when it
    // must not be chosen.
    int32_t Cost = 0;
    // Access and one-way bits (26 to 31) whose restrictions apply: the
    // complement of the profile's override.
    uint32_t RestrictionMask = 0xFC000000;
    // 256 x weighting / speed.
    int32_t SpeedFactor = 256;
    // km/h after the gradient adjustment, before any toll factor.
    double Speed = 0;
};

// The cost of one extended road type of a router table.
struct RoadTypeCost {
    // KForbiddenCost when forbidden.
    int32_t Cost = 0;
    // Usable only where restricted roads are allowed.
    bool Restricted = false;
};

// Which roads the nearest-road search keeps.
enum class RestrictedRoads {
    Reject,
    Allow,
};
// How a vehicle may travel a road in one direction.
enum class RoadAccess {
    // Not at all: the road type has no speed, or the way is against a one-way rule.
    Closed,
    // Only where restricted roads are allowed, at the road type's time cost.
    Restricted,
    Open,
};

enum class Ferries {
    Reject,
    Keep,
};
struct RoadFilterOptions {
    RestrictedRoads restrictedRoads = RestrictedRoads::Reject;
    Ferries ferries = Ferries::Reject;
};

// A route profile compiled into integer cost tables, so that every per-road
// decision of a search is a table look-up. Built once per router and profile,
// then shared read-only.
class CompiledRouteProfile {
public:
    // Road type index (0 to 1023) count of the cost table.
    static constexpr size_t KCostTableSize = 1024;

    // Default entries, no road-type costs, id 0, a car, MinCost 1, no turn
    // costs, TollFactor 256, fastest mode, no shared data.
    CompiledRouteProfile();

    // True when the nearest-road search may use the road: with a profile, the
    // road's type must be travellable and, unless restricted roads are
    // allowed, carry no access restriction the vehicle is subject to; ferries
    // only when kept.
    static bool RoadFilter(const CompiledRouteProfile* profile, const MapObject& road, RoadFilterOptions options);
    // The route types (bit n for type n) of the roads RoadFilter may keep
    // under the profile: those with a travellable entry, or all of them when
    // a custom route type is travellable, since any road may carry one.
    static uint32_t FilterRouteTypes(const CompiledRouteProfile* profile) noexcept;

    // How the vehicle may travel the road type in the direction, as ArcCost
    // prices it; the dynamic data is not asked.
    RoadAccess Access(const Router::TExtendedRoadType& roadType, Router::TravelDirection direction) const noexcept;
    // The cost of travelling an arc of the length in the direction, KNoPassage
    // when it cannot be travelled; arcs closed or slowed by the dynamic data
    // (when an arc is given) count as closed or slowed. Restricted roads cost
    // their time cost only where allowed.
    uint32_t ArcCost(const void* arc, const Router::TExtendedRoadType& roadType, uint32_t lengthMetres,
                     RestrictedRoads restricted, Router::TravelDirection direction) const;
    // The travel time in seconds, KNoPassageTime for a closed arc or a road
    // type without speed; the road's speed limit counts where it is lower.
    double ArcTime(const void* arc, const Router::TExtendedRoadType& roadType, double lengthMetres,
                   Router::TravelDirection direction) const;
    // Copies the dynamic entries of one arc to another, as a split arc passes
    // them on to its halves; nothing without dynamic data.
    void ApplyDynamicData(const Router::TArcKey& source, const Router::TArcKey& target) const;

    // Indexed by TExtendedRoadType::RoadTypeIndex.
    std::vector<CostEntry> CostTable;
    // One per entry of ExtendedRoadTypes.
    std::vector<RoadTypeCost> RoadTypeCosts;
    // Unique in the process, never 0 once compiled; caches tell profiles apart by it.
    int32_t Id = 0;
    // The profile's vehicle, normalised.
    VehicleType Vehicle;
    // The lowest Cost of any entry: a lower bound for search heuristics.
    int32_t MinCost = 1;
    // The profile's turn times in cost units, at least 0.
    int32_t TurnCost = 0;
    int32_t UTurnCost = 0;
    int32_t CrossTrafficTurnCost = 0;
    int32_t TrafficLightCost = 0;
    // 256 x (1 - toll penalty) in the fastest mode, else 256.
    int32_t TollFactor = 256;
    RouteCostMode Mode = RouteCostMode::Fastest;
    // The routers' dynamic data, or null when there is none.
    std::shared_ptr<Router::CDynamicRoutingInfo> DynamicData;
    // The road types of a router table, or null.
    std::shared_ptr<const std::vector<Router::TExtendedRoadType>> ExtendedRoadTypes;
};

// Compiles the profile: costs for every road type index and for every
// extended road type given, with the dynamic data kept only when it is not empty.
CompiledRouteProfile CompileRouteProfile(const RouteProfile& profile,
                                         std::shared_ptr<Router::CDynamicRoutingInfo> dynamicData,
                                         std::shared_ptr<const std::vector<Router::TExtendedRoadType>> roadTypes);

// Removes the dynamic entries of an arc; nothing without dynamic data.
void EraseObjectEntries(const CompiledRouteProfile& profile, const Router::TArcKey& key);

} // namespace ZandrivelCore
