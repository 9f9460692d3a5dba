#pragma once

#include <cstdint>

// Feature-info words assembled from the published bit layout, apart from the
// engine's own code, so that tests check the engine against the layout.
namespace ZandrivelCore::Test {

constexpr uint32_t RouteWord(uint32_t status, int32_t level, uint32_t type, uint32_t flags = 0) {
    return status | (uint32_t(level) & 15) << 2 | type << 6 | flags;
}
constexpr uint32_t NonRouteWord(int32_t level, uint32_t type, uint32_t subType = 0) {
    return (uint32_t(level) & 15) << 2 | type << 6 | subType << 21;
}
// The route status of a road: the two lowest bits set.
constexpr uint32_t KRoute = 3;
constexpr uint32_t Bit(int n) { return 1u << n; }
constexpr uint32_t Speed(uint32_t kmh) { return kmh << 15; }
constexpr uint32_t KOneWay = Bit(11);
constexpr uint32_t KLeft = Bit(12);
constexpr uint32_t KRoundabout = Bit(13);
constexpr uint32_t KToll = Bit(14);
constexpr uint32_t KBackward = Bit(26);
constexpr uint32_t KNoPedestrians = Bit(27);
constexpr uint32_t KNoCycles = Bit(28);
constexpr uint32_t KNoMotor = Bit(29);
constexpr uint32_t KNoEmergency = Bit(30);
constexpr uint32_t KOther = Bit(31);

} // namespace ZandrivelCore::Test
