#pragma once

#include "mapdata/routes/VehicleType.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ZandrivelCore {

// The built-in profiles; any other value gives the car profile.
enum class RouteProfileType : int32_t {
    Car = 0,
    Walk = 1,
    Cycle = 2,
    Hike = 3,
    Ski = 4,
};

// How a vehicle uses the road network. The per-road-type tables are indexed by
// road type index: 0 to 31 the route types of the feature-info word, 32 to 63
// the custom route types 0 to 31. The gradient tables are indexed by gradient
// class (up0 to up3, down0 to down3).
class RouteProfile {
public:
    static constexpr size_t KRoadTypeCount = 64;
    static constexpr size_t KGradientCount = 8;
    // Every road type but the two ferries and steps, whose speed does not
    // depend on the slope of the ground.
    static constexpr uint64_t KDefaultGradientsApplyTo = 0xFFFFFFFFFFDF3FFF;

    // The profile a profile document starts from: no name, a car, every speed,
    // bonus and override 0, turn times 4, 300, 12 and 10 seconds, no toll
    // penalty, no gradient adjustment applied to every road type but ferries and steps.
    RouteProfile() = default;
    // The built-in profile of the type.
    explicit RouteProfile(RouteProfileType type);

    // True when every field is equal; doubles compare as numbers, so a NaN
    // makes two profiles unequal.
    friend bool operator==(const RouteProfile&, const RouteProfile&) = default;

    // UTF-8.
    std::string Name;
    VehicleType Vehicle;
    // km/h per road type; 0: the vehicle does not use the road type.
    std::array<double, KRoadTypeCount> Speed{};
    // km/h added to the speed to give the weighting that chooses the route:
    // a total below 0 forbids the road type, exactly 0 avoids it.
    std::array<double, KRoadTypeCount> Bonus{};
    // Per road type: vehicle-type bits whose access restrictions are ignored,
    // and VehicleType::KObeysOneWay where one-way rules are ignored.
    std::array<int32_t, KRoadTypeCount> RestrictionOverride{};
    // Seconds.
    int32_t TurnTime = 4;
    int32_t UTurnTime = 300;
    // A turn across oncoming traffic.
    int32_t CrossTrafficTurnTime = 12;
    // The average delay at traffic lights.
    int32_t TrafficLightTime = 10;
    // The shortest route instead of the fastest.
    bool Shortest = false;
    // With Shortest: every road costs its travel time instead of its length.
    bool ShortestByTime = false;
    // 0 treats toll roads like others, 1 forbids them.
    double TollPenalty = 0;
    // km/h added to the speed and to the bonus per gradient class, on road
    // types in GradientsApplyTo.
    std::array<double, KGradientCount> GradientSpeed{};
    std::array<double, KGradientCount> GradientBonus{};
    // Bit per road type index.
    uint64_t GradientsApplyTo = KDefaultGradientsApplyTo;
};

} // namespace ZandrivelCore
