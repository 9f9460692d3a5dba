#pragma once

#include <cstdint>

namespace ZandrivelCore {

// What a vehicle is and how large: the access bits it is subject to, in the
// layout of the feature-info word's access bits, its dimensions (0: not given)
// and whether it carries hazardous materials.
struct VehicleType {
    // The vehicle obeys one-way rules.
    static constexpr uint32_t KObeysOneWay = 0x4000000;
    static constexpr uint32_t KPedestrian = 0x8000000;
    static constexpr uint32_t KBicycle = 0x10000000;
    static constexpr uint32_t KMotorVehicle = 0x20000000;
    static constexpr uint32_t KEmergencyVehicle = 0x40000000;
    // Set by Normalize when the vehicle has a dimension or hazardous materials,
    // so that dimension limits and hazardous-goods bans apply to it.
    static constexpr uint32_t KOther = 0x80000000;
    // A motor vehicle obeying one-way rules.
    static constexpr uint32_t KCarFlags = KMotorVehicle | KObeysOneWay;

    uint32_t AccessFlags = KCarFlags;
    // Tonnes.
    double Weight = 0;
    double AxleLoad = 0;
    double DoubleAxleLoad = 0;
    double TripleAxleLoad = 0;
    // Metres.
    double Height = 0;
    double Width = 0;
    double Length = 0;
    bool HazMat = false;

    friend bool operator==(const VehicleType&, const VehicleType&) = default;

    // Sets KOther when any dimension is above 0 or hazardous materials are
    // carried and clears it otherwise, then makes negative dimensions 0.
    void Normalize() noexcept;
};

} // namespace ZandrivelCore
