#include "mapdata/routes/RouteProfile.h"

#include <cstdint>

namespace ZandrivelCore {

namespace {

// Speed and bonus in km/h, whole numbers as the built-in tables give them.
struct TSpeedBonus {
    int8_t speed;
    int8_t bonus;
};

// Columns in RouteProfileType order: car, walk, cycle, hike, ski. Road types
// above 31 are 0 for every built-in profile.
constexpr TSpeedBonus KBuiltInSpeeds[32][5] = {
    {{100, 30}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},           // motorway
    {{80, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},             // motorway link
    {{80, 20}, {5, -2}, {15, -6}, {5, -2}, {0, 0}},        // trunk road
    {{70, 0}, {5, -2}, {15, -6}, {5, -2}, {0, 0}},         // trunk road link
    {{80, 10}, {5, -1}, {15, -5}, {5, -1}, {0, 0}},        // primary road
    {{60, 0}, {5, -1}, {15, -5}, {5, -1}, {0, 0}},         // primary road link
    {{70, 0}, {5, 0}, {15, 0}, {5, 0}, {0, 0}},            // secondary road
    {{50, 0}, {5, 0}, {15, 0}, {5, 0}, {0, 0}},            // secondary road link
    {{50, -10}, {5, 0}, {15, 0}, {5, 0}, {0, 0}},          // tertiary road
    {{50, -20}, {5, 0}, {15, 2}, {5, 1}, {2, -1}},         // unclassified road
    {{40, -20}, {5, 0}, {15, 2}, {5, 1}, {2, -1}},         // residential road
    {{30, -30}, {5, 0}, {15, -2}, {5, 1}, {2, -1}},        // track
    {{30, -20}, {5, 0}, {15, 2}, {5, 1}, {2, -1}},         // service road
    {{20, -20}, {5, 0}, {15, 0}, {5, 2}, {2, -1}},         // pedestrian road
    {{30, 0}, {30, -29}, {30, -25}, {30, -29}, {30, -29}}, // vehicular ferry
    {{0, 0}, {30, -29}, {30, -25}, {30, -29}, {30, -29}},  // passenger ferry
    {{10, 0}, {5, 0}, {15, 2}, {5, 2}, {2, -1}},           // living street
    {{0, 0}, {5, -4}, {15, 4}, {5, -4}, {2, -1}},          // cycleway
    {{0, 0}, {5, 0}, {15, 0}, {5, 3}, {2, -1}},            // path
    {{0, 0}, {5, 0}, {15, -10}, {5, 3}, {2, -1}},          // footway
    {{0, 0}, {5, 0}, {15, -4}, {5, 3}, {2, -1}},           // bridleway
    {{0, 0}, {2, 0}, {1, 0}, {2, 1}, {2, -1}},             // steps
    {{40, 0}, {5, 0}, {15, 0}, {5, 0}, {2, -1}},           // road
    {{30, -30}, {5, 0}, {10, 0}, {5, 0}, {2, -1}},         // unpaved road
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},              // railway
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {20, -10}},           // light railway
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},              // subway
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {20, -10}},           // aerial way
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {30, 15}},            // ski downhill
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},              // ski nordic
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},              // waterway
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},              // unknown route
};

struct TBuiltIn {
    const char* name;
    uint32_t accessFlags;
    int32_t turnTime;
    int32_t uTurnTime;
    int32_t crossTrafficTurnTime;
    int32_t trafficLightTime;
    // Road types at least this fast get the gradient adjustment.
    double gradientThreshold;
    std::array<double, RouteProfile::KGradientCount> gradientSpeed;
};

constexpr std::array<double, 8> KMotorGradients = {0, -4, -8, -12, 0, 0, 0, 0};
constexpr std::array<double, 8> KFootGradients = {0, -0.5, -1, -1.5, 0, 0.5, 1, 1};
constexpr std::array<double, 8> KCycleGradients = {0, -3, -6, -9, 0, 2, 4, 6};

const TBuiltIn KBuiltIns[5] = {
    {"car", VehicleType::KCarFlags, 4, 300, 12, 10, 50, KMotorGradients},
    {"walk", VehicleType::KPedestrian, 2, 0, 4, 5, 5, KFootGradients},
    {"cycle", VehicleType::KBicycle | VehicleType::KObeysOneWay, 4, 2, 12, 10, 15, KCycleGradients},
    {"hike", VehicleType::KPedestrian, 2, 0, 4, 5, 5, KFootGradients},
    // Skiers follow the direction of pistes and lifts.
    {"ski", VehicleType::KPedestrian | VehicleType::KObeysOneWay, 0, 0, 12, 10, 50, KMotorGradients},
};

// The ferries and steps: their speed does not depend on the slope.
constexpr uint64_t KNoGradientTypes = (1ull << 14) | (1ull << 15) | (1ull << 21);

} // namespace

RouteProfile::RouteProfile(RouteProfileType type) {
    const int32_t column = int32_t(type) >= 0 && int32_t(type) <= 4 ? int32_t(type) : 0;
    const TBuiltIn& builtIn = KBuiltIns[column];
    Name = builtIn.name;
    Vehicle.AccessFlags = builtIn.accessFlags;
    TurnTime = builtIn.turnTime;
    UTurnTime = builtIn.uTurnTime;
    CrossTrafficTurnTime = builtIn.crossTrafficTurnTime;
    TrafficLightTime = builtIn.trafficLightTime;
    GradientsApplyTo = 0;
    for (size_t i = 0; i < 32; ++i) {
        const TSpeedBonus& entry = KBuiltInSpeeds[i][column];
        Speed[i] = entry.speed;
        Bonus[i] = entry.bonus;
        if (Speed[i] >= builtIn.gradientThreshold)
            GradientsApplyTo |= 1ull << i;
    }
    GradientsApplyTo &= ~KNoGradientTypes;
    GradientSpeed = builtIn.gradientSpeed;
}

} // namespace ZandrivelCore
