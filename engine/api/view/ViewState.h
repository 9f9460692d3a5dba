#pragma once

#include "api/view/PerspectiveParam.h"

#include <compare>
#include <cstdint>

namespace ZandrivelCore {

// Everything needed to show the same view again: a map window keeps one in
// its settings, printing copies one, the GPU renderer keys caches by them.
struct ViewState {
    int32_t widthPixels = 256;
    int32_t heightPixels = 256;
    // Degrees.
    double centreLongitude = 0;
    double centreLatitude = 0;
    double scaleDenominator = 0;
    double rotationDegrees = 0;
    bool perspective = false;
    PerspectiveParam perspectiveParam;

    // Field by field in declaration order, the first that differs deciding; a
    // field that is not a number is never equal.
    friend auto operator<=>(const ViewState&, const ViewState&) = default;
};

} // namespace ZandrivelCore
