/*
 * Chooses round divisions for a map scale bar and builds the text of its tick labels. The span is
 * counted in metres, thousandths of a mile or yards; the largest power of ten within that count
 * becomes the unit, and the steps are how often it fits. Labels are then made from the finished
 * step alone.
 */
#include "api/legend/internal/LegendScaleStep.h"

#include <cmath>

namespace ZandrivelCore {

namespace {

// The largest power of ten not above the value (at least 1), or 0 below 1.
int64_t LegendPowerOfTenBelow(int64_t value) {
    if (value < 1)
        return 0;
    int64_t power = 1;
    // Dividing the value instead of multiplying the power keeps the test from overflowing. For 730
    // the power goes 1, 10, 100 and stops, as 100 exceeds 73.
    while (power <= value / 10)
        power *= 10;
    return power;
}

int64_t LegendRoundedCount(double value) {
    // Spans beyond the Earth's size are not drawn, so a bounded count suffices.
    return value > 1e15 ? int64_t(1e15) : int64_t(std::llround(value));
}

} // namespace

std::string TLegendScaleStep::Label(int64_t index) const {
    const int64_t value = unit * index;
    if (!thousands)
        return std::to_string(value);
    if (value % 1000 == 0)
        return std::to_string(value / 1000);
    std::string text = std::to_string(double(value) / 1000);
    text.erase(text.find_last_not_of('0') + 1);
    return text;
}

TLegendScaleStep LegendScaleStep(double spanMetres, bool metric) {
    TLegendScaleStep step;
    if (!std::isfinite(spanMetres) || spanMetres <= 0)
        return step;
    int64_t n = LegendRoundedCount(metric ? spanMetres : spanMetres / 1.609344);
    step.unit = LegendPowerOfTenBelow(n);
    if (step.unit < 1)
        return step;
    bool yards = false;
    if (metric) {
        step.metres = double(step.unit);
    } else if (step.unit >= 500) {
        step.metres = double(step.unit) * 1.609344;
    } else {
        yards = true;
        n = LegendRoundedCount(spanMetres / 0.9144);
        step.unit = LegendPowerOfTenBelow(n);
        if (step.unit < 1)
            return step;
        step.metres = double(step.unit) * 0.9144;
    }
    step.count = n / step.unit;
    // The count is 1 to 9 here; above 4 it drops to an even number, so 730 m gives 7, then 6 steps
    // of 100 m.
    if (step.count > 4)
        step.count = (step.count / 2) * 2;
    if (yards) {
        step.unitText = " yd";
    } else if (step.unit < 1000) {
        step.unitText = "m";
    } else {
        step.unitText = metric ? "km" : " mi";
        step.thousands = true;
    }
    return step;
}

} // namespace ZandrivelCore
