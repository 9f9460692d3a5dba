#pragma once

#include <cstdint>

namespace ZandrivelCore {

// One position fix of a traveller, as a receiver or a simulation gives it.
struct NavigationFix {
    // Which fields hold values.
    enum Validity : uint32_t {
        KTime = 1,
        KPosition = 2,
        KSpeed = 4,
        KCourse = 8,
    };

    // Validity bits.
    uint32_t Validity = 0;
    // Seconds; without the time bit the navigator stamps the fix itself.
    double Time = 0;
    // Degrees.
    double Longitude = 0;
    double Latitude = 0;
    // km/h.
    double Speed = 0;
    // Degrees clockwise from north.
    double Course = 0;
    // Metres; kept with the fix and given back, used for nothing else.
    double Height = 0;

    // Whether every field of the bits is marked valid.
    bool Has(uint32_t bits) const noexcept { return (Validity & bits) == bits; }
};

} // namespace ZandrivelCore
