#pragma once

#include <cstdint>
#include <string>

namespace ZandrivelCore {

// The divisions of a scale bar for a measured span: count steps of one unit
// each, the unit a power of ten of metres, thousandths of a mile or yards.
struct TLegendScaleStep {
    // The power of ten in the counting unit; below 1 there is no bar.
    int64_t unit = 0;
    // Steps on the bar: 1, 2, 3, 4, 6 or 8.
    int64_t count = 0;
    // Metres of one step.
    double metres = 0;
    // "m", "km", " mi" or " yd", appended to the last label.
    std::string unitText;
    // Labels in "km" and " mi" count thousands of the unit.
    bool thousands = false;

    // The label of the tick at the index, without the unit.
    std::string Label(int64_t index) const;
};

// The steps for a span of the metres (finite and at least half a metre), in
// metric or imperial units.
TLegendScaleStep LegendScaleStep(double spanMetres, bool metric);

} // namespace ZandrivelCore
