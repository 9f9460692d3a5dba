#pragma once

#include <compare>

namespace ZandrivelCore {

// The settings of the three-dimensional perspective view.
struct PerspectiveParam {
    // Longitude and latitude in degrees of the point looked at, used once when
    // the automatic position is off.
    double longitude = 0;
    double latitude = 0;
    bool autoPosition = true;
    // Eye height in metres; 0 or less puts the eye where the flat view's
    // 100 millimetres fill the field of view.
    double height = 0;
    // Degrees, used once when the automatic azimuth is off.
    double azimuth = 0;
    bool autoAzimuth = true;
    // Degrees down from the horizon, used within 25 .. 90.
    double declination = 30;
    double rotation = 0;
    // Degrees, used within 1 .. 179.
    double fieldOfView = 22.5;

    // Field by field in declaration order, the first that differs deciding.
    friend auto operator<=>(const PerspectiveParam&, const PerspectiveParam&) = default;
};

} // namespace ZandrivelCore
