#pragma once

namespace ZandrivelCore {

// The height range a legend's height profile spans, in whole display units
// (metres or feet), with the step its bounds are multiples of.
struct TLegendProfileBounds {
    double lo = 0;
    double hi = 0;
    double step = 0;
};

// The profile's range for the lowest and highest heights in metres: rounded
// to whole units, then widened outwards to multiples of the step (100 m or
// 250 ft up to a span of 1000 units, else 1000, over 10000 units 10000). The
// range always spans at least one step, so that a flat profile still has a
// height to place its samples in.
TLegendProfileBounds LegendProfileBounds(double lowestMetres, double highestMetres, bool metric);

} // namespace ZandrivelCore
