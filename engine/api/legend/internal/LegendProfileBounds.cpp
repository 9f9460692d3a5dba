#include "api/legend/internal/LegendProfileBounds.h"

#include <cmath>

namespace ZandrivelCore {

TLegendProfileBounds LegendProfileBounds(double lowestMetres, double highestMetres, bool metric) {
    const double metresPerUnit = metric ? 1 : 0.3048;
    TLegendProfileBounds bounds;
    bounds.lo = std::round(lowestMetres / metresPerUnit);
    bounds.hi = std::round(highestMetres / metresPerUnit);
    const double span = bounds.hi - bounds.lo;
    if (span > 10000)
        bounds.step = 10000;
    else if (span <= 1000)
        bounds.step = metric ? 100 : 250;
    else
        bounds.step = 1000;
    bounds.lo = std::floor(bounds.lo / bounds.step) * bounds.step;
    bounds.hi = std::ceil(bounds.hi / bounds.step) * bounds.step;
    // Samples all at one multiple of the step (a harbour road at sea level)
    // would leave no height to divide by when they are placed.
    if (bounds.hi == bounds.lo)
        bounds.hi += bounds.step;
    return bounds;
}

} // namespace ZandrivelCore
