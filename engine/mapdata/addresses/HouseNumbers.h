#pragma once

#include "foundation/core/String.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ZandrivelCore {

// One numbered building near a street, as house numbers are estimated from it.
struct THouseNumberSample {
    // The building's layer, which an estimate between it and the next takes.
    std::shared_ptr<const String> layer;
    // Map units along the street's contour from its first point to the point
    // of the street nearest the building.
    double position = 0;
    // Positive.
    int32_t number = 0;
};

using HouseNumberSamples = std::vector<THouseNumberSample>;

// The house number the text begins with ("12a" gives 12): its leading
// decimal digits as a number from 1 to 2^31 - 1; none for a text that begins
// otherwise (a sign included), for 0 and for digits beyond that range, which
// would otherwise wrap to some small number and place the estimate at the
// wrong house.
std::optional<int32_t> ReadHouseNumber(const MString& text) noexcept;

// Where along the street the number lies, from the samples in their order
// (map units; 160 stand for one number step): between the first pair of
// consecutive samples whose numbers enclose it, where the layer takes the
// first of the pair's layer; else, when the numbers run strictly one way
// through the list, that many steps before the first sample (not below 0) or
// beyond the last; else, with fewer than two samples or a number equal to a
// sample's at an end, -1.
double EstimateHouseNumberPosition(const HouseNumberSamples& samples, int32_t number,
                                   std::shared_ptr<const String>& layer);

} // namespace ZandrivelCore
